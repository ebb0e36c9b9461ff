// The session controller on the in-process fake core and a fake clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <tuple>

#include "app_clock.h"
#include "controller.h"
#include "fake_session_core.h"
#include "settings.h"
#include "test_sources.h"
#include "test_support.h"

namespace arwk::controller {
namespace {

using json = nlohmann::json;
using arwk::testing::FakeSessionCore;
using arwk::testing::TempDataDir;

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_clock::set_steady_clock_for_test([this] { return clock_.load(); });
    ::unsetenv("ARWK_DEV");
  }
  void TearDown() override {
    c.reset();
    app_clock::set_steady_clock_for_test({});
    ::unsetenv("ARWK_DEV");
  }
  void start(std::optional<json> sources = std::nullopt) {
    auto started = Controller::start(sources, preview);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Controller>>(started)) << std::get<std::string>(started);
    c = std::move(std::get<std::unique_ptr<Controller>>(started));
  }
  void advance(double s) { clock_.store(clock_.load() + s); }
  double now() const { return clock_.load(); }
  // Ticks (real time between them) until pred holds; bounded.
  bool tick_until(const std::function<bool()>& pred, int timeout_ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      c->tick();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::string log() { return arwk::testing::read_file(data.path() / "app.log"); }
  void with_test_source() { ::setenv("ARWK_DEV", "1", 1); }
  // As with a stored session that the cloud has not ended (the first tick reads the file).
  void want_camera() {
    c->tick();
    c->logged_in = true;
  }

  TempDataDir data;
  FakeSessionCore& core = FakeSessionCore::bind();
  std::shared_ptr<app::PreviewFrame> preview = std::make_shared<app::PreviewFrame>();
  std::unique_ptr<Controller> c;
  std::atomic<double> clock_{1000.0};
};

json three_cameras() {
  return json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", 0}},
                      {{"index", 2}, {"name", " Cam B "}, {"path", "/dev/video2"}, {"msmf_index", 1}},
                      {{"index", 4}, {"name", "Cam C"}, {"path", "/dev/video4"}, {"msmf_index", 2}}});
}

json opened(int index, bool test_source = false) {
  return {{"ok", true},          {"index", index}, {"width", 1280}, {"height", 720}, {"fps", 30}, {"open_fps", 29.7},
          {"backend", "dshow"},  {"fourcc", "MJPG"}, {"rotation", 0}, {"test_source", test_source},
          {"controls", json::object()}};
}

TEST_F(ControllerTest, StartsWithItsInitialState) {
  start();
  EXPECT_EQ(core.creates, 1);
  EXPECT_EQ(c->status, "Kamera wird vorbereitet …");
  EXPECT_EQ(c->phase, Phase::Starting);
  EXPECT_EQ(c->camera_state, CameraState::Closed);
  EXPECT_EQ(c->pending_dialog, kNoDialog);
  EXPECT_FALSE(c->view().login_busy);
  EXPECT_TRUE(std::filesystem::exists(data.path() / "outbox.sqlite"));
  // Not wanted (no session, no test source): the first tick opens nothing.
  c->tick();
  EXPECT_EQ(c->camera_state, CameraState::Closed);
  EXPECT_EQ(c->tick_phases.size(), 8u);
  EXPECT_EQ(c->tick_phase_text(), "gate=0 msgs=0 lock=0 events=0 cloud=0 updates=0 preview=0 view=0");
}

// A cloud thread left running after its controller went would log into the data folder that the
// caller restores next, and read the clock that the caller replaced.
TEST_F(ControllerTest, DroppedControllerReturnsAfterItsCloudThread) {
  // Idle passes of 300 ms: the thread notices the end well after the rest of the controller has gone.
  std::atomic<bool> idle{false};
  app_clock::set_sleep_for_test([&idle](std::chrono::milliseconds) {
    idle = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  start();
  c->tick();
  for (int i = 0; i < 500 && !idle; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(idle);
  const std::shared_ptr<cloud::ThreadDone> done = c->cloud.thread_done;
  c.reset();
  EXPECT_TRUE(done->wait_for(std::chrono::milliseconds(0))) << "the dropped controller returned before its cloud thread ended";
  app_clock::set_sleep_for_test({});
}

TEST_F(ControllerTest, StartFailsWithTheOutboxErrorAndDestroysTheSession) {
  std::filesystem::create_directory(data.path() / "outbox.sqlite");  // a folder in the database's place
  auto started = Controller::start(std::nullopt, preview);
  ASSERT_TRUE(std::holds_alternative<std::string>(started));
  EXPECT_NE(std::get<std::string>(started).find("outbox.sqlite"), std::string::npos);
  EXPECT_EQ(core.creates, 1);
  EXPECT_EQ(core.destroys, 1);
}

TEST_F(ControllerTest, ThreeCamerasGiveNineAttemptsThenTheFailure) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = three_cameras();
  }
  start();
  c->settings.camera_name = "Cam C";
  want_camera();
  std::vector<std::string> statuses;
  ASSERT_TRUE(tick_until([&] {
    if (statuses.empty() || statuses.back() != c->status) statuses.push_back(c->status);
    return c->camera_state == CameraState::Failed;
  }));
  const auto opens = core.ops("open");
  ASSERT_EQ(opens.size(), 9u);
  // Cam C first (by name), then the others in list order; dshow+MJPG, msmf+MJPG, dshow.
  const std::vector<std::tuple<int, std::string, bool>> want = {
      {4, "dshow", true}, {4, "msmf", true}, {4, "dshow", false}, {0, "dshow", true}, {0, "msmf", true},
      {0, "dshow", false}, {2, "dshow", true}, {2, "msmf", true}, {2, "dshow", false}};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(opens[i]["index"], std::get<0>(want[i])) << i;
    EXPECT_EQ(opens[i]["backend"], std::get<1>(want[i])) << i;
    EXPECT_EQ(opens[i]["mjpg"], std::get<2>(want[i])) << i;
    EXPECT_EQ(opens[i]["min_fps"], 12.0);
    EXPECT_EQ(opens[i]["width"], 1280);
    EXPECT_EQ(opens[i]["fps"], 30);
  }
  EXPECT_EQ(opens[1]["msmf_index"], 2);
  const std::string l = log();
  EXPECT_NE(l.find("camera attempt 1: index=4 msmf=2 backend=\"dshow\" mjpg=true -> CAMERA_OPEN_FAILED"), std::string::npos);
  EXPECT_NE(l.find("camera attempt 9: index=2 msmf=1 backend=\"dshow\" mjpg=false -> CAMERA_OPEN_FAILED"), std::string::npos);
  // Progress texts may be drained within one tick; the last one always shows before the result.
  EXPECT_EQ(c->status,
            "Keine Webcam liefert ein Bild (Cam C: CAMERA_OPEN_FAILED; Cam A: CAMERA_OPEN_FAILED; Cam B: "
            "CAMERA_OPEN_FAILED). Wird sie von einem anderen Programm benutzt (Kamera-App, Browser, "
            "Videokonferenz-Programm)? Webcam neu einstecken und „Kameras neu suchen“.");
  EXPECT_TRUE(c->status_alert);
  EXPECT_EQ(c->view().camera_choices, (std::vector<std::string>{"Cam A", "Cam B", "Cam C"}));
}

