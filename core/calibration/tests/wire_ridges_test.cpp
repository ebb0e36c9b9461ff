#include <gtest/gtest.h>

#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "calibration/wire_ridges.h"
#include "calibration_scenes.h"

namespace arwk {
namespace {

// A webcam 56° off the axis of a real board under a rim light sees the blade wires of the
// double's far half by their dark side faces: beside the dark number ring they show no ridge,
// and on the reduced copy lettering and the ring's edge give false ones. The inner treble and
// double wires hold the rings there, whatever radii the board gives them (the photographed
// board's stand near 96 and 159.6 mm). Without them the term lies 1.45 px off (6.2 px on the
// board of wider beds); held at their nominal radii, 1.15 px off on the photographs' radii.
TEST(WireRidges, InnerWiresHoldTheLensTermWhereTheDoubleWireIsMisread) {
  struct Case {
    std::uint64_t seed;
    scene::LightKind light;
    double treble_inner, double_inner;  // mm
  };
  const Case cases[] = {{533, scene::LightKind::ring, 97.0, 160.0},
                        {533, scene::LightKind::ring, 96.0, 159.6},
                        {533, scene::LightKind::ring, 98.5, 161.5},
                        {509, scene::LightKind::ring, 96.0, 159.6}};
  for (const Case& c : cases) {
    scene::SceneSetup spec;
    spec.seed = c.seed;
    spec.cameras = {scene::real_webcam({1920, 1080}, spec.seed)};
    spec.board = scene::real_board(spec.seed);
    spec.board.ring_radii_mm[2] = c.treble_inner;
    spec.board.ring_radii_mm[4] = c.double_inner;
    spec.effects = scene::real_effects(spec.seed);
    spec.light.kind = c.light;
    spec.light.shadow_per_lamp = true;
    const testing::CalibrationScene s = testing::render_for_calibration(spec, "rim light");
    cv::Mat gray;
    cv::cvtColor(s.image, gray, cv::COLOR_BGR2GRAY);
    nlohmann::json report;
    const Matrix3 h = refine_on_wire_ridges(gray, testing::shifted(s.truth, 1.5, -1.0), report);
    const LensFit fit = fit_radial_lens_on_wire_ridges(gray, h);
    const double error = testing::mean_wire_error_px(fit.h, fit.lens, s);
    std::printf("[ridges] seed %d, inner wires %.1f / %.1f mm: homography %.2f px (best %.2f), lens term k1 %.3f %.2f px\n",
                static_cast<int>(c.seed), c.treble_inner, c.double_inner, testing::mean_wire_error_px(h, s),
                testing::best_homography_error_px(s), fit.lens.k1, error);
    EXPECT_NE(fit.lens.k1, 0.0) << c.seed << " " << c.treble_inner;
    EXPECT_LT(error, 1.0) << c.seed << " " << c.treble_inner;
  }
}

}  // namespace
}  // namespace arwk
