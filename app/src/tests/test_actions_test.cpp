/*
 * Checks the text commands that drive the application in test runs, the choice of test images and
 * videos from the command line, and the lines of the developer log. parse_test_actions splits an
 * argument into timed actions, and perform_test_action applies one action to a WorkerController. A
 * Recorder stands in for the real controller, so an action's effect shows either as a queued
 * command, as a change in the ViewState or as the quit flag. The image and log tests call plain
 * functions and need no controller.
 */
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "dev_log.h"
#include "test_actions.h"
#include "test_sources.h"

using namespace arwk;
using namespace arwk::app;

namespace {
// Keeps the commands in the order received and has no camera or worker behind it. Overrides with
// an empty body make a call to them invisible to the tests.
struct Recorder : WorkerController {
  std::vector<UiCommand> got;
  ViewState v;
  bool quit = false;
  std::string phase;
  void handle_ui_command(UiCommand c) override { got.push_back(std::move(c)); }
  void tick() override {}
  // Hands out the real member by reference, so page and screenshot requests written by an action
  // can be read back from v.
  ViewState& view() override { return v; }
  void request_quit() override { quit = true; }
  void set_recording(bool) override {}
  void close_camera() override {}
  std::string tick_phase_text() const override { return {}; }
  DevStatus dev_status() const override {
    DevStatus d;
    d.phase = phase;
    return d;
  }
};
}  // namespace

TEST(TestActions, Parsing) {
  // Blanks around the time and the action are trimmed. "x:start" has no valid time and "start" has
  // no colon, so both are dropped without affecting their neighbours.
  auto list = parse_test_actions({"--x", "--test-actions", "0.5:calibrate; 3 : click=0.5,0.1 ;2:stop;x:start;start;1e0:board"});
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].time_s, 0.5);
  EXPECT_EQ(list[0].action, "calibrate");
  // The entry for 3 s comes before the one for 2 s: the list keeps the written order and isn't
  // sorted by time.
  EXPECT_EQ(list[1].time_s, 3.0);
  EXPECT_EQ(list[1].action, "click=0.5,0.1");
  EXPECT_EQ(list[2].action, "stop");
  EXPECT_EQ(list[3].time_s, 1.0);
  // The flag without a value, and a value without the flag, both give an empty list.
  EXPECT_TRUE(parse_test_actions({"--test-actions"}).empty());
  EXPECT_TRUE(parse_test_actions({"0:start"}).empty());
  // nan and inf parse as numbers but are no usable times, so they are dropped as well.
  EXPECT_TRUE(parse_test_actions({"--test-actions", "nan:start;inf:stop"}).empty());
}