TEST_F(ControllerTest, ProgressTextsCountTheAttempts) {
  // The messages themselves, straight from the thread.
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = three_cameras();
  }
  auto [tx, rx] = app::make_channel<CameraOpenMessage>();
  auto session = core::CoreSession::adopt(core::api().create());
  CameraOpenJob job(tx, *session);
  job.gate = std::make_shared<CameraOpenGate>();
  job.my_generation = 0;
  camera_open_thread(std::move(job));
  std::vector<std::string> progress;
  CameraOpenMessage m;
  bool failed = false;
  while (rx.try_recv(m) == app::RecvStatus::Got) {
    if (auto* p = std::get_if<CameraOpenProgress>(&m)) progress.push_back(p->text);
    failed = failed || std::holds_alternative<CameraOpenFailed>(m);
  }
  ASSERT_EQ(progress.size(), 8u);
  EXPECT_EQ(progress.front(), "Kamera wird geöffnet … Versuch 2 von 9 (Cam A)");
  EXPECT_EQ(progress.back(), "Kamera wird geöffnet … Versuch 9 von 9 (Cam C)");
  EXPECT_TRUE(failed);
}

TEST_F(ControllerTest, AllTooSlowFallsBackToTheFastestOfThem) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", 0}}});
    for (double fps : {9.5, 14.0, 11.2}) core.open_replies.push_back({{"ok", false}, {"error", "CAMERA_TOO_SLOW"}, {"fps", fps}});
    json ok = opened(0);
    ok["open_fps"] = 14.0;
    ok["backend"] = "msmf";
    core.open_replies.push_back(ok);
  }
  start();
  want_camera();
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
  const auto opens = core.ops("open");
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[3]["backend"], "msmf");
  EXPECT_EQ(opens[3]["min_fps"], 0.0);
  EXPECT_NE(log().find("camera fallback to slow way (14.0 fps): index=0 backend=\"msmf\" -> ok"), std::string::npos);
  EXPECT_EQ(c->camera_info["slow"], true);
  EXPECT_EQ(c->hint,
            "Achtung: „Cam A“ liefert nur 14 Bilder pro Sekunde – für sichere Erkennung zu wenig. Andere Webcam oder "
            "kleinere Auflösung wählen.");
  EXPECT_EQ(c->status, "Cam A bereit – Belichtung wird eingestellt …");
  // The property request right after the open, and the diagnostics switch for the core.
  const auto sets = core.ops("set");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0]["props"], json::parse(R"({"exposure":{"auto":true},"focus":{"auto":true},
      "powerline":{"auto":false,"value":1},"white_balance":{"auto":true}})"));
  std::lock_guard<std::mutex> l(core.mu);
  EXPECT_EQ(core.commands.back(), json::parse(R"({"cmd":"diagnostics","on":false})"));
}

TEST_F(ControllerTest, CloseDuringAnOpenCancelsItAndClosesTheLateCamera) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
    core.open_replies.push_back(opened(0));
    core.hold_open_number = 1;
  }
  start();
  want_camera();
  c->tick();
  ASSERT_EQ(c->camera_state, CameraState::Opening);
  ASSERT_TRUE(core.wait_for_held_open());
  c->close_camera();  // the user's choice changed, or the session ended
  EXPECT_EQ(c->camera_state, CameraState::Closed);
  core.release_open();
  ASSERT_TRUE(core.wait_until([&] {
    int closes_after_open = 0;
    bool seen_open = false;
    for (const auto& r : core.requests) {
      if (r.value("op", "") == "open") seen_open = true;
      if (seen_open && r.value("op", "") == "close") ++closes_after_open;
    }
    return closes_after_open >= 2;  // the worker's close, then the thread's own
  }));
  for (int i = 0; i < 50 && log().find("camera open cancelled (newer request)") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(log().find("camera open cancelled (newer request)"), std::string::npos);
  // Nothing is reported: the controller keeps the closed camera.
  c->logged_in = false;
  for (int i = 0; i < 20; ++i) c->tick();
  EXPECT_EQ(c->camera_state, CameraState::Closed);
  EXPECT_EQ(core.ops("set").size(), 0u);
  const auto seq = core.op_sequence();
  EXPECT_EQ(seq.back(), "close");
}

TEST_F(ControllerTest, ANewerOpenLeavesTheCameraToIt) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
    core.open_replies.push_back(opened(0));
    core.open_replies.push_back(opened(0));
    core.hold_open_number = 1;
  }
  start();
  want_camera();
  c->tick();
  ASSERT_TRUE(core.wait_for_held_open());
  c->handle_ui_command(app::cmd::RescanCameras{});  // close, then a newer open
  ASSERT_TRUE(core.wait_until([&] { return core.opens >= 2; }));
  core.release_open();
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto seq = core.op_sequence();
  // Only the worker's close of the rescan; the cancelled thread closes nothing.
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "close"), 1);
}

TEST_F(ControllerTest, ReopenScheduleIsTwoSecondsThreeTimesThenSix) {
  start();  // no cameras listed
  want_camera();
  std::vector<double> delays;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Failed; }));
    ASSERT_TRUE(c->camera_retry_deadline);
    delays.push_back(*c->camera_retry_deadline - now());
    EXPECT_EQ(c->status, "Keine Webcam gefunden. USB-Webcam anschließen und „Kameras neu suchen“.");
    advance(delays.back() - 0.001);
    c->tick();
    EXPECT_EQ(c->camera_state, CameraState::Failed);  // not yet
    advance(0.001);                                     // now ≥ the instant
    c->tick();
    EXPECT_EQ(c->camera_state, CameraState::Closed);
  }
  EXPECT_EQ(delays, (std::vector<double>{2.0, 2.0, 2.0, 6.0, 6.0}));
}

