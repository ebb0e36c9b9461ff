#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>

#include "brisk_core.h"
#include "calibration/calibrate.h"
#include "calibration_scenes.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

struct ViewCase {
  cv::Size size;
  double off_normal_deg, side_deg;
  double height_share;  // of the frame height that the double ring spans
  double k1;            // radial lens distortion
  scene::LightKind light;
  std::uint64_t seed;
};

// Each set counts its errors in pixels of the frame given (the reply's) and of the copy of at most
// 720 rows that the calibration works on.

// Forty webcam views of a board with the real-strength grain: both frame sizes, 20–60° off the
// axis from every side, the double ring spanning 35–95 % of the frame height, ring and ceiling
// light, noise and JPEG; with lens distortion of k1 −0.05 … −0.2 when distorted.
std::vector<ViewCase> view_cases(bool distorted) {
  std::vector<ViewCase> cases;
  for (int i = 0; i < 40; ++i)
    cases.push_back({i % 2 ? cv::Size(1920, 1080) : cv::Size(1280, 720), 20.0 + (i * 7) % 41, 90.0 + (i * 37) % 180,
                     0.35 + 0.6 * ((i * 3) % 8) / 7.0, distorted ? -0.05 - 0.15 * ((i * 5) % 7) / 6.0 : 0.0,
                     i % 3 == 0 ? scene::LightKind::ceiling : scene::LightKind::ring, 100u + static_cast<unsigned>(i)});
  return cases;
}

testing::CalibrationScene render_view(const ViewCase& c, int index) {
  // Distance at which the double ring spans the share of the frame height, its height
  // foreshortened by the view from below or above.
  const double side = c.side_deg * M_PI / 180.0, off = c.off_normal_deg * M_PI / 180.0;
  const double seen = std::min(1.0, std::abs(std::sin(side)) + std::abs(std::cos(side)) * std::cos(off));
  const double frame_height_per_mm = 2.0 * std::tan(30.0 * M_PI / 180.0) * c.size.height / c.size.width;
  scene::SceneSetup spec;
  spec.name = "view";
  spec.seed = c.seed;
  scene::SceneCamera cam = scene::webcam(c.size, 340.0 * seen / (frame_height_per_mm * c.height_share), c.off_normal_deg, c.side_deg);
  cam.radial = {c.k1, 0.0};
  spec.cameras = {cam};
  spec.light.kind = c.light;
  spec.effects = scene::Effects::webcam();
  spec.effects.noise_sigma = 2.0 + index % 3;
  spec.effects.jpeg_quality = index % 2 ? 80 : 0;
  spec.board.sisal_strength = 1.0;
  char name[96];
  std::snprintf(name, sizeof name, "%dx%d_%gdeg_side%g_%.0f%%_k%.3f_%s", c.size.width, c.size.height, c.off_normal_deg,
                c.side_deg, 100.0 * c.height_share, c.k1, c.light == scene::LightKind::ring ? "ring" : "ceiling");
  return testing::render_for_calibration(spec, name);
}

// Forty views of the realistic mix: a real board (grain, bent and proud wires, wear, lettering,
// outer wire, often a surround ring, brick, wood or plaster walls with posters), a webcam of the
// real mix (20–60° off the axis from any side, the double ring spanning 35–100 % of the frame
// height, roll, lens distortion k1 −0.05 … −0.2), its effects, ring, ceiling and daylight, both
// frame sizes.
testing::CalibrationScene render_real_view(int index) {
  scene::SceneSetup spec;
  spec.seed = 500u + static_cast<unsigned>(index);
  const cv::Size size = index % 2 ? cv::Size(1920, 1080) : cv::Size(1280, 720);
  spec.cameras = {scene::real_webcam(size, spec.seed)};
  spec.board = scene::real_board(spec.seed);
  spec.effects = scene::real_effects(spec.seed);
  const scene::LightKind lights[] = {scene::LightKind::ring, scene::LightKind::ceiling, scene::LightKind::daylight};
  spec.light.kind = lights[index % 3];
  spec.light.shadow_per_lamp = spec.light.kind == scene::LightKind::ring;
  if (spec.light.kind == scene::LightKind::daylight) {
    spec.light.position_mm = {(index % 4 < 2 ? 1.0 : -1.0) * 1800.0, -400.0, -1200.0};
    spec.light.size_mm = 900.0;
  }
  const scene::SceneCamera& cam = spec.cameras[0];
  static const char* const kWalls[] = {"plain", "brick", "wood", "plaster"};
  static const char* const kLights[] = {"ring", "ceiling", "daylight"};
  char name[128];
  std::snprintf(name, sizeof name, "real%02d_%dx%d_%.0fdeg_%.0f%%_k%.3f_%s_%s%s", index, size.width, size.height,
                cam.off_normal_deg(), 100.0 * scene::double_ring_span(cam), cam.radial[0], kLights[index % 3],
                kWalls[static_cast<int>(spec.board.wall)], spec.board.catch_ring_radius_mm > 0.0 ? "_catch" : "");
  return testing::render_for_calibration(spec, name);
}

