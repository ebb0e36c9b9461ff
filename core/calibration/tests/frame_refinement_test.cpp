/*
 * Calibrates the reduced copy of one rendered view, carries the reply over to frame pixels and
 * compares its wire error before and after refinement. The same rescaled reply is then the base
 * for three variants whose homography the refinement must leave alone. Both errors are taken
 * against the scene at frame scale, so they compare directly.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "calibration/calibrate.h"
#include "calibration/frame_refinement.h"
#include "calibration_scenes.h"
#include "engine/engine.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

// A full-HD frame calibrated on its 720-row copy: the reply brought back to the frame's pixels
// goes onto the frame's wires; a reply that is refused, made at full size, or lies further off
// than the copy can put it stays as it is.
TEST(FrameRefinement, ScaledReplyGoesOntoTheFrameWires) {
  const testing::CalibrationScene s = testing::render_for_calibration(
      testing::calibration_spec({{1920, 1080}, 45.0, 150.0, scene::LightKind::ring, 2.0, 0, 11}), "ring_45deg");
  const testing::CalibrationScene frame = s.at_frame();
  json scaled = calibrate_board(s.image, {{"up_deg", -90.0}});
  ASSERT_TRUE(scaled.value("accepted", false)) << scaled.dump();
  // Until this step the homography is in pixels of the copy and cannot be measured against the
  // frame's wires.
  restore_working_scale(s.scale, scaled);
  const double before = testing::mean_wire_error_px(matrix3_from_json(scaled["board_to_image"]), frame);

  json refined = scaled;
  refine_reply_on_frame(frame.image, refined);
  const double after = testing::mean_wire_error_px(matrix3_from_json(refined["board_to_image"]), frame);
  std::printf("[frame] %s: %.2f px from the copy, %.2f px on the frame's wires (frame pixels)\n", s.name.c_str(), before, after);
  EXPECT_TRUE(refined["frame_refinement"].value("refined", false)) << refined.dump();
  EXPECT_LT(after, 0.8 * before);
  EXPECT_LT(after, 1.0);
  EXPECT_EQ(refined["lens"]["board_to_image"], refined["board_to_image"]);
  const Point2d bull = project_point(matrix3_from_json(refined["board_to_image"]), 0.0, 0.0);
  EXPECT_NEAR(refined["bull_px"][0].get<double>(), bull.first, 1e-9);
  EXPECT_NEAR(refined["bull_px"][1].get<double>(), bull.second, 1e-9);

  struct Case {
    const char* what;
    json reply;
    bool marked;  // gets "frame_refinement"
  };
  json refused = scaled;
  refused["accepted"] = false;
  json full_size = scaled;
  // This key is the only difference from the reply refined above, so its absence alone must stop
  // the refinement.
  full_size.erase("working_scale");
  json far_off = scaled;
  // The shift is hypot(4, 3) = 5 px long; the lens entry gets the same matrix so that the two
  // homographies still agree.
  far_off["board_to_image"] = matrix3_to_json(testing::shifted(matrix3_from_json(scaled["board_to_image"]), 4.0, -3.0));
  far_off["lens"]["board_to_image"] = far_off["board_to_image"];
  const Case cases[] = {{"refused", refused, false}, {"made at full size", full_size, false}, {"5 px off", far_off, true}};
  for (const Case& c : cases) {
    json reply = c.reply;
    refine_reply_on_frame(frame.image, reply);
    EXPECT_EQ(reply.contains("frame_refinement"), c.marked) << c.what;
    if (c.marked) {
      // The default of true makes a missing flag fail as well.
      EXPECT_FALSE(reply["frame_refinement"].value("refined", true)) << c.what << " " << reply.dump();
    }
    // Erasing an absent key does nothing, so one comparison serves marked and unmarked replies.
    reply.erase("frame_refinement");
    EXPECT_EQ(reply, c.reply) << c.what;
  }
}

}  // namespace
}  // namespace arwk