TEST_F(ControllerTest, TestSourcesReopenAtMostThreeTimes) {
  with_test_source();
  start(json{{"file", "/nonexistent.avi"}});
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Failed; }));
    advance(2.0);
    c->tick();
  }
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Failed; }));
  EXPECT_FALSE(c->camera_retry_deadline);
  advance(100);
  for (int i = 0; i < 5; ++i) c->tick();
  EXPECT_EQ(c->camera_state, CameraState::Failed);
  const auto opens = core.ops("open");
  ASSERT_EQ(opens.size(), 4u);
  EXPECT_EQ(opens[0]["file"], "/nonexistent.avi");
  EXPECT_FALSE(opens[0].contains("backend"));
  EXPECT_FALSE(opens[0].contains("min_fps"));
}

// Brightness model: mean grows 30 grey levels per exposure step, 121 at −8.
json brightness(const json& controls, int& calls) {
  ++calls;
  if (calls == 1) return json::object();  // the first measurement (at the lock) has no mean
  const double e = controls["exposure"]["value"].get<double>();
  const double mean = std::clamp(121.0 + 30.0 * (e + 8.0), 0.0, 255.0);
  return {{"mean", mean}, {"clipped", mean >= 250 ? 0.2 : 0.0}};
}

TEST_F(ControllerTest, ExposureSearchStepsThroughTheRange) {
  int calls = 0;
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
    core.open_replies.push_back(opened(0));
    core.controls = {{"exposure", {{"min", -13}, {"max", -1}, {"value", -6}}}};
    core.stats_model = [&calls](const json& controls) { return brightness(controls, calls); };
  }
  start();
  want_camera();
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
  EXPECT_EQ(core.ops("unlock").size(), 1u);
  ASSERT_TRUE(c->lock_deadline);
  EXPECT_DOUBLE_EQ(*c->lock_deadline, now() + 2.0);
  advance(1.999);
  c->tick();
  EXPECT_TRUE(core.ops("lock").empty());
  advance(0.001);
  std::vector<std::string> statuses;
  std::vector<json> steps;
  c->tick();  // the lock and the first step in the same tick
  EXPECT_EQ(core.ops("lock").size(), 1u);
  for (int i = 0; i < 20 && c->exposure_regulator; ++i) {
    statuses.push_back(c->status);
    advance(0.45);
    c->tick();
  }
  ASSERT_FALSE(c->exposure_regulator);
  const auto sets = core.ops("set");
  // The property request, nine steps −13 … −5, then the chosen value.
  ASSERT_EQ(sets.size(), 11u);
  for (int v = -13; v <= -5; ++v)
    EXPECT_EQ(sets[static_cast<size_t>(v + 14)]["props"], json({{"exposure", {{"auto", false}, {"value", v}}}}));
  EXPECT_EQ(sets[10]["props"], json({{"exposure", {{"auto", false}, {"value", -8}}}}));
  ASSERT_EQ(statuses.size(), 9u);
  EXPECT_EQ(statuses.front(), "Belichtung wird an dein Licht angepasst … 1/9");
  EXPECT_EQ(statuses.back(), "Belichtung wird an dein Licht angepasst … 9/9");
  EXPECT_EQ(c->hint, "Belichtung angepasst (Helligkeit 121, Ziel 120).");
  EXPECT_EQ(c->phase, Phase::Setup);
  EXPECT_EQ(c->status, "Noch nicht kalibriert: Board leer lassen und „Kalibrieren“.");
  EXPECT_TRUE(c->exposure_adjusted_at);
  EXPECT_EQ(c->view().exposure_value_text, "1/256 s");
}

TEST_F(ControllerTest, TooBrightLowersGainThenBrightness) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
    core.open_replies.push_back(opened(0));
    core.controls = {{"exposure", {{"min", -7}, {"max", -3}, {"value", -6}}},
                     {"gain", {{"min", 0}, {"max", 255}, {"value", 100}}},
                     {"brightness", {{"min", -64}, {"max", 64}, {"value", 0}}}};
    core.stats_model = [](const json&) { return json{{"mean", 200.0}, {"clipped", 0.0}}; };
  }
  start();
  want_camera();
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
  advance(2.0);
  c->tick();
  for (int i = 0; i < 40 && c->exposure_regulator; ++i) {
    advance(0.45);
    c->tick();
  }
  ASSERT_FALSE(c->exposure_regulator);
  std::vector<json> props;
  for (const auto& s : core.ops("set")) props.push_back(s["props"]);
  // exposure −7, −6, −5 (upper end −5); the best (−7, earliest of the ties) with gain;
  // gain 75, 50, 25, 0; best again; brightness −16, −32, −48, −64; the final values.
  auto step = [](const char* name, int v) { return json{{name, {{"auto", false}, {"value", v}}}}; };
  const std::vector<json> want = {
      step("exposure", -7), step("exposure", -6), step("exposure", -5),
      json{{"exposure", {{"auto", false}, {"value", -7}}}, {"gain", {{"auto", false}, {"value", 100}}}},
      step("gain", 75), step("gain", 50), step("gain", 25), step("gain", 0),
      json{{"exposure", {{"auto", false}, {"value", -7}}}, {"gain", {{"auto", false}, {"value", 100}}}},
      step("brightness", -16), step("brightness", -32), step("brightness", -48), step("brightness", -64),
      json{{"exposure", {{"auto", false}, {"value", -7}}}, {"gain", {{"auto", false}, {"value", 100}}},
           {"brightness", {{"auto", false}, {"value", 0}}}}};
  ASSERT_EQ(props.size(), want.size() + 1);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(props[i + 1], want[i]) << i;
  EXPECT_EQ(c->hint, "Belichtung angepasst (Helligkeit 200, Ziel 140).");
}