// Counts of one set in one kind of pixels.
struct Counts {
  int within_1px = 0, beyond_3px = 0;
  int reachable = 0, reachable_within_1px = 0;  // views where some homography lies within 0.5 px
  // The same through the reply's lens term.
  int lens_within_1px = 0, lens_beyond_3px = 0;

  void add(bool accepted, double error, double lens_error, double best) {
    within_1px += accepted && error <= 1.0;
    beyond_3px += accepted && error > 3.0;
    reachable += best <= 0.5;
    reachable_within_1px += best <= 0.5 && accepted && error <= 1.0;
    lens_within_1px += accepted && lens_error >= 0.0 && lens_error <= 1.0;
    lens_beyond_3px += accepted && lens_error > 3.0;
  }
};

struct SetFigures {
  int views = 0, accepted = 0, unnamed_refusals = 0, lens_used = 0;
  Counts frame;    // in pixels of the frame given, as the reply is
  Counts working;  // in pixels of the copy of at most 720 rows that the calibration works on
};

json image_descriptor(const cv::Mat& image) {
  return json{{"width", image.cols},
              {"height", image.rows},
              {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
              {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

void print_counts(const char* label, const char* pixels, const Counts& c) {
  std::printf("[views] %s in %s pixels: %d within 1 px, %d accepted beyond 3 px; %d of the %d views that a homography can "
              "follow within 0.5 px calibrated within 1 px; through the lens term %d within 1 px, %d accepted beyond 3 px\n",
              label, pixels, c.within_1px, c.beyond_3px, c.reachable_within_1px, c.reachable, c.lens_within_1px,
              c.lens_beyond_3px);
}

// Each view is calibrated as the application asks for it: the engine's command on the rendered
// frame, whose reply is in pixels of that frame.
SetFigures run_views(const char* label, const std::function<testing::CalibrationScene(int)>& render) {
  std::vector<testing::CalibrationScene> scenes(40);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < scenes.size(); i = next++) scenes[i] = render(static_cast<int>(i));
    });
  for (std::thread& t : workers) t.join();

  ArwkEngine* engine = arwk_create();
  SetFigures f;
  for (const testing::CalibrationScene& s : scenes) {
    const json request{{"images", json::array({image_descriptor(s.frame)})}, {"command", "calibrate"}, {"up_deg", -90.0}};
    const json reply = json::parse(arwk_call(engine, request.dump().c_str()));
    const testing::CalibrationScene at_frame = s.at_frame();
    const bool accepted = reply.value("accepted", false);
    double error = -1.0;
    if (reply.contains("board_to_image")) error = testing::mean_wire_error_px(matrix3_from_json(reply["board_to_image"]), at_frame);
    const double best = testing::best_homography_error_px(at_frame);
    double lens_error = -1.0, k1 = 0.0;
    if (reply.contains("lens")) {
      k1 = reply["lens"].value("k1", 0.0);
      lens_error = testing::mean_wire_error_px(matrix3_from_json(reply["lens"]["board_to_image"]),
                                               RadialLens::for_image(s.frame.size(), k1), at_frame);
    }
    const std::string reason = reply.value("rejection", reply.value("error", ""));
    ++f.views;
    f.accepted += accepted;
    f.unnamed_refusals += !accepted && reason.empty();
    f.lens_used += accepted && k1 != 0.0;
    // A homography's distances scale with the image: the working copy's are the frame's times its scale.
    f.frame.add(accepted, error, lens_error, best);
    f.working.add(accepted, error * s.scale, lens_error * s.scale, best * s.scale);
    const json report = reply.value("report", json::object());
    const json lens = reply.value("lens", json::object());
    std::printf("[views] %s accepted %d mean error %.2f px (working %.2f; best homography %.2f px; rms %.2f p95 %.2f "
                "inliers %.2f); lens k1 %.3f: %.2f px (working %.2f; ring rms %.2f, homography %.2f, fitted %.3f) %s %s\n",
                s.name.c_str(), accepted, error, error * s.scale, best, report.value("rms_px", -1.0),
                report.value("p95_px", -1.0), report.value("inlier_fraction", -1.0), k1, lens_error, lens_error * s.scale,
                lens.value("rms_px", -1.0), lens.value("homography_rms_px", -1.0), lens.value("fitted_k1", 0.0),
                reason.c_str(), reply.value("frame_refinement", json()).dump().c_str());
  }
  arwk_destroy(engine);
  std::printf("[views] %s: %d of %d accepted, term used on %d\n", label, f.accepted, f.views, f.lens_used);
  print_counts(label, "frame", f.frame);
  print_counts(label, "working", f.working);
  return f;
}

SetFigures run_views(bool distorted) {
  const std::vector<ViewCase> cases = view_cases(distorted);
  return run_views(distorted ? "distorted" : "pinhole", [&](int i) { return render_view(cases[static_cast<size_t>(i)], i); });
}

TEST(RenderedViews, RealGrainViewsCalibrateOnTheWires) {
  const SetFigures f = run_views(false);
  EXPECT_GE(f.working.within_1px, 38) << "95 % of 40 views within 1 px";
  EXPECT_EQ(f.working.beyond_3px, 0);
  EXPECT_EQ(f.unnamed_refusals, 0);
  EXPECT_GE(f.working.lens_within_1px, 38);
  EXPECT_EQ(f.working.lens_beyond_3px, 0);
  EXPECT_GE(f.frame.within_1px, 38) << "95 % of 40 views within 1 px of the frame";
  EXPECT_EQ(f.frame.beyond_3px, 0);
  EXPECT_EQ(f.frame.lens_beyond_3px, 0);
}

// A homography cannot follow strong barrel distortion on a board that fills the frame, and the
// wire ridges alone can settle it a few pixels off there; these figures hold what the
// calibration reaches, and through its lens term.
TEST(RenderedViews, DistortedViewsStayCloseOrAreRefused) {
  const SetFigures f = run_views(true);
  EXPECT_GE(f.accepted, 38);
  EXPECT_GE(f.working.within_1px, 35);
  EXPECT_EQ(f.working.beyond_3px, 0);
  EXPECT_EQ(f.unnamed_refusals, 0);
  EXPECT_GE(f.working.lens_within_1px, 38);
  EXPECT_EQ(f.working.lens_beyond_3px, 0);
  EXPECT_GE(f.frame.within_1px, 34);
  EXPECT_EQ(f.frame.beyond_3px, 0);
  EXPECT_GE(f.frame.lens_within_1px, 38);
  EXPECT_EQ(f.frame.lens_beyond_3px, 0);
}

// The realistic mix. Where strong lens distortion bends the rings of a board that fills the
// frame, no homography lies within 1 px; such views are accepted close or refused, never far off,
// and through the reply's lens term 95 % lie within 1 px.
TEST(RenderedViews, RealisticMixViewsCalibrateOnTheWires) {
  const SetFigures f = run_views("realistic", render_real_view);
  EXPECT_GE(f.accepted, 38);
  EXPECT_GE(f.working.within_1px, 35);
  EXPECT_EQ(f.working.reachable_within_1px, f.working.reachable);
  EXPECT_EQ(f.working.beyond_3px, 0);
  EXPECT_EQ(f.unnamed_refusals, 0);
  EXPECT_GE(f.working.lens_within_1px, 38) << "95 % of 40 views within 1 px through the lens term";
  EXPECT_EQ(f.working.lens_beyond_3px, 0);
  // In pixels of the frame given, 1 px of the copy is 1.5 px of a full-HD frame.
  EXPECT_GE(f.frame.within_1px, 30);
  EXPECT_EQ(f.frame.beyond_3px, 0);
  EXPECT_GE(f.frame.lens_within_1px, 38) << "95 % of 40 views within 1 px of the frame through the lens term";
  EXPECT_EQ(f.frame.lens_beyond_3px, 0);
}

}  // namespace
}  // namespace arwk

