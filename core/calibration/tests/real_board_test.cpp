#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "brisk_core.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

const std::filesystem::path kRealBoardDir = std::filesystem::path(ARWK_SOURCE_DIR) / ".." / "shared" / "realboard";

json image_descriptor(const cv::Mat& image) {
  return json{{"width", image.cols},
              {"height", image.rows},
              {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
              {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

struct RingError {
  double mean = 0.0, max = 0.0;
};

// Distances between the two homographies' images of the 17, 107 and 170 mm rings at 40 angles.
RingError ring_error_px(const Matrix3& h, const Matrix3& truth) {
  RingError e;
  int n = 0;
  for (const double r : {17.0, 107.0, 170.0})
    for (int k = 0; k < 40; ++k) {
      const double a = k * 9.0 * M_PI / 180.0;
      const Point2d u = project_point(h, r * std::cos(a), r * std::sin(a));
      const Point2d v = project_point(truth, r * std::cos(a), r * std::sin(a));
      const double d = std::hypot(u.first - v.first, u.second - v.second);
      e.mean += d;
      e.max = std::max(e.max, d);
      ++n;
    }
  e.mean /= n;
  return e;
}

// The eight photographs of a real board, calibrated as the application asks for it (the engine's
// command with the image's up direction, at its working scale), against the hand-checked wire
// crossings of the truth file.
TEST(RealBoard, EveryPhotographCalibratesOnItsWires) {
  const std::filesystem::path truth_file = kRealBoardDir / "truth.json";
  if (!std::filesystem::exists(truth_file))
    GTEST_SKIP() << "real board photographs not found in " << kRealBoardDir.string() << " (shared/realboard beside the repository)";
  std::ifstream in(truth_file);
  const json truth = json::parse(in);
  ASSERT_EQ(truth.at("photos").size(), 8u);

  ArwkEngine* engine = arwk_create();
  ASSERT_NE(engine, nullptr);
  for (const json& photo : truth.at("photos")) {
    const std::string file = photo.at("file").get<std::string>();
    const cv::Mat image = cv::imread((kRealBoardDir / file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << file;
    const Matrix3 wires = matrix3_from_json(photo.at("board_to_image"));

    const json request{{"images", json::array({image_descriptor(image)})}, {"command", "calibrate"}, {"up_deg", -90.0}};
    const auto start = std::chrono::steady_clock::now();
    const json reply = json::parse(arwk_call(engine, request.dump().c_str()));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    const bool accepted = reply.value("accepted", false);
    EXPECT_TRUE(accepted) << file << " " << reply.value("rejection", reply.value("error", ""));
    ASSERT_TRUE(reply.contains("board_to_image")) << file << " " << reply.dump();
    // The engine works on a reduced copy; the reply, like the truth, is in pixels of the file.
    EXPECT_EQ(reply.value("working_scale", 1.0), 0.75) << file;
    // and, found there, it goes onto the wires of the file's own pixels.
    EXPECT_TRUE(reply.value("frame_refinement", json::object()).value("refined", false)) << file << " " << reply.dump();
    const Matrix3 h = matrix3_from_json(reply["board_to_image"]);
    const RingError e = ring_error_px(h, wires);
    const json lens = reply.value("lens", json::object());
    std::printf("[realboard] %s accepted %d mean %.2f px max %.2f px (file pixels) %.0f ms; lens k1 %.3f (fitted %.3f; ring rms %.2f px, "
                "homography alone %.2f px)\n",
                file.c_str(), accepted, e.mean, e.max, ms, lens.value("k1", 0.0), lens.value("fitted_k1", 0.0), lens.value("rms_px", -1.0),
                lens.value("homography_rms_px", -1.0));
    EXPECT_LE(e.mean, 1.5) << file;
    // The photographs show no lens term beyond what the board's own ring radii fit.
    EXPECT_EQ(lens.value("k1", -1.0), 0.0) << file;
    // The 20 is on top: its centre 135 mm out lands where the truth puts it.
    const Point2d a = project_point(h, 0.0, -135.0), b = project_point(wires, 0.0, -135.0);
    EXPECT_LT(std::hypot(a.first - b.first, a.second - b.second), 3.0) << file;
  }
  arwk_destroy(engine);
}

}  // namespace
}  // namespace arwk