TEST(ExposureChoice, ScoresTiesAndClipping) {
  const double target = 120;
  auto rec = [](json mean, json clipped) { return json{{"mean", mean}, {"clipped", clipped}}; };
  // Earliest of equal scores; clipped adds 300 × the fraction; a missing clipped counts 1.
  EXPECT_EQ(best_exposure_record({rec(110, 0), rec(130, 0), rec(115, 0.1)}, target), 0);
  EXPECT_EQ(best_exposure_record({rec(119, 0.1), rec(100, 0)}, target), 1);
  EXPECT_EQ(best_exposure_record({rec(119, 0.05), rec(100, 0)}, target), 0);
  EXPECT_EQ(best_exposure_record({rec(120, nullptr), rec(200, 0)}, target), 1);
  EXPECT_EQ(best_exposure_record({rec(nullptr, 0), rec("x", 0)}, target), -1);
  EXPECT_EQ(exposure_steps(-7, -4).size(), 4u);
  EXPECT_EQ(exposure_steps(-4, -7).size(), 0u);
  EXPECT_EQ(exposure_steps(3, 3), (std::vector<std::pair<std::string, std::int64_t>>{{"exposure", 3}}));
  const std::vector<std::pair<std::int64_t, std::string>> labels = {
      {-6, "1/64 s"}, {0, "1 s"}, {2, "4 s"}, {-25, "1/1048576 s"}, {9, "64 s"}, {INT64_MIN, "1/1048576 s"},
      {INT64_MAX, "64 s"}};
  for (const auto& [v, text] : labels) EXPECT_EQ(exposure_time_label(v), text) << v;
}

TEST_F(ControllerTest, ManualExposureAndSmallRangesSkipTheSearch) {
  for (json range : {json{{"min", 1}, {"max", 10000}, {"value", 5}}, json{{"min", -5}, {"max", -5}, {"value", -5}}}) {
    {
      std::lock_guard<std::mutex> l(core.mu);
      core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
      core.open_replies = {opened(0)};
      core.controls = {{"exposure", range}};
      core.requests.clear();
    }
    c.reset();
    start();
    want_camera();
    ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
    advance(2.0);
    c->tick();
    EXPECT_FALSE(c->exposure_regulator) << range;
    EXPECT_EQ(c->phase, Phase::Setup);
  }
  // A manual choice while playing: stored, set, and the status with its time label.
  c->phase = Phase::Playing;
  c->set_exposure(true, -6.4f);
  EXPECT_EQ(c->settings.exposure, -6);
  EXPECT_EQ(c->status, "Belichtung von Hand: 1/64 s. Board leer? Dann „Starten“.");
  EXPECT_EQ(c->phase, Phase::Ready);
  EXPECT_EQ(core.ops("set").back()["props"], json({{"exposure", {{"auto", false}, {"value", -6}}}}));
  c->set_exposure(false, 0);
  EXPECT_FALSE(c->settings.exposure);
  EXPECT_EQ(c->status, "Belichtung automatisch – wird eingestellt und dann festgehalten.");
}

TEST_F(ControllerTest, EventsArePolledTwoHundredATick) {
  start();
  {
    std::lock_guard<std::mutex> l(core.mu);
    for (int i = 0; i < 201; ++i) core.events.push_back(R"({"type":"step","tag":"t"})");
  }
  c->tick();
  {
    std::lock_guard<std::mutex> l(core.mu);
    EXPECT_EQ(core.events.size(), 1u);
  }
  EXPECT_EQ(c->events_handled, 200u);
  c->tick();
  EXPECT_EQ(c->events_handled, 201u);
  EXPECT_EQ(core.live_strings, 0);
  EXPECT_EQ(c->step_events, 201u);
  // A text that is not JSON keeps its first 200 characters (not bytes).
  {
    std::lock_guard<std::mutex> l(core.mu);
    std::string bad;
    for (int i = 0; i < 250; ++i) bad += "\xC3\xA4";
    core.events.push_back(bad);
  }
  c->tick();
  EXPECT_EQ(c->bad_event_text.size(), 400u);
}

TEST_F(ControllerTest, PreviewRequestsAreExactAndPaced) {
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.cameras = json::array({{{"index", 0}, {"name", "Cam A"}, {"path", "/dev/video0"}, {"msmf_index", nullptr}}});
    core.open_replies.push_back(opened(0));
  }
  start();
  want_camera();
  ASSERT_TRUE(tick_until([&] { return c->camera_state == CameraState::Open; }));
  auto previews = [&] {
    std::lock_guard<std::mutex> l(core.mu);
    return core.previews;
  };
  const size_t before = previews().size();
  advance(0.033);
  c->tick();
  ASSERT_EQ(previews().size(), before + 1);
  EXPECT_EQ(previews().back(), json::parse(R"({"marks":[],"max_h":720,"max_w":1280,"rings":true,"view":"camera"})"));
  EXPECT_EQ(preview->serial, 1u);
  advance(0.032);
  c->tick();
  EXPECT_EQ(previews().size(), before + 1);  // not before 33 ms
  advance(0.001);
  c->tick();
  EXPECT_EQ(previews().size(), before + 2);
  EXPECT_EQ(preview->serial, 1u);  // the same frame is not copied again
  // A saved calibration on the play page with the board flag: the board view.
  c->settings.calibration = settings::Calibration{
      .board_to_image = json::parse("[[1,0,640],[0,1,360],[0,0,1]]"), .width = 1280, .height = 720};
  c->handle_ui_command(app::cmd::PageChanged{1, true});
  advance(0.033);
  c->tick();
  EXPECT_EQ(previews().back(), json::parse(R"({"h":[[1,0,640],[0,1,360],[0,0,1]],"marks":[],"max_h":720,
      "max_w":720,"radius_mm":225,"rings":true,"view":"board"})"));
  EXPECT_EQ(preview->serial, 2u);  // the switch to the board view copies the same frame once
  // Camera view with the calibration: "h" through the matrix, rings only in review/playing.
  c->handle_ui_command(app::cmd::PageChanged{2, true});
  advance(0.033);
  c->tick();
  EXPECT_EQ(previews().back(), json::parse(R"({"h":[[1.0,0.0,640.0],[0.0,1.0,360.0],[0.0,0.0,1.0]],"marks":[],
      "max_h":720,"max_w":1280,"rings":false,"view":"camera"})"));
  // Pages 4 and 5 show no image.
  for (int p : {4, 5}) {
    c->handle_ui_command(app::cmd::PageChanged{p, false});
    const size_t n = previews().size();
    advance(0.1);
    c->tick();
    EXPECT_EQ(previews().size(), n) << p;
  }
}

