#include <gtest/gtest.h>

#include <cstdint>

#include "brisk_core.h"
#include "calibration_scenes.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

json image_descriptor(const cv::Mat& image) {
  return json{{"width", image.cols},
              {"height", image.rows},
              {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
              {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

// A full-HD frame is calibrated on its 1280×720 copy; the reply's pixels are those of the copy.
TEST(CalibrateRoute, FullHdFrameIsCalibratedAtTheWorkingScale) {
  scene::SceneSetup spec = testing::calibration_spec({{1920, 1080}, 40.0, 200.0, scene::LightKind::ceiling, 3.0, 80, 77});
  const scene::Scene scene(spec);
  const cv::Mat frame = scene.render(0, 0);
  testing::CalibrationScene truth;
  truth.scale = 2.0 / 3.0;
  truth.camera = scene.camera(0, 0);
  truth.wire_axis_mm = spec.board.wire_height_mm - 0.5 * spec.board.wire_width_mm;
  // The click is in full-frame pixels, as the application sends it.
  const cv::Point2d click = scene.camera(0, 0).project(cv::Point2d(0.0, -130.0));

  ArwkEngine* engine = arwk_create();
  ASSERT_NE(engine, nullptr);
  for (const json& orientation : {json{{"up_deg", -90}}, json{{"click_px", {click.x, click.y}}}}) {
    json request{{"images", json::array({image_descriptor(frame)})}, {"command", "calibrate"}};
    request.update(orientation);
    const json reply = json::parse(arwk_call(engine, request.dump().c_str()));
    EXPECT_EQ(reply["working_scale"], 0.6666666666666666) << reply.dump();
    EXPECT_TRUE(reply["accepted"].get<bool>()) << reply.dump();
    EXPECT_TRUE(reply.contains("searchAudit"));
    EXPECT_LT(testing::mean_wire_error_px(matrix3_from_json(reply["board_to_image"]), truth), 1.0);
  }
  arwk_destroy(engine);
}

}  // namespace
}  // namespace arwk
