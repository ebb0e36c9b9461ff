/*
 * Drives the motion gate with rendered frames and a fake clock, and checks when a still board is
 * sent to the engine as a snapshot. Most tests arm a bridge on one frame and then feed it steps;
 * each step moves the clock and returns the gate's phase, epoch and snapshot as JSON. The scripted
 * engine's reply matters too, since it sets the spacing of the following snapshots. Replies other
 * than READY are set after arm_on, which asserts READY.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "gate_scene.h"
#include "session/motion_gate.h"

namespace {

using gate_scene::json;
using gate_scene::sequence;
using Gate = gate_scene::ArmedBridge;

constexpr double kPeriod = 1.0 / 30.0;

// Times of the steps that sent a snapshot.
std::vector<double> snapshot_times(const std::vector<json>& steps) {
  std::vector<double> times;
  for (const json& s : steps)
    if (!s["snapshot"].is_null()) times.push_back(s["time"].get<double>());
  return times;
}

// Each snapshot after the first is the first frame at least `interval` after the one before.
void expect_cadence(const std::vector<json>& steps, double interval) {
  // A negative time means no snapshot yet; the fake clock starts at 100. The step before each
  // snapshot must still be too early, which rules out late sending as well. For 0.075 s at 30 fps,
  // two periods (0.067 s) are too short and the third (0.1 s) sends.
  double last = -1.0;
  int count = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i]["snapshot"].is_null()) continue;
    const double t = steps[i]["time"].get<double>();
    if (last >= 0.0) {
      EXPECT_GE(t - last, interval) << i;
      EXPECT_LT(steps[i - 1]["time"].get<double>() - last, interval) << i;
    }
    last = t;
    ++count;
  }
  // Without a minimum count, a gate that sends nothing would pass the loop.
  EXPECT_GE(count, 3);
}

TEST_F(Gate, StillBoardSettlesThenSnapshotsEveryFifthOfASecond) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  std::vector<json> steps;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 1; k < r.scene().frame_count(); ++k) steps.push_back(step(r.frame(k)));

  const char* phases[] = {"MOVING", "SETTLING", "SETTLING", "STABLE"};
  // The count goes 0, 1, 2, 3 over the first four steps. At 30 fps three quiet frames make the
  // board stable, so the fourth step is the first to send.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(steps[i]["gate"]["phase"], phases[i]) << i;
    EXPECT_EQ(steps[i]["gate"]["count"], i) << i;
    EXPECT_EQ(steps[i]["snapshot"].is_null(), i < 3) << i;
  }
  EXPECT_EQ(steps[3]["snapshot"], json::parse(R"({"changed":null,"epoch":0,"hand_seen":false})"));
  EXPECT_EQ(steps[3]["registration"]["reason"], "STEADY");
  EXPECT_EQ(steps[3]["result"], (json{{"status", "READY"}}));
  for (std::size_t i = 3; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i]["gate"]["phase"], "STABLE") << i;
    EXPECT_EQ(steps[i]["gate"]["epoch"], 0) << i;
    EXPECT_FALSE(steps[i]["gate"]["hand"].get<bool>()) << i;
    // The first snapshot has nothing to be compared with and reports null; later ones report a
    // change count, 0 on a still board.
    if (i > 3 && !steps[i]["snapshot"].is_null()) {
      EXPECT_EQ(steps[i]["snapshot"]["changed"], 0) << i;
    }
  }
  expect_cadence(steps, 0.2);
  const std::vector<double> times = snapshot_times(steps);

  // One detect request a snapshot, with the snapshot's epoch, flag and time.
  std::vector<json> detects;
  for (json request : scripted::requests())
    if (request["command"] == "detect") {
      // The image descriptors are checked for number and then removed, because their pointers
      // differ from run to run. The loop works on a copy, so the recorded requests stay whole.
      EXPECT_EQ(request["images"].size(), 1u);
      request.erase("images");
      detects.push_back(request);
    }
  ASSERT_EQ(detects.size(), times.size());
  EXPECT_EQ(detects[0], (json{{"command", "detect"}, {"epoch", 0}, {"hand_seen", false}, {"time", times[0]}}));
}

TEST_F(Gate, PendingRepliesShortenTheCadenceUntilTheyStop) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  scripted::set_reply([](const json&) { return json{{"status", "EMPTY_PENDING"}}; });
  std::vector<json> pending, ready;
  for (int k = 1; k < r.scene().frame_count(); ++k) pending.push_back(step(r.frame(k)));
  // A pending reply shortens the spacing from 0.2 s to 0.075 s, which is every third frame at 30
  // fps.
  expect_cadence(pending, 0.075);
  scripted::set_reply([](const json&) { return json{{"status", "READY"}}; });
  for (int k = 1; k < r.scene().frame_count(); ++k) ready.push_back(step(r.frame(k)));
  // The first ready snapshot still follows the short spacing of the last pending reply.
  const std::size_t first = std::find_if(ready.begin(), ready.end(), [](const json& s) { return !s["snapshot"].is_null(); }) -
                            ready.begin();
  expect_cadence(std::vector<json>(ready.begin() + static_cast<std::ptrdiff_t>(first), ready.end()), 0.2);
}

TEST_F(Gate, NewDartNotYetPlacedGetsEveryStillFrameForASecond) {
  auto& r = sequence("empty");
  const std::vector<std::pair<json, bool>> cases = {
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "TIED_FIELDS"}}, true},
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION"}}, true},
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "NO_VIEW_VOTES"}}, false},
      {{{"status", "WAIT"}, {"reason", "NEW_DART_SETTLING"}}, false},
      {{{"status", "WAIT"}, {"reason", "OLD_OBJECT_MOVED_OR_PARTLY_REMOVED"}}, false},
      {{{"status", "DART_CANDIDATE"}}, false},
  };
  for (const auto& [reply, every_frame] : cases) {
    scripted::reset();
    scripted::set_reply([](const json&) { return json{{"status", "READY"}}; });
    // A new bridge for each case, so that no epoch, spacing or one-second window carries over from
    // the reply before.
    bridge = std::make_unique<arwk::EngineBridge>(scripted::api());
    arm_on(r, 0);
    scripted::set_reply([reply = reply](const json&) { return reply; });
    std::vector<json> steps;
    for (int pass = 0; pass < 3; ++pass)
      for (int k = 1; k < r.scene().frame_count(); ++k) steps.push_back(step(r.frame(k)));
    const std::vector<double> times = snapshot_times(steps);
    ASSERT_GE(times.size(), 3u) << reply;
    if (!every_frame) {
      expect_cadence(steps, 0.2);
      continue;
    }
    // Every frame of the first second after the epoch's first snapshot, a longer spacing after it.
    int within = 0;
    // A gap is judged by the age of the snapshot that opens it, counted from the first one. The
    // small tolerance puts a snapshot at 1 s, give or take rounding, outside the window.
    for (std::size_t i = 1; i < times.size(); ++i) {
      const double gap = times[i] - times[i - 1];
      if (times[i - 1] - times[0] < 1.0 - 1e-6) {
        EXPECT_NEAR(gap, kPeriod, 1e-6) << reply << " " << i;
        ++within;
      } else {
        // One and a half periods lie between one frame and two, so this means that at least one
        // frame was skipped.
        EXPECT_GT(gap, 1.5 * kPeriod) << reply << " " << i;
      }
    }
    // Thirty periods fill the second; one fewer is allowed.
    EXPECT_GE(within, 29) << reply;
  }
}

TEST(PendingStatus, OnlyTheWaitingStatusesCount) {
  // A status that is no string, or a reply that is no object, counts as not pending and must not
  // throw. Kept weak readings count with POSITION_UNRESOLVED but not with READY.
  const std::vector<std::pair<json, bool>> cases = {
      {{{"status", "EMPTY_PENDING"}}, true},
      {{{"status", "REMOVAL_PENDING"}}, true},
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION"}}, true},
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "OTHER"}}, false},
      // Weak readings kept through a reading that resolved nothing wait for the next frame.
      {{{"status", "POSITION_UNRESOLVED"}, {"reason", "OTHER"}, {"weak_readings_kept", 1}}, true},
      {{{"status", "READY"}, {"weak_readings_kept", 1}}, false},
      {{{"status", "READY"}}, false},
      {{{"status", 3}}, false},
      {json::array({"EMPTY_PENDING"}), false},
      {{{"error", "ENGINE_NOT_ARMED"}}, false},
  };
  for (const auto& [reply, pending] : cases) EXPECT_EQ(arwk::is_pending_status(reply), pending) << reply;
  // A value of another type reads as an empty string, like a text that is not there.
  EXPECT_EQ(arwk::string_field(json{{"a", 1}}, "a"), "");
  EXPECT_EQ(arwk::string_field(json{{"a", "x"}}, "a"), "x");
}

TEST_F(Gate, LandingDartMovesSettlesAndRaisesTheEpoch) {
  auto& r = sequence("darts");  // a dart lands at frame 15
  arm_on(r, 5);
  std::vector<json> steps;
  for (int k = 6; k <= 22; ++k) steps.push_back(step(r.frame(k)));
  // The first step shows frame 6, so frame 15 is steps[9].
  auto at = [&](int frame) -> const json& { return steps[frame - 6]; };
  EXPECT_EQ(at(14)["gate"]["phase"], "STABLE");
  EXPECT_EQ(at(14)["gate"]["epoch"], 0);
  const json& landing = at(15)["gate"];
  EXPECT_EQ(landing["phase"], "MOVING") << landing;
  // The epoch rises on the first moving frame, not once the board is still again. Frames 16, 17
  // and 18 are the three quiet ones, so the snapshot at 18 already carries epoch 1.
  EXPECT_EQ(landing["epoch"], 1);
  EXPECT_EQ(landing["dart_frames"], 1);
  EXPECT_TRUE(at(15)["snapshot"].is_null());
  EXPECT_EQ(at(16)["gate"]["phase"], "SETTLING");
  EXPECT_EQ(at(17)["gate"]["phase"], "SETTLING");
  EXPECT_EQ(at(18)["gate"]["phase"], "STABLE");
  EXPECT_EQ(at(18)["snapshot"], json::parse(R"({"changed":null,"epoch":1,"hand_seen":false})"));
  EXPECT_TRUE(at(17)["snapshot"].is_null());
}

TEST_F(Gate, HandOfATakeoutSetsHandSeenInTheNextSnapshotOnly) {
  auto& r = sequence("darts");  // three darts on the board, pulled from frame 80 on
  arm_on(r, 70);
  std::vector<json> steps;
  for (int k = 71; k < r.scene().frame_count(); ++k) steps.push_back(step(r.frame(k)));
  // The test works out the flag itself from the hand state of each step. Three hand frames in a
  // row owe a flag, and the next snapshot pays it; two, a gap and one more owe nothing. The debt
  // outlasts the hand, since snapshots may come much later.
  int run = 0, longest = 0, flagged = 0;
  bool owed = false;  // a run of three hand frames since the last snapshot
  for (const json& s : steps) {
    run = s["gate"]["hand"].get<bool>() ? run + 1 : 0;
    longest = std::max(longest, run);
    owed = owed || run >= 3;
    if (s["snapshot"].is_null()) continue;
    EXPECT_EQ(s["snapshot"]["hand_seen"], owed) << s;
    if (owed) ++flagged;
    owed = false;
  }
  // These two make sure that the sequence really shows a long enough hand and that a flagged
  // snapshot followed.
  EXPECT_GE(longest, 3);
  EXPECT_GE(flagged, 1);
  EXPECT_GT(steps.back()["gate"]["epoch"].get<int>(), 0);
  EXPECT_EQ(steps.back()["gate"]["phase"], "STABLE");
}

TEST_F(Gate, FrameTimesThatStandStillGoBackOrJump) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  for (int k = 1; k <= 4; ++k) step(r.frame(k));
  // The same time again: no snapshot, not stable, so the epoch goes up.
  json same = step(r.frame(5), 0.0);
  EXPECT_EQ(same["gate"]["phase"], "WAIT_NEW_FRAMES");
  EXPECT_EQ(same["gate"]["epoch"], 1);
  EXPECT_TRUE(same["snapshot"].is_null());
  // The quiet run survives it: the next frame is stable again and sent at once.
  json next = step(r.frame(6));
  EXPECT_EQ(next["gate"]["phase"], "STABLE");
  EXPECT_EQ(next["snapshot"]["epoch"], 1);
  // An earlier time restarts the run.
  json stale = step(r.frame(7), -0.5);
  EXPECT_EQ(stale["gate"]["phase"], "STALE_OR_UNSYNCED");
  EXPECT_EQ(stale["gate"]["count"], 0);
  // Makes up for the step back: the clock lands one period after frame 6, the latest time seen
  // before it.
  step(r.frame(8), 0.5 + kPeriod);
  // More than a second without a frame is never quiet, even on a still board.
  for (int k = 9; k <= 12; ++k) step(r.frame(k));
  json late = step(r.frame(13), 1.2);
  EXPECT_EQ(late["gate"]["phase"], "MOVING");
  EXPECT_EQ(late["gate"]["count"], 0);
}

TEST_F(Gate, ChangeBetweenSnapshotsWithoutVisibleMotionRaisesTheEpoch) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  for (int k = 1; k <= 10; ++k) step(r.frame(k));
  // A speck of 12 × 12 px appears on the board: too small a blob for the quarter-size
  // motion test, large enough for the half-size snapshot comparison.
  cv::Mat speck = r.frame(11).clone();
  // Board points are in millimetres with negative y above the bull; the homography turns this one
  // into a pixel of the full-size frame.
  const arwk::Point2d at = arwk::project_point(r.h(11), 40.0, -60.0);
  const cv::Rect box(static_cast<int>(at.first), static_cast<int>(at.second), 12, 12);
  // The speck takes the shade far from the board's own green level there, near white on dark and
  // near black on light, so the contrast is strong wherever it lands.
  speck(box).setTo(cv::mean(speck(box))[1] < 128 ? cv::Scalar(245, 245, 245) : cv::Scalar(5, 5, 5));
  json first;
  // Snapshots of a still board are at most seven frames apart here, so twelve steps are enough to
  // meet one.
  for (int k = 0; k < 12 && first.is_null(); ++k) {
    json s = step(speck);
    EXPECT_EQ(s["gate"]["phase"], "STABLE") << k;
    if (!s["snapshot"].is_null()) first = s["snapshot"];
  }
  EXPECT_EQ(first, json::parse(R"({"changed":1,"epoch":1,"hand_seen":false})"));
}

TEST_F(Gate, NewResolutionRestartsTheRunAndTurnsRegistrationOff) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  for (int k = 1; k <= 4; ++k) step(r.frame(k));
  std::vector<json> steps;
  for (int k = 5; k <= 9; ++k) {
    cv::Mat small;
    cv::resize(r.frame(k), small, {640, 360}, 0, 0, cv::INTER_AREA);
    steps.push_back(step(small));
  }
  // The smaller frame cannot be compared with the one before, so the run starts over as after an
  // arm and is stable on the fourth step.
  EXPECT_EQ(steps[0]["gate"]["phase"], "MOVING");
  EXPECT_EQ(steps[0]["gate"]["epoch"], 1);
  EXPECT_EQ(steps[3]["gate"]["phase"], "STABLE");
  EXPECT_EQ(steps[3]["registration"], json::parse(R"({"applied":false,"reason":"OFF"})"));
  // The masks follow the new frame at a quarter of its size: 640 × 360 gives 160 × 90.
  EXPECT_EQ(bridge->motion.mask_size, cv::Size(160, 90));

  // Disarm forgets the frames and the epoch but keeps what arm configured.
  bridge->disarm();
  const arwk::MotionState& gate = bridge->motion;
  EXPECT_EQ(gate.phase, "WAIT_CAMERAS");
  EXPECT_EQ(gate.epoch, 0);
  EXPECT_TRUE(gate.previous.empty() && gate.snapshot_reference.empty());
  EXPECT_EQ(gate.last_time, -1.0);
  EXPECT_TRUE(gate.calibration.has_value());
  EXPECT_EQ(gate.mask_size, cv::Size(160, 90));
  EXPECT_EQ(arwk::matrix3_to_json(bridge->registration), arwk::matrix3_to_json(arwk::identity_matrix3()));
}

TEST_F(Gate, DiagnosticsCopyTheBulkyReplySections) {
  auto& r = sequence("empty");
  arm_on(r, 0);
  bridge->diagnostics = true;
  // Null stands for no diagnostics key at all, as for an unchanged reply even when it has timing.
  // An empty object means the key is there with nothing to copy. Other fields, such as score, are
  // not copied.
  const std::vector<std::pair<json, json>> cases = {
      {{{"status", "READY"}, {"unchanged", true}, {"timing", 1}}, nullptr},
      {{{"status", "READY"}, {"unchanged", false}}, json::object()},
      {{{"status", "DART_CANDIDATE"}, {"timing", {{"ms", 3}}}, {"diagnostics", {{"x", 1}}}, {"score", 60}},
       {{"timing", {{"ms", 3}}}, {"diagnostics", {{"x", 1}}}}},
  };
  int k = 1;
  for (const auto& [reply, expected] : cases) {
    scripted::set_reply([reply = reply](const json&) { return reply; });
    json sent;
    // Steps between snapshots carry no reply, so frames are fed until one is sent; the index wraps
    // round and runs on through the cases.
    while (sent.is_null()) {
      json s = step(r.frame(k++ % r.scene().frame_count()));
      if (!s["snapshot"].is_null()) sent = s;
    }
    EXPECT_EQ(sent.contains("diagnostics"), !expected.is_null()) << reply;
    if (!expected.is_null()) {
      EXPECT_EQ(sent["diagnostics"], expected);
    }
    EXPECT_FALSE(sent["result"].contains("diagnostics"));
  }
}

TEST_F(Gate, UnarmedStepsOnlyKeepTheFrame) {
  auto& r = sequence("empty");
  const json s = step(r.frame(3));
  // The time is compared with itself, so its value is left open; there are no gate or registration
  // keys before an arm.
  EXPECT_EQ(s, (json{{"armed", false}, {"result", nullptr}, {"snapshot", nullptr}, {"time", s["time"]}}));
  EXPECT_EQ(cv::norm(bridge->latest_frame_copy(), r.frame(3), cv::NORM_INF), 0.0);
  EXPECT_TRUE(scripted::requests().empty());
}

TEST(GateConfigure, FrameRateAndBoardSizeSizeTheThresholds) {
  struct Case {
    int requested, fps, stable_frames, hand_frames;
  };
  // The rate is held between 15 and 60, so 5 counts as 15 and 240 as 60. At 15 fps one stable
  // frame is enough, but a hand still needs two.
  for (const Case& c : {Case{5, 15, 1, 2}, Case{15, 15, 1, 2}, Case{30, 30, 3, 3}, Case{60, 60, 6, 6}, Case{240, 60, 6, 6}}) {
    arwk::MotionState gate(c.requested);
    gate.configure({320, 180}, {1280, 720});
    EXPECT_EQ(gate.fps, c.fps);
    EXPECT_EQ(gate.stable_frames, c.stable_frames) << c.requested;
    EXPECT_EQ(gate.hand_frames, c.hand_frames) << c.requested;
    // Without a calibration the board is the whole frame: 720 / 400 = 1.8.
    EXPECT_EQ(gate.roi_height, 720.0);
    // The limit is 20 pixels scaled by the board height over 400: 20 × 1.8 = 36.
    EXPECT_EQ(gate.quiet_pixels, 36);
    EXPECT_EQ(gate.hand_background_pixels, 5400);
    // The board takes up the whole frame, so no background is left.
    EXPECT_EQ(cv::countNonZero(gate.background_mask), 0);
  }
  // With the scene's calibration the mask covers the board circle only.
  auto& r = sequence("empty");
  arwk::MotionState gate(30);
  gate.calibration = r.h(0);
  gate.configure({320, 180}, {1280, 720});
  const arwk::Point2d bull = arwk::project_point(r.h(0), 0, 0);
  // The double ring ends 170 mm from the bull, so these two points span the board's height in the
  // image.
  const arwk::Point2d top = arwk::project_point(r.h(0), 0, -170), bottom = arwk::project_point(r.h(0), 0, 170);
  EXPECT_NEAR(gate.roi_height, bottom.second - top.second, 2.0);
  // The mask is a quarter of the frame's size, and at() takes the row before the column, hence y
  // first.
  EXPECT_EQ(gate.board_mask.at<uchar>(static_cast<int>(bull.second / 4), static_cast<int>(bull.first / 4)), 255);
  EXPECT_EQ(gate.board_mask.at<uchar>(2, 2), 0);
  EXPECT_EQ(gate.quiet_pixels, static_cast<int>(20.0 * gate.roi_height / 400.0));
}

}  // namespace