TEST_F(ControllerTest, UpdateIsOfferedOncePerVersion) {
  start();
  {
    std::lock_guard<std::mutex> l(c->update->mutex);
    c->update->manifest = json{{"version", "0.2.0"}, {"notes", "Schneller."}};
  }
  c->tick();
  EXPECT_EQ(c->pending_dialog, 2);
  EXPECT_EQ(c->view().dialog.title, "Update 0.2.0 verfügbar");
  EXPECT_EQ(c->view().dialog.message,
            "Installiert: 0.1.12\n\nSchneller.\n\nDie App startet danach kurz neu. Kalibrierung und Einstellungen "
            "bleiben erhalten.");
  EXPECT_EQ(c->view().dialog.primary_label, "Jetzt installieren");
  EXPECT_TRUE(c->view().update_available);
  c->answer_dialog(false);
  for (int i = 0; i < 3; ++i) c->tick();
  EXPECT_EQ(c->pending_dialog, kNoDialog);
  EXPECT_FALSE(c->view().dialog.visible);
  // A newer version waits while another dialog is open.
  c->show_dialog(3);
  {
    std::lock_guard<std::mutex> l(c->update->mutex);
    c->update->manifest = json{{"version", "0.2.1"}};
  }
  c->tick();
  EXPECT_EQ(c->pending_dialog, 3);
  c->answer_dialog(true);
  c->tick();
  EXPECT_EQ(c->view().dialog.title, "Update 0.2.1 verfügbar");
  EXPECT_EQ(c->view().update_status_text, "Installiert: Version 0.1.12");
  {
    std::lock_guard<std::mutex> l(c->update->mutex);
    c->update->busy = true;
    c->update->progress = 42;
  }
  c->tick();
  EXPECT_EQ(c->view().update_status_text, "Update wird geladen … 42 %");
  EXPECT_FALSE(c->view().update_available);
}

TEST_F(ControllerTest, TheFourDialogs) {
  start();
  struct Want {
    DialogKind kind;
    std::string title, primary, secondary;
    bool privacy;
    std::string message_start;
  };
  const std::vector<Want> wants = {
      {0, "Diagnose-Berichte erlauben?", "Zustimmen", "Nicht jetzt", true,
       "Damit wir Fehlerkennungen analysieren und die Erkennung verbessern können, kann Arrowmark Brisk "
       "Diagnose-Berichte an den Arrowmark-Server senden: Kamerabilder deines Boards zu den Würfen, Erkennungsdaten "
       "und technische Werte (Version, Kamera, Latenz).\n\nDie Berichte werden 90 Tage gespeichert"},
      {1, "Anderes Board-Gerät aktiv", "Hier anmelden", "Abbrechen", false,
       "Dein Arrowmark-Konto ist gerade auf einem anderen Board-Gerät angemeldet (Board-PC oder Handy). Pro Konto "
       "ist nur ein Board aktiv.\n\nWenn du hier anmeldest, wird das andere Gerät abgemeldet."},
      {2, "Update verfügbar", "Jetzt installieren", "Später", false, ""},
      {3, "Hinweis", "OK", "", false, ""}};
  for (const auto& w : wants) {
    c->show_dialog(w.kind);
    const auto& d = c->view().dialog;
    EXPECT_EQ(d.title, w.title);
    EXPECT_EQ(d.primary_label, w.primary);
    EXPECT_EQ(d.secondary_label, w.secondary);
    EXPECT_EQ(d.privacy_link, w.privacy);
    EXPECT_EQ(d.message.rfind(w.message_start, 0), 0u) << d.message;
    EXPECT_TRUE(d.visible);
    EXPECT_EQ(c->pending_dialog, w.kind);
  }
  EXPECT_TRUE(c->view().dialog.message.empty());
  // Consent: "Zustimmen" stores it, switches uploads on and tells the core.
  c->show_dialog(0);
  c->answer_dialog(true);
  EXPECT_EQ(c->settings.diagnostics_consent, true);
  EXPECT_TRUE(c->reports.enabled());
  {
    std::lock_guard<std::mutex> l(core.mu);
    EXPECT_EQ(core.commands.back(), json::parse(R"({"cmd":"diagnostics","on":true})"));
  }
  EXPECT_EQ(settings::load_settings().diagnostics_consent, true);
  // Off works whatever the consent; on without consent asks instead.
  c->set_diagnostics(false);
  EXPECT_FALSE(c->reports.enabled());
  c->settings.diagnostics_consent = false;
  const auto rev = c->view().switches_revision;
  c->set_diagnostics(true);
  EXPECT_EQ(c->pending_dialog, 0);
  EXPECT_FALSE(c->reports.enabled());
  EXPECT_EQ(c->view().switches_revision, rev + 1);
  // An update without a session asks to sign in.
  c->start_update_download();
  EXPECT_EQ(c->hint, "Für das Update bitte anmelden.");
}

void set_cloud(Controller& c, const std::function<void(cloud::CloudState&)>& f) {
  std::lock_guard<std::mutex> l(c.cloud.state->mutex);
  f(*c.cloud.state);
}

TEST_F(ControllerTest, GateAsksForConsentOnceAndKeepsThePasswordOnlyForATakeOver) {
  start();
  // A sign-in refused because the account is active elsewhere: the take-over dialog.
  c->handle_ui_command(app::cmd::Login{"anna", "geheim"});
  EXPECT_TRUE(c->view().login_busy);
  set_cloud(*c, [](auto& s) { s.status = "Anmeldung …"; });
  c->tick();
  ASSERT_TRUE(c->pending_login);
  set_cloud(*c, [](auto& s) {
    s.status = "Anmeldung: Konto ist auf einem anderen Board-Gerät aktiv";
    s.login_conflict = true;
  });
  c->tick();
  EXPECT_EQ(c->pending_dialog, 1);
  ASSERT_TRUE(c->pending_login);
  c->answer_dialog(false);
  EXPECT_FALSE(c->pending_login);
  // A plain refusal drops the password at once.
  c->handle_ui_command(app::cmd::Login{"anna", "falsch"});
  set_cloud(*c, [](auto& s) {
    s.status = "Anmeldung …";
    s.login_conflict = false;
  });
  c->tick();
  set_cloud(*c, [](auto& s) { s.status = "Anmeldung: Benutzername oder Passwort falsch"; });
  c->tick();
  EXPECT_FALSE(c->pending_login);
  EXPECT_EQ(c->view().login_message, "Anmeldung: Benutzername oder Passwort falsch");
  // An ordinary sign-in drops it too, and asks for the consent once per run.
  c->handle_ui_command(app::cmd::Login{"anna", "richtig"});
  set_cloud(*c, [](auto& s) {
    s.status = "Angemeldet als anna";
    s.signed_in = true;
    s.user_name = "anna";
  });
  c->tick();
  EXPECT_FALSE(c->pending_login);
  EXPECT_EQ(c->pending_dialog, 0);
  EXPECT_EQ(c->settings.username, "anna");
  c->answer_dialog(false);
  EXPECT_EQ(c->settings.diagnostics_consent, false);
  c->settings.diagnostics_consent.reset();
  set_cloud(*c, [](auto& s) { s.signed_in = false; s.status = "Abgemeldet"; });
  c->tick();
  set_cloud(*c, [](auto& s) { s.signed_in = true; s.status = "Angemeldet als anna"; });
  c->tick();
  EXPECT_EQ(c->pending_dialog, kNoDialog);  // asked once in this run
  // The server ends the session: a notice titled "Abgemeldet" with the reason.
  set_cloud(*c, [](auto& s) {
    s.signed_in = false;
    s.session_lost = true;
    s.status = "Sitzung beendet: anderes Gerät";
  });
  c->tick();
  EXPECT_EQ(c->pending_dialog, 3);
  EXPECT_EQ(c->view().dialog.title, "Abgemeldet");
  EXPECT_EQ(c->view().dialog.message, "Sitzung beendet: anderes Gerät");
  EXPECT_NE(log().find("cloud: Sitzung beendet: anderes Gerät"), std::string::npos);
}

