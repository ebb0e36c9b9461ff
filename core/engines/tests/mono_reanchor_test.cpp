// The one-camera engine after its camera was bumped: fed frame by frame, it follows the
// board into the moved view within two seconds and scores the next dart on its field; a
// light step or a still camera is no move.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "brisk_core.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

namespace as = scene;
using json = nlohmann::json;

struct MoveCase {
  const char* name;
  cv::Point2d shift_px;
  double roll_deg;
  bool darts_before;  // a dart on the board when the camera moves
  double light_step;  // a light step at the bump's frame instead of the bump, when > 0
};

TEST(MonoReanchor, ABumpedCameraIsFollowedAndTheNextDartScored) {
  const std::vector<MoveCase> cases = {
      {"2 px to the left, board empty", {-2.0, 1.0}, 0.0, false, 0.0},
      {"6 px and rolled, a dart on the board", {6.0, 3.0}, 0.3, true, 0.0},
      {"4 px up and rolled back, board empty", {1.0, -4.0}, -0.2, false, 0.0},
      {"light step, no move", {0.0, 0.0}, 0.0, true, 1.35},
  };
  constexpr int kMoveFrame = 25, kSecondDart = 40, kFrames = 60;
  constexpr double kFps = 30.0;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    as::SequenceOptions options;
    options.size = {640, 360};
    as::SceneSetup s = as::make_sequence("bump", options);
    s.effects.bumps.clear();
    s.effects.light_steps.clear();
    if (c.light_step > 0.0)
      s.effects.light_steps.push_back({kMoveFrame, c.light_step});
    else
      s.effects.bumps.push_back({kMoveFrame, 0, c.shift_px, c.roll_deg});
    ASSERT_EQ(s.darts.size(), 2u);
    if (!c.darts_before) s.darts[0].land_frame = kFrames + 10;  // never lands
    s.darts[1].land_frame = kSecondDart;
    s.frame_count = kFrames;
    const as::Scene scene(s);
    const std::string truth = as::score_point(s.darts[1].tip_mm).label;

    Engine1 engine;
    ASSERT_EQ(engine.call({{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}},
                          scene.render(0, 0))["status"], "READY");
    int reanchored = -1, rejected_after = 0;
    json last;
    for (int f = 1; f < kFrames; ++f) {
      last = engine.call({{"command", "detect"}, {"time", f / kFps}, {"epoch", 1}}, scene.render(f, 0));
      const std::string status = last.value("status", ""), reason = last.value("reason", "");
      if (reason == "CAMERA_REANCHORED" && reanchored < 0) reanchored = f;
      if (status == "CALIBRATION_REJECTED" && f >= kSecondDart) ++rejected_after;
    }
    const json entries = last.value("entries", json::array());
    if (c.light_step > 0.0) {
      EXPECT_EQ(reanchored, -1) << "a light step is no move";
    } else {
      ASSERT_GE(reanchored, kMoveFrame);
      EXPECT_LE(reanchored, kMoveFrame + 5) << "followed within a few frames";
    }
    EXPECT_EQ(rejected_after, 0);
    ASSERT_EQ(entries.size(), c.darts_before ? 2u : 1u) << last.dump().substr(0, 400);
    EXPECT_EQ(entries.back()["field"].value("label", ""), truth);
  }
}

}  // namespace
}  // namespace arwk
