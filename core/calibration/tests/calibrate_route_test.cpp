/*
 * Runs the calibrate, arm and detect commands through the engine's C interface on a rendered
 * 1920×1080 scene. The dart is first scored with the true homography, which gives the reference
 * entry. The board is then calibrated from the empty frame, once by up direction and once by
 * click, and each reply is armed on that same frame to score the dart again. Commands travel as
 * JSON text, with images passed by address.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "brisk_core.h"
#include "calibration_scenes.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

// Only the address of the pixels is passed, so the matrix must outlive the call. The length counts
// pixels without row padding, which fits a continuous matrix: 1920 × 1080 × 3 bytes gives 6220800.
json image_descriptor(const cv::Mat& image) {
  return json{{"width", image.cols},
              {"height", image.rows},
              {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
              {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

json calibration_json(const cv::Matx33d& h) {
  json rows = json::array();
  for (int i = 0; i < 3; ++i) rows.push_back({h(i, 0), h(i, 1), h(i, 2)});
  return rows;
}

// A full-HD frame is calibrated on its 1280×720 copy, but the reply is in pixels of the frame
// that was given: armed with it on that frame, a dart scores where the true board puts it.
TEST(CalibrateRoute, FullHdFrameIsCalibratedAtTheWorkingScaleAndArmsOnTheFullFrame) {
  scene::SceneSetup spec = testing::calibration_spec({{1920, 1080}, 30.0, 160.0, scene::LightKind::ring, 2.0, 90, 5});
  scene::Dart dart;
  dart.tip_mm = {-28.0, -98.0};  // treble 5, about 12 mm from the wire to the 20
  // Frame 0 stays empty for calibrating and arming; frame 1 shows the dart.
  dart.land_frame = 1;
  spec.darts = {dart};
  spec.frame_count = 2;
  const scene::Scene scene(spec);
  const cv::Mat frame = scene.render(0, 0), with_dart = scene.render(1, 0);
  // Filled by hand with what wire_px reads. Scale keeps its default of 1.0, so errors are measured
  // in full-frame pixels.
  testing::CalibrationScene truth;
  truth.camera = scene.camera(0, 0);
  truth.wire_axis_mm = spec.board.wire_height_mm - 0.5 * spec.board.wire_width_mm;
  // The click is in full-frame pixels, as the application sends it.
  const cv::Point2d click = scene.camera(0, 0).project(cv::Point2d(0.0, -130.0));

  ArwkEngine* engine = arwk_create();
  ASSERT_NE(engine, nullptr);
  auto call = [&](json request, const cv::Mat& image) {
    request["images"] = json::array({image_descriptor(image)});
    return json::parse(arwk_call(engine, request.dump().c_str()));
  };
  // Arms on the empty frame before detecting, so each entry comes from the calibration just given.
  auto dart_entry = [&](json arm) {
    arm["command"] = "arm";
    const json armed = call(arm, frame);
    EXPECT_EQ(armed.value("status", ""), "READY") << armed.dump();
    const json r = call({{"command", "detect"}, {"time", 1.0}}, with_dart);
    EXPECT_EQ(r.value("status", ""), "DART_CANDIDATE") << r.dump();
    return r.value("entry", json::object());
  };
  // Where the engine puts the dart when armed on the true board face.
  const json reference = dart_entry({{"calibration", calibration_json(scene.homography(0, 0))}});
  ASSERT_EQ(reference["field"]["label"], "T5") << reference.dump();

  for (const json& orientation : {json{{"up_deg", -90}}, json{{"click_px", {click.x, click.y}}}}) {
    json request{{"command", "calibrate"}};
    request.update(orientation);
    const json reply = call(request, frame);
    // 720 / 1080, compared as an exact double.
    EXPECT_EQ(reply["working_scale"], 0.6666666666666666) << reply.dump();
    ASSERT_TRUE(reply["accepted"].get<bool>()) << reply.dump();
    EXPECT_TRUE(reply.contains("searchAudit"));
    EXPECT_TRUE(reply["frame_refinement"].value("refined", false)) << reply.dump();
    const Matrix3 h = matrix3_from_json(reply["board_to_image"]);
    EXPECT_LT(testing::mean_wire_error_px(h, truth), 1.0) << orientation.dump();
    EXPECT_LT(testing::mean_wire_error_px(matrix3_from_json(reply["lens"]["board_to_image"]), truth), 1.0);
    const Point2d bull = project_point(h, 0.0, 0.0);
    EXPECT_NEAR(reply["bull_px"][0].get<double>(), bull.first, 1e-6);
    EXPECT_NEAR(reply["bull_px"][1].get<double>(), bull.second, 1e-6);
    const json& centre = reply["ellipse"]["center"];
    // Under perspective the centre of a circle's image is not the image of its centre, hence the
    // loose bound of 15 % of the first axis.
    EXPECT_LT(std::hypot(centre[0].get<double>() - bull.first, centre[1].get<double>() - bull.second),
              0.15 * reply["ellipse"]["axes"][0].get<double>());

    // The calibration follows the wires, which stand above the face, so their height goes along
    // with the lens term. The reference homography already describes the face and needs neither.
    const json entry = dart_entry({{"calibration", reply["board_to_image"]},
                                   {"lens", reply["lens"]},
                                   {"wire_height_mm", truth.wire_axis_mm}});
    const json &p = entry["board_xy_nominal_mm"], &q = reference["board_xy_nominal_mm"];
    EXPECT_LT(std::hypot(p[0].get<double>() - q[0].get<double>(), p[1].get<double>() - q[1].get<double>()), 1.0) << entry.dump();
    EXPECT_EQ(entry["field"]["label"], "T5") << entry.dump();
    std::printf("[full-hd] %s: board %.2f px off in frame pixels, dart %.2f mm from where the true board scores it, %s\n",
                orientation.dump().c_str(), testing::mean_wire_error_px(h, truth),
                std::hypot(p[0].get<double>() - q[0].get<double>(), p[1].get<double>() - q[1].get<double>()),
                entry["field"]["label"].get<std::string>().c_str());
  }
  arwk_destroy(engine);
}

}  // namespace
}  // namespace arwk