TEST_F(ControllerTest, CameraGate) {
  start(json{{"file", "x.avi"}});
  struct Case {
    const char* dev;  // nullptr: unset
    bool sources, signed_in, logged_in, session_lost, want;
  };
  const std::vector<Case> cases = {
      {"1", true, false, false, false, true},     {"true", true, false, false, false, false},
      {"1 ", true, false, false, false, false},   {nullptr, true, false, false, false, false},
      {"1", false, false, false, false, false},   {nullptr, false, true, false, false, true},
      {nullptr, false, false, true, false, true}, {nullptr, false, false, true, true, false},
      {"0", true, true, false, true, true}};
  for (const auto& k : cases) {
    if (k.dev) ::setenv("ARWK_DEV", k.dev, 1);
    else ::unsetenv("ARWK_DEV");
    c->test_sources = k.sources ? std::optional<json>(json{{"file", "x.avi"}}) : std::nullopt;
    c->cloud_snapshot.signed_in = k.signed_in;
    c->logged_in = k.logged_in;
    c->cloud_snapshot.session_lost = k.session_lost;
    EXPECT_EQ(c->camera_wanted(), k.want) << (k.dev ? k.dev : "unset") << k.sources << k.signed_in << k.logged_in;
  }
}

TEST(CameraLists, DisplayNamesAndLabels) {
  const json cams = json::array({{{"index", 3}, {"name", "  USB Camera "}},
                                 {{"index", 5}},
                                 {{"index", 7}, {"name", 5}},
                                 {{"index", 9}, {"name", "\u3000 "}},
                                 "x"});
  EXPECT_EQ(camera_display_names(cams), (std::vector<std::string>{"USB Camera", "Webcam", "Webcam", "", "Webcam"}));
  EXPECT_EQ(camera_label(cams, 3), "USB Camera");
  EXPECT_EQ(camera_label(cams, 5), "Webcam");
  EXPECT_EQ(camera_label(cams, 8), "Webcam");
  EXPECT_TRUE(camera_display_names(json::object()).empty());
}

TEST(TestSourceArgs, Table) {
  const std::vector<std::pair<std::vector<std::string>, std::optional<json>>> cases = {
      {{"prog"}, std::nullopt},
      {{"prog", "--test-stall", "5"}, std::nullopt},
      {{"prog", "--test-video", "clip.avi", "--test-stall", "3"}, json{{"file", "clip.avi"}, {"stall_after_s", 3.0}}},
      {{"prog", "--test-video", "clip.avi", "--test-stall", "x"}, json{{"file", "clip.avi"}}},
      {{"prog", "--test-video", "clip.avi", "--test-stall", " 3"}, json{{"file", "clip.avi"}}},
      {{"prog", "--test-video", "clip.avi", "--test-stall", "0x10"}, json{{"file", "clip.avi"}}},
      {{"prog", "--test-video", "clip.avi", "--test-stall", "-2.5e1"}, json{{"file", "clip.avi"}, {"stall_after_s", -25.0}}},
      {{"prog", "--test-video", "v", "--test-stall", "+-1"}, json{{"file", "v"}}},
      {{"prog", "--test-video", "v", "--test-stall", "nan(1)"}, json{{"file", "v"}}},
      {{"prog", "--test-video", "v", "--test-stall", "-Infinity"}, json{{"file", "v"}, {"stall_after_s", nullptr}}},
      {{"prog", "--test-video", "v", "--test-stall", ".5"}, json{{"file", "v"}, {"stall_after_s", 0.5}}},
      {{"prog", "--test-video", "v", "--test-stall", "5."}, json{{"file", "v"}, {"stall_after_s", 5.0}}},
      {{"prog", "--test-video", "v", "--test-stall", "."}, json{{"file", "v"}}},
      {{"prog", "--test-video", "v", "--test-stall", "1e"}, json{{"file", "v"}}},
      {{"prog", "--test-video", "v", "--test-images"}, json{{"file", "v"}}},
      {{"prog", "--test-images", "/nonexistent", "--hold", "0.5"}, json{{"images", json::array()}, {"hold_s", 0.5}}},
      {{"prog", "--test-images", "/nonexistent", "--hold", "abc", "--hold", "1"}, json{{"images", json::array()}, {"hold_s", 2.0}}},
      {{"prog", "--test-images", "/nonexistent", "--hold", "inf"}, json{{"images", json::array()}, {"hold_s", nullptr}}},
      {{"prog", "--test-images", "/nonexistent", "--hold"}, json{{"images", json::array()}, {"hold_s", 2.0}}},
      {{"prog", "--test-images", "/nonexistent", "--test-video", "v"}, json{{"images", json::array()}, {"hold_s", 2.0}}},
  };
  for (const auto& [args, want] : cases) {
    auto got = parse_test_sources(args);
    EXPECT_EQ(got, want) << args.back();
  }
  // The read rate of a test source: development only, a whole number of 1 to 30.
  const std::vector<std::tuple<std::string, bool, json>> rates = {
      {"8", true, json{{"file", "v"}, {"fps", 8}}},   {"8", false, json{{"file", "v"}}},
      {"1", true, json{{"file", "v"}, {"fps", 1}}},   {"30", true, json{{"file", "v"}, {"fps", 30}}},
      {"0", true, json{{"file", "v"}}},               {"31", true, json{{"file", "v"}}},
      {"7.5", true, json{{"file", "v"}}},             {"nan", true, json{{"file", "v"}}},
      {"-8", true, json{{"file", "v"}}},              {"x", true, json{{"file", "v"}}},
  };
  for (const auto& [rate, dev, want] : rates)
    EXPECT_EQ(parse_test_sources({"prog", "--test-video", "v", "--test-fps", rate}, dev), want) << rate << " " << dev;
  EXPECT_EQ(parse_test_sources({"prog", "--test-images", "/nonexistent", "--test-fps", "5"}, true),
            (json{{"images", json::array()}, {"hold_s", 2.0}, {"fps", 5}}));
}