TEST(TestActions, Effects) {
  // Names are case-sensitive, so "Stop" does nothing. Actions with too few or unreadable numbers
  // are ignored instead of being filled with defaults.
  struct Case {
    const char* action;
    size_t commands;
  } cases[] = {{"stop", 1}, {"start", 1}, {"calibrate", 1}, {"accept", 1}, {"manual", 1}, {"maccept", 1},
               {"board", 1}, {"Stop", 0}, {"click=0.5", 0}, {"click=a,1", 0}, {"dzoom=x", 0}, {"dzoom=1.5", 1},
               {"mmove=2,0.25", 0}, {"unknown", 0}};
  for (const auto& c : cases) {
    // A new Recorder for each case, so the count belongs to that action alone.
    Recorder r;
    perform_test_action(c.action, r);
    EXPECT_EQ(r.got.size(), c.commands) << c.action;
  }
  Recorder r;
  perform_test_action("board", r);
  auto* page = std::get_if<cmd::PageChanged>(&r.got[0]);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page, 1);
  EXPECT_TRUE(page->flag);
  perform_test_action("close", r);
  EXPECT_TRUE(r.quit);
  // A wait is no command: the phase to wait for, and at most how long.
  ASSERT_TRUE(parse_test_wait("wait=Review"));
  EXPECT_EQ(parse_test_wait("wait=Review")->phase, "Review");
  EXPECT_EQ(parse_test_wait("wait=Review")->max_s, kTestWaitMaxS);
  EXPECT_EQ(parse_test_wait("wait=Review,20")->phase, "Review");
  EXPECT_EQ(parse_test_wait("wait=Review,20")->max_s, 20.0);
  // An unreadable or negative limit falls back to kTestWaitMaxS, but the wait itself stays valid.
  EXPECT_EQ(parse_test_wait("wait=Review,x")->max_s, kTestWaitMaxS);
  EXPECT_EQ(parse_test_wait("wait=Review,-1")->max_s, kTestWaitMaxS);
  EXPECT_FALSE(parse_test_wait("start"));
  // A wait for camera frames: a whole count, and at most how long.
  const std::vector<std::tuple<const char*, std::optional<std::uint64_t>, double>> frame_waits = {
      {"frames=405", 405, kTestWaitMaxS}, {"frames=60,90.5", 60, 90.5}, {"frames=0", 0, kTestWaitMaxS},
      {"frames=7,x", 7, kTestWaitMaxS},   {"frames=7,-1", 7, kTestWaitMaxS}, {"frames=", std::nullopt, 0},
      {"frames=-3", std::nullopt, 0},     {"frames=2.5", std::nullopt, 0},   {"frames=x,5", std::nullopt, 0},
      {"wait=Review", std::nullopt, 0},
  };
  for (const auto& [action, frames, max_s] : frame_waits) {
    const auto w = parse_test_frame_wait(action);
    // Compares presence first; after that w and frames are either both set or both empty, so
    // *frames may be read when w is set. "frames=0" is a valid wait for zero frames, not a missing
    // one.
    ASSERT_EQ(w.has_value(), frames.has_value()) << action;
    if (w) EXPECT_EQ(w->frames, *frames) << action;
    if (w) EXPECT_EQ(w->max_s, max_s) << action;
  }
  // perform_test_action ignores both kinds of wait, so the number of commands must not change.
  const size_t before = r.got.size();
  perform_test_action("wait=Review", r);
  perform_test_action("frames=5", r);
  EXPECT_EQ(r.got.size(), before);
}

