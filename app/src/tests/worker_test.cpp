/*
 * Runs worker_main on a real thread with a recording controller and checks what reaches that
 * controller, in which order and at what time. Running builds the channels, starts the thread and
 * takes the start result; the tests then move a fake clock, send commands or close the channel,
 * and read the shared record. The record sits behind a shared_ptr because the worker owns the
 * controller, while the test still reads the record after the worker has ended. Anything the
 * worker reaches by reference, such as a fake clock, must outlive Running, whose destructor joins
 * the thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_clock.h"
#include "test_support.h"
#include "worker.h"

using namespace arwk::app;

namespace {

// A controller that records what reaches it, with the time on the app clock.
struct TestController : WorkerController {
  // Written by the worker thread and read by the test thread: mu guards both vectors, and the
  // atomics can be polled without it.
  struct Shared {
    std::mutex mu;
    std::vector<std::pair<double, std::string>> commands;
    std::atomic<int> ticks{0};
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> step_frame{0};
    std::vector<std::string> order;  // commands, "tick", "recording off", "close"
  };
  std::shared_ptr<Shared> s;
  ViewState v;
  // Set by request_quit, but shown in the view only by the next tick.
  bool quit = false;
  explicit TestController(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}

  void note(const std::string& what) {
    std::lock_guard<std::mutex> l(s->mu);
    s->order.push_back(what);
  }
  void handle_ui_command(UiCommand c) override {
    std::string name = std::visit(
        [](auto&& k) -> std::string {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, cmd::StartCalibration>) return "calibrate";
          else if constexpr (std::is_same_v<K, cmd::StopDetection>) return "stop";
          else if constexpr (std::is_same_v<K, cmd::ImageClicked>) return "click " + std::to_string(k.x) + "," + std::to_string(k.y);
          else if constexpr (std::is_same_v<K, cmd::StartDetection>) return "start";
          else if constexpr (std::is_same_v<K, cmd::Logout>) return "logout";
          else return "other";
        },
        c);
    {
      // This lock must be released before note(), which takes the same mutex; std::mutex is not
      // recursive, so holding it across the call would deadlock.
      std::lock_guard<std::mutex> l(s->mu);
      s->commands.push_back({arwk::app_clock::steady_seconds(), name});
    }
    note(name);
  }
  // Runs on the worker thread at the start of tick(), so a clock moved here makes that tick seem
  // to take time.
  std::function<void()> on_tick;
  void tick() override {
    if (on_tick) on_tick();
    v.quit_requested = quit;
    // Counted before the entry in order is written: a waiter that sees the new count may not find
    // its "tick" there yet.
    ++s->ticks;
    note("tick");
  }
  ViewState& view() override { return v; }
  void request_quit() override { quit = true; }
  void set_recording(bool on) override { note(on ? "recording on" : "recording off"); }
  void close_camera() override {
    // Noted before closed is set, so whoever sees closed also finds "close" in order.
    note("close");
    s->closed = true;
  }
  std::string tick_phase_text() const override { return "gate=0"; }
  DevStatus dev_status() const override {
    DevStatus d;
    d.step_frame = s->step_frame;
    return d;
  }
};

struct Running {
  std::shared_ptr<TestController::Shared> shared = std::make_shared<TestController::Shared>();
  std::shared_ptr<ViewStateSlot> slot = std::make_shared<ViewStateSlot>();
  std::optional<Sender<UiCommand>> commands;
  std::optional<Receiver<StartResult>> start;
  std::thread thread;
  std::function<void(TestController&)> on_start;

  // setup runs on the new controller before the factory hands it over. A failed ASSERT in here
  // returns from run() only; the calling test goes on.
  void run(std::vector<std::string> args, std::function<void(TestController&)> setup = {}) {
    auto [cs, cr] = make_channel<UiCommand>();
    auto [ss, sr] = make_channel<StartResult>();
    commands.emplace(std::move(cs));
    start.emplace(std::move(sr));
    WorkerParts parts{std::move(ss), std::move(cr), std::make_shared<PreviewFrame>(), slot,
                      [sh = shared, setup](const std::optional<nlohmann::json>&, std::shared_ptr<PreviewFrame>)
                          -> std::variant<std::unique_ptr<WorkerController>, std::string> {
                        auto c = std::make_unique<TestController>(sh);
                        if (setup) setup(*c);
                        return std::unique_ptr<WorkerController>(std::move(c));
                      },
                      std::move(args)};
    thread = std::thread(worker_main, std::move(parts));
    StartResult r;
    ASSERT_EQ(start->recv(r), RecvStatus::Got);
    ASSERT_TRUE(r.ok);
  }
  // Counts from the moment of the call: at 7 ticks, wait_ticks(3) returns at 10. The first of them
  // may already have been under way, so at least two are needed to be sure that one whole tick
  // came after a change. A closed camera ends the wait too, since no further tick would.
  void wait_ticks(int n) {
    const int target = shared->ticks.load() + n;
    while (shared->ticks.load() < target && !shared->closed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The sender must go first: closing the channel is what ends a worker that got no Quit, and the
  // join would otherwise wait forever. A thread that the test has joined itself is skipped.
  ~Running() {
    commands.reset();
    if (thread.joinable()) thread.join();
  }
};

// Sets a variable, or removes it when v is null, and puts the former state back at the end.
// Declare it before Running, so that the environment changes back only after the worker thread has
// been joined.
struct EnvVar {
  std::string name;
  std::optional<std::string> old;
  EnvVar(const char* n, const char* v) : name(n) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    if (const char* o = std::getenv(n)) old = o;
    if (v) ::setenv(n, v, 1);
    else ::unsetenv(n);
  }
  ~EnvVar() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

}  // namespace

TEST(WorkerLoop, TestActionsRunInListOrderOnTheFakeClock) {
  EnvVar dev("ARWK_DEV", "1");
  std::atomic<double> clock{100.0};
  arwk::app_clock::set_steady_clock_for_test([&clock] { return clock.load(); });
  {
    // The inner block joins the worker before the fake clock is taken away.
    Running w;
    w.run({"--test-actions", "0.5:calibrate;3:click=0.5,0.1;2:stop"});
    w.wait_ticks(3);
    clock = 100.4;
    w.wait_ticks(3);
    EXPECT_TRUE(w.shared->commands.empty());
    clock = 100.5;
    w.wait_ticks(3);
    clock = 102.5;  // the stop's time has come, but it waits for the click before it
    w.wait_ticks(3);
    clock = 103.0;
    w.wait_ticks(3);
    // Declared after w, so it is released before w's destructor joins; the worker needs this mutex
    // to record its close.
    std::lock_guard<std::mutex> l(w.shared->mu);
    ASSERT_EQ(w.shared->commands.size(), 3u);
    EXPECT_EQ(w.shared->commands[0], (std::pair<double, std::string>{100.5, "calibrate"}));
    EXPECT_EQ(w.shared->commands[1], (std::pair<double, std::string>{103.0, "click 0.500000,0.100000"}));
    EXPECT_EQ(w.shared->commands[2], (std::pair<double, std::string>{103.0, "stop"}));
  }
  arwk::app_clock::set_steady_clock_for_test({});
}

// A finished wait moves all later actions. The first ends at 111.0 in place of 0, so the stop at
// 0.5 runs at 111.5 and the second wait begins at 112.0. That one ends at 114.0, giving the start
// at 114.5 and the third wait at 115.0, which its 5 s bound ends at 120.0; calibrate follows at
// 120.5.
TEST(WorkerLoop, FrameWaitHoldsLaterActionsUntilTheCameraFramesOrItsBound) {
  EnvVar dev("ARWK_DEV", "1");
  std::atomic<double> clock{100.0};
  arwk::app_clock::set_steady_clock_for_test([&clock] { return clock.load(); });
  {
    Running w;
    w.shared->step_frame = 30;
    // 10 frames after the 30th; then a camera that counts again from 1 needs 10 more; then
    // frames that stand still end the wait after its 5 s.
    w.run({"--test-actions", "0:frames=10,60;0.5:stop;1:frames=10,60;1.5:start;2:frames=1,5;2.5:calibrate"});
    // The first wait begins at the worker's first pass, at 100 s on frame 30.
    w.wait_ticks(1);
    // Returns a copy taken under the lock, so the checks never read the vector while the worker
    // appends to it.
    const auto commands = [&] {
      std::lock_guard<std::mutex> l(w.shared->mu);
      return w.shared->commands;
    };
    // The worker reads the clock before the frame: the frame changes only once a whole pass
    // has seen the new time, or a pass could pair the old time with the new frame.
    const auto at = [&](double t, std::uint64_t frame) {
      clock = t;
      w.wait_ticks(2);
      w.shared->step_frame = frame;
      w.wait_ticks(3);
    };
    // Frame 39 is only nine past 30: ten seconds gone do not end the wait, whose bound is 60 s.
    at(110.0, 39);
    EXPECT_TRUE(commands().empty());
    at(111.0, 40);  // the wait ends; the stop 0.5 s later
    EXPECT_TRUE(commands().empty());
    at(111.5, 40);
    ASSERT_EQ(commands().size(), 1u);
    at(112.0, 40);  // the next wait begins at frame 40, the camera starts again at 2
    at(112.5, 2);
    // Counted from the restart at 2, frame 11 is nine further and frame 12 the tenth.
    at(113.0, 11);
    at(114.0, 12);
    at(114.5, 12);
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[1], (std::pair<double, std::string>{114.5, "start"}));
    at(115.0, 12);
    at(119.9, 12);
    EXPECT_EQ(commands().size(), 2u);
    at(120.0, 12);
    at(120.5, 12);
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[0], (std::pair<double, std::string>{111.5, "stop"}));
    EXPECT_EQ(commands()[2], (std::pair<double, std::string>{120.5, "calibrate"}));
  }
  arwk::app_clock::set_steady_clock_for_test({});
}

// The value "true" does not switch the action list on, although its action at time 0 would be due
// at once.
TEST(WorkerLoop, NoActionsWithoutTheDevSwitch) {
  EnvVar dev("ARWK_DEV", "true");
  Running w;
  w.run({"--test-actions", "0:start"});
  w.wait_ticks(5);
  std::lock_guard<std::mutex> l(w.shared->mu);
  EXPECT_TRUE(w.shared->commands.empty());
}

// Logout was sent after Quit and is still handled, then the recording and the camera are closed
// with no "tick" in between. The sender is still alive at the join, so it is Quit that ends the
// worker here.
TEST(WorkerLoop, QuitAfterQueuedCommandsAndNoTickAfterIt) {
  Running w;
  w.run({});
  w.wait_ticks(1);
  // Hold the worker inside a command while the rest queue up behind it.
  {
    std::lock_guard<std::mutex> l(w.shared->mu);
    ASSERT_FALSE(w.commands->send(cmd::StartDetection{}));
    ASSERT_FALSE(w.commands->send(cmd::Quit{}));
    ASSERT_FALSE(w.commands->send(cmd::Logout{}));
  }
  w.thread.join();
  std::lock_guard<std::mutex> l(w.shared->mu);
  const auto& o = w.shared->order;
  // Guards the end() - 4 below, which needs four entries.
  ASSERT_GE(o.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(o.end() - 4, o.end()),
            (std::vector<std::string>{"start", "logout", "recording off", "close"}));
}

TEST(WorkerLoop, ClosedChannelEndsTheWorker) {
  Running w;
  w.run({});
  w.wait_ticks(1);
  w.commands.reset();
  w.thread.join();
  std::lock_guard<std::mutex> l(w.shared->mu);
  EXPECT_EQ(w.shared->order.back(), "close");
}

// A factory that returns text instead of a controller makes the worker report it and end by
// itself: cs is still open at the join. No view is published, so the version stays 0.
TEST(WorkerLoop, FailedStartReportsTheText) {
  auto [cs, cr] = make_channel<UiCommand>();
  auto [ss, sr] = make_channel<StartResult>();
  auto slot = std::make_shared<ViewStateSlot>();
  WorkerParts parts{std::move(ss), std::move(cr), std::make_shared<PreviewFrame>(), slot,
                    [](const std::optional<nlohmann::json>&, std::shared_ptr<PreviewFrame>)
                        -> std::variant<std::unique_ptr<WorkerController>, std::string> { return std::string("kaputt"); },
                    {}};
  std::thread t(worker_main, std::move(parts));
  StartResult r;
  ASSERT_EQ(sr.recv(r), RecvStatus::Got);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "kaputt");
  t.join();
  EXPECT_EQ(slot->version, 0u);
}

TEST(WorkerLoop, PublishesOnlyChanges) {
  Running w;
  TestController* ctl = nullptr;
  w.run({}, [&](TestController& c) { ctl = &c; });
  w.wait_ticks(5);
  // The first snapshot equals the empty one: nothing published yet.
  EXPECT_EQ(w.slot->version, 0u);
  // From here publish_view is called directly, with its own slot and no worker involved.
  ViewState last;
  std::uint64_t counter = 0;
  ViewStateSlot slot;
  ViewState v;
  EXPECT_FALSE(publish_view(v, last, counter, slot));
  v.status_text = "a";
  EXPECT_TRUE(publish_view(v, last, counter, slot));
  EXPECT_FALSE(publish_view(v, last, counter, slot));
  v.digital_zoom = std::nanf("");
  EXPECT_TRUE(publish_view(v, last, counter, slot));
  EXPECT_TRUE(publish_view(v, last, counter, slot));  // a NaN never equals: never produce one
  // One for the text and two for the NaN; the calls with an unchanged view did not count.
  EXPECT_EQ(slot.version, 3u);
  EXPECT_EQ(slot.state.status_text, "a");
  (void)ctl;
}

TEST(WorkerLoop, SlowTickLineAbove60Ms) {
  arwk::testing::TempDataDir data;
  const auto log_path = data.path() / "dev.log";
  EnvVar log("ARWK_DEV_LOG", log_path.c_str());
  std::atomic<double> clock{10.0};
  std::atomic<int> step{0};
  arwk::app_clock::set_steady_clock_for_test([&clock] { return clock.load(); });
  {
    Running w;
    // Ticks of exactly 60 ms, then one of 61 ms, then none.
    w.run({}, [&](TestController& c) {
      c.on_tick = [&] {
        // Ticks 0 to 2 move the clock by 60 ms each, tick 3 by 61 ms and later ones not at all.
        // Exactly one log line shows that the limit itself is not yet slow.
        const int n = step++;
        if (n < 3) clock = clock + 0.060;
        else if (n == 3) clock = clock + 0.061;
      };
    });
    // Eight ticks cover the four that move the clock and some that take no time; the block's end
    // then joins the worker before the log is read.
    w.wait_ticks(8);
  }
  arwk::app_clock::set_steady_clock_for_test({});
  const std::string text = arwk::testing::read_file(log_path);
  size_t lines = 0;
  for (size_t p = 0; (p = text.find("slow tick", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 1u) << text;
  EXPECT_NE(text.find("s slow tick 61 ms: gate=0\n"), std::string::npos) << text;
}