TEST(TestSourceArgs, ImageFolderOrder) {
  TempDataDir dir;
  const auto f = dir.path() / "set";
  std::filesystem::create_directories(f / "sub");
  for (const char* n : {"a.jpg", "b.JPG", "notes.txt", "calibration.jpg", "x_calibration.jpg", "c.jpeg", "sub/c.jpg"})
    arwk::testing::write_file(f / n, "x");
  auto got = parse_test_sources({"prog", "--test-images", f.string()});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (json{{"hold_s", 2.0},
                        {"images", {(f / "calibration.jpg").string(), (f / "a.jpg").string(), (f / "sub/c.jpg").string()}}}));
  // A folder whose own path holds "calibration": every file matches, only the first is kept.
  const auto g = dir.path() / "calibration-set";
  std::filesystem::create_directories(g);
  for (const char* n : {"b.jpg", "a.jpg"}) arwk::testing::write_file(g / n, "x");
  got = parse_test_sources({"prog", "--test-images", g.string()});
  EXPECT_EQ((*got)["images"], json::array({(g / "a.jpg").string()}));
}

TEST_F(ControllerTest, ViewRewriteRules) {
  start();
  c->tick();
  auto& v = c->view();
  EXPECT_EQ(v.camera_status_text, "aus");
  EXPECT_EQ(v.camera_level, 2);
  EXPECT_EQ(v.calibration_status_text, "noch nicht kalibriert");
  EXPECT_EQ(v.calibration_level, 2);
  EXPECT_EQ(v.app_state, "starting");
  EXPECT_EQ(v.connection_state, 2);
  EXPECT_EQ(v.diagnostics_status_text, "Noch nicht gefragt. Gesendet: 0 · wartend: 0");
  EXPECT_EQ(v.camera_message, "Keine Kamera");
  c->logged_in = true;  // wanted, so that the gate keeps the states set below
  c->camera_state = CameraState::Opening;
  c->tick();
  EXPECT_EQ(v.camera_status_text, "wird geöffnet …");
  EXPECT_EQ(v.camera_level, 1);
  c->camera_state = CameraState::Failed;
  c->tick();
  EXPECT_EQ(v.camera_status_text, "nicht verfügbar – neuer Versuch …");
  EXPECT_EQ(v.camera_level, 2);
  c->camera_state = CameraState::Open;
  c->camera_info = json{{"index", 0}, {"width", 1280}, {"height", 720}};
  c->cameras = json::array({{{"index", 0}, {"name", "Cam A"}}});
  struct Age {
    double ms;
    std::string text;
    int level;
  };
  for (const Age& a : {Age{20, "Cam A · 1280×720", 0}, Age{500, "Cam A · 1280×720", 0}, Age{1499.9, "Cam A · 1280×720", 0},
                       Age{1500, "Cam A · 1280×720 · kein Bild", 1}, Age{-1, "Cam A · 1280×720 · kein Bild", 1}}) {
    {
      std::lock_guard<std::mutex> l(core.mu);
      core.age_ms = a.ms;
    }
    c->tick();
    EXPECT_EQ(v.camera_status_text, a.text) << a.ms;
    EXPECT_EQ(v.camera_level, a.level) << a.ms;
  }
  c->camera_info.erase("height");
  c->tick();
  EXPECT_EQ(v.camera_status_text, "Cam A · 1280×null · kein Bild");
  // Calibration level by verdict.
  c->settings.calibration = settings::Calibration{
      .board_to_image = json::parse("[[1,0,0],[0,1,0],[0,0,1]]"), .width = 1280, .height = 720};
  struct Verdict {
    std::optional<json> rating;
    std::string text;
    int level;
  };
  for (const Verdict& r : {Verdict{std::nullopt, "kalibriert", 0}, Verdict{json{{"verdict", "GREEN"}, {"title", "Sehr gut"}}, "Sehr gut", 0},
                           Verdict{json{{"verdict", "YELLOW"}}, "kalibriert", 1}, Verdict{json{{"verdict", "RED"}, {"title", 5}}, "kalibriert", 2},
                           Verdict{json{{"verdict", "green"}}, "kalibriert", 1}}) {
    c->settings.setup_check = r.rating;
    c->tick();
    EXPECT_EQ(v.calibration_status_text, r.text);
    EXPECT_EQ(v.calibration_level, r.level);
  }
  // Latency notice only while playing.
  c->last_latency_ms = 41.5;
  c->tick();
  EXPECT_EQ(v.play_notice, "");
  c->phase = Phase::Playing;
  c->tick();
  EXPECT_EQ(v.play_notice, "Bild → Ergebnis 42 ms");
  EXPECT_EQ(v.app_state, "playing");
  // Setup check: present but empty is "Gut", grade 1.
  c->setup_items = std::vector<setup_check::SetupCheckItem>{};
  c->tick();
  EXPECT_EQ(v.setup_check_summary, "Gut");
  EXPECT_EQ(v.setup_check_grade, 1);
  c->setup_items = std::vector<setup_check::SetupCheckItem>{{"fit", "Passung", setup_check::SetupLevel::Red, "2 mm", "neu"}};
  c->tick();
  EXPECT_EQ(v.setup_check_summary, "Verbesserbar");
  ASSERT_EQ(v.setup_check_rows.size(), 1u);
  EXPECT_EQ(v.setup_check_rows[0], (app::SetupCheckLine{"Passung", "2 mm", "neu", 2}));
  // Diagnostics text with the writer's error, and the web game line.
  c->settings.diagnostics_consent = true;
  c->reports.shared()->set_error("Server nicht erreichbar");
  c->reports.shared()->uploaded_files.store(3);
  set_cloud(*c, [](auto& s) {
    s.status = "Verbunden";
    s.pending_count = 2;
    s.last_delivery = "12:00:01";
    s.linked = true;
  });
  c->tick();
  EXPECT_EQ(v.diagnostics_status_text, "Zustimmung erteilt. Gesendet: 3 · wartend: 0 · Server nicht erreichbar");
  EXPECT_EQ(v.web_game_status_text, "Verbunden · 2 wartend\nZuletzt: 12:00:01");
  EXPECT_EQ(v.connection_state, 1);
}