TEST(TestActions, ManualMoveIndexSaturates) {
  // A negative or NaN index becomes 0 and 1e30 becomes UINT64_MAX. The index 7 passes unchanged,
  // as no upper limit is applied here. In "2,a,0.25,0.75" the unreadable part is skipped and the
  // later numbers move up.
  struct Case {
    const char* action;
    std::uint64_t index;
    float x, y;
  } cases[] = {{"mmove=2,0.25,0.75", 2, 0.25f, 0.75f},
               {"mmove=2,a,0.25,0.75", 2, 0.25f, 0.75f},
               {"mmove=-1,0.5,0.5", 0, 0.5f, 0.5f},
               {"mmove=7,0.5,0.5", 7, 0.5f, 0.5f},
               {"mmove=1e30,0.5,0.5", UINT64_MAX, 0.5f, 0.5f},
               {"mmove=nan,0.5,0.5", 0, 0.5f, 0.5f}};
  for (const auto& c : cases) {
    Recorder r;
    perform_test_action(c.action, r);
    ASSERT_EQ(r.got.size(), 1u) << c.action;
    auto* p = std::get_if<cmd::PlaceManualPoint>(&r.got[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->index, c.index) << c.action;
    // Exact comparison works because 0.25, 0.5 and 0.75 have exact float values.
    EXPECT_EQ(p->x, c.x);
    EXPECT_EQ(p->y, c.y);
  }
}

// These actions go through the ViewState. The serial rises with each accepted request, so asking
// for the same page twice still counts as two requests.
TEST(TestActions, PageAndShotRequests) {
  Recorder r;
  perform_test_action("page=3", r);
  EXPECT_EQ(r.v.page_request_serial, 1u);
  EXPECT_EQ(r.v.requested_page, 3);
  perform_test_action("page=+3", r);
  EXPECT_EQ(r.v.page_request_serial, 2u);
  // None of these is a whole number within int32; 2147483648 is one too many.
  for (const char* bad : {"page=", "page=x", "page=2147483648", "page=+-3", "page=3.0"}) perform_test_action(bad, r);
  EXPECT_EQ(r.v.page_request_serial, 2u);
  perform_test_action("page=-2147483648", r);
  EXPECT_EQ(r.v.requested_page, INT32_MIN);
  perform_test_action("shot=/tmp/a b.rgba", r);
  EXPECT_EQ(r.v.screenshot_path, "/tmp/a b.rgba");
  EXPECT_EQ(r.v.screenshot_serial, 1u);
  // Unlike "page=", an empty path is accepted and counts as a request.
  perform_test_action("shot=", r);
  EXPECT_EQ(r.v.screenshot_path, "");
  EXPECT_EQ(r.v.screenshot_serial, 2u);
  EXPECT_TRUE(r.got.empty());
}

TEST(TestImages, PartitionAndList) {
  const std::vector<std::filesystem::path> paths = {"a/calibration_1.jpg", "a/calibration_2.jpg", "a/event-3.jpg",
                                                    "a/other.jpg"};
  // File names containing "calibration" go to the first list and the others to the second, each in
  // the given order.
  auto [cal, rest] = controller::partition_test_images(paths);
  EXPECT_EQ(cal, (std::vector<std::filesystem::path>{"a/calibration_1.jpg", "a/calibration_2.jpg"}));
  EXPECT_EQ(rest, (std::vector<std::filesystem::path>{"a/event-3.jpg", "a/other.jpg"}));
  // Only the first calibration image is taken, followed by the event images; other.jpg is left
  // out.
  EXPECT_EQ(controller::test_image_list(paths), (std::vector<std::string>{"a/calibration_1.jpg", "a/event-3.jpg"}));
  // With a capital C the name counts neither as a calibration nor as an event image.
  EXPECT_EQ(controller::test_image_list({"x/Calibration.jpg", "x/event-1.jpg"}),
            (std::vector<std::string>{"x/event-1.jpg"}));
  // A byte that isn't valid UTF-8 is replaced by U+FFFD. The literal is split because the "c"
  // would otherwise be read as part of the hex escape.
  EXPECT_EQ(controller::test_image_list({"b/\xFF" "calibration.jpg"}),
            (std::vector<std::string>{"b/\xEF\xBF\xBD" "calibration.jpg"}));
}

TEST(TestImages, SourcesFromTheCommandLine) {
  EXPECT_EQ(controller::parse_test_sources({}), std::nullopt);
  auto video = controller::parse_test_sources({"--test-video", "/v/demo.avi", "--test-stall", "4"});
  ASSERT_TRUE(video);
  EXPECT_EQ(*video, nlohmann::json({{"file", "/v/demo.avi"}, {"stall_after_s", 4.0}}));
  auto images = controller::parse_test_sources({"--test-images", "/nonexistent", "--hold", "x"});
  ASSERT_TRUE(images);
  // The unreadable "x" leaves the hold time at its default of 2 seconds.
  EXPECT_EQ((*images)["hold_s"], 2.0);
  // A folder that doesn't exist gives an empty list, not a missing source.
  EXPECT_TRUE((*images)["images"].empty());
}

TEST(DevLog, Lines) {
  EXPECT_EQ(slow_tick_line(3.14159, 61'000'000, "gate=1 msgs=0"), "3.14s slow tick 61 ms: gate=1 msgs=0\n");
  // Nanoseconds are cut down to whole milliseconds, not rounded: 61,999,999 ns is still 61 ms.
  EXPECT_EQ(slow_tick_line(0.5, 61'999'999, "x"), "0.50s slow tick 61 ms: x\n");
  DevStatus s{"Open", "Playing", 3, 12, 40, true, "Bereit", ""};
  EXPECT_EQ(dev_status_line(12.34, s),
            "12.3s state=Open mode=Playing steps=3 events=12 frame_age=Some(40) lock_at=true status=Bereit bad=\n");
  // Without a frame the age is written as None; with one it is wrapped as Some(40).
  s.frame_age_ms.reset();
  s.lock_at = false;
  s.bad = "x";
  EXPECT_EQ(dev_status_line(1.0, s),
            "1.0s state=Open mode=Playing steps=3 events=12 frame_age=None lock_at=false status=Bereit bad=x\n");
}