TEST_F(ControllerTest, ReportRecordManifest) {
  start();
  std::string text;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + " exe=" + home + "/bin/arrowmark-brisk\r\n";
  arwk::testing::write_file(data.path() / "app.log", text);
  c->camera_info = json{{"index", 0}, {"file", home + "/videos/demo.avi"}, {"test_source", true}};
  const json r = c->build_report();
  EXPECT_EQ(r["format"], "arrowmark-brisk-report-v1");
  EXPECT_EQ(r["app_version"], "0.1.12");
  EXPECT_EQ(r["camera_name"], "Testquelle");
  EXPECT_EQ(r["calibration"], nullptr);
  EXPECT_EQ(r["engine"]["core"], "0.1.0");
  EXPECT_EQ(r["detection"], json::parse(R"({"miss_radius_mm":240.0,"miss_requires_strong":true,"shaft_min_mm":12.0})"));
  const std::string log = r["app_log"];
  EXPECT_EQ(log.rfind("line 701 exe=~/bin/arrowmark-brisk\n", 0), 0u);
  const std::string last = "\nline 1000 exe=~/bin/arrowmark-brisk";
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 299);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(r.dump().find(home + "/"), std::string::npos);
  EXPECT_EQ(r["camera"]["file"], "~/videos/demo.avi");
  EXPECT_EQ(log_tail("a\nb\n", 300), "a\nb");
  EXPECT_EQ(log_tail("", 300), "");
  // Invalid UTF-8 gives an empty tail.
  arwk::testing::write_file(data.path() / "app.log", "ok\n\xff\n");
  EXPECT_EQ(c->build_report()["app_log"], "");
}

TEST_F(ControllerTest, RecordingStartsAndAFailedStopIsShown) {
  start();
  c->set_recording(true);
  const auto starts = core.ops("record_start");
  ASSERT_EQ(starts.size(), 1u);
  const std::string folder = starts[0]["folder"];
  EXPECT_EQ(folder.rfind(std::string(std::getenv("ARWK_DOCUMENTS_DIR") ? std::getenv("ARWK_DOCUMENTS_DIR") : "") , 0), 0u);
  EXPECT_NE(folder.find("/Arrowmark Brisk/recordings/"), std::string::npos);
  EXPECT_EQ(starts[0]["fps"], 30);
  EXPECT_EQ(starts[0]["session"]["format"], "arrowmark-brisk-report-v1");
  EXPECT_EQ(starts[0]["session"]["note"], "Aufnahme mit leerem Board beginnen; phone_replay recording <Ordner> spielt sie nach.");
  EXPECT_EQ(c->view().settings_notice, "Aufnahme läuft: " + folder);
  c->tick();
  EXPECT_TRUE(c->view().recording_enabled);
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.replies["record_stop"] = json{{"ok", false}, {"error", "RECORDING_WRITE_FAILED"}};
  }
  c->set_recording(false);
  EXPECT_EQ(c->view().settings_notice, "Aufnahme nicht gespeichert: RECORDING_WRITE_FAILED");
  EXPECT_TRUE(c->status_alert);
  EXPECT_FALSE(c->recording);
  // A refused start leaves no recording; a stop without one only raises the revision.
  {
    std::lock_guard<std::mutex> l(core.mu);
    core.replies["record_start"] = json{{"ok", false}, {"error", "NO_CAMERA_FRAME"}};
  }
  c->set_recording(true);
  EXPECT_EQ(c->view().settings_notice, "Aufnahme nicht möglich: NO_CAMERA_FRAME");
  EXPECT_FALSE(c->recording);
  const auto rev = c->view().switches_revision;
  c->set_recording(false);
  EXPECT_EQ(c->view().switches_revision, rev + 1);
  EXPECT_EQ(core.ops("record_stop").size(), 1u);
}

TEST(RecordingFolder, FromTheDocumentsFolder) {
  const char* old = std::getenv("ARWK_DOCUMENTS_DIR");
  const std::string keep = old ? old : "";
  ::setenv("ARWK_DOCUMENTS_DIR", "/d", 1);
  EXPECT_EQ(recording_folder("20261216-101500"), "/d/Arrowmark Brisk/recordings/20261216-101500");
  ::unsetenv("ARWK_DOCUMENTS_DIR");
  ::setenv("XDG_DOCUMENTS_DIR", "/x", 1);
  EXPECT_EQ(recording_folder("s"), "/x/Arrowmark Brisk/recordings/s");
  ::unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(recording_folder("s"), std::filesystem::path(std::getenv("HOME")) / "Documents/Arrowmark Brisk/recordings/s");
  if (old) ::setenv("ARWK_DOCUMENTS_DIR", keep.c_str(), 1);
}

TEST_F(ControllerTest, DisarmOnlyLeavesPlaying) {
  start();
  for (Phase p : {Phase::Review, Phase::Calibrating, Phase::Playing}) {
    c->phase = p;
    c->status = "x";
    c->armed = true;
    c->disarm();
    EXPECT_FALSE(c->armed);
    EXPECT_EQ(c->phase, p == Phase::Playing ? Phase::Ready : p);
    EXPECT_EQ(c->status, p == Phase::Playing ? "Gestoppt." : "x");
  }
  std::lock_guard<std::mutex> l(core.mu);
  EXPECT_EQ(core.commands.size(), 3u);
  EXPECT_EQ(core.commands[0], json::parse(R"({"cmd":"disarm"})"));
}

TEST_F(ControllerTest, CalibrationRating) {
  start();
  const json h = json::parse("[[2,0,640],[0,2,360],[0,0,1]]");
  EXPECT_FALSE(c->rate_calibration(json{{"board_to_image", h}, {"image_size", {1280}}}));
  EXPECT_FALSE(c->rate_calibration(json{{"board_to_image", h}, {"image_size", {1280, -720}}}));
  EXPECT_FALSE(c->rate_calibration(json{{"board_to_image", "x"}, {"image_size", {1280, 720}}}));
  EXPECT_TRUE(c->rate_calibration(json{{"board_to_image", h}, {"image_size", {1280, 720}}}));
  EXPECT_EQ(items_json({{"fit", "Passung", setup_check::SetupLevel::Red, "2 mm", ""}}),
            json::parse(R"([{"hint":"","key":"fit","level":"red","title":"Passung","value":"2 mm"}])"));
  EXPECT_EQ(manual_points_json({{1.5, std::nan("")}}), json::parse("[[1.5,null]]"));
}

}  // namespace
}  // namespace arwk::controller
