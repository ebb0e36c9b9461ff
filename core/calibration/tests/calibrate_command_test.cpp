#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <functional>
#include <thread>

#include "calibration/calibrate.h"
#include "calibration_scenes.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;
using testing::CalibrationScene;
using testing::SceneCase;
using scene::LightKind;

// Twenty webcam views: both frame sizes, 20–60° off the board normal, from below and the
// sides, ring and ceiling light, sensor noise and JPEG.
std::vector<SceneCase> accuracy_cases() {
  std::vector<SceneCase> cases;
  const double angles[] = {20.0, 30.0, 40.0, 50.0, 60.0};
  const double sides[] = {180.0, 150.0, 215.0, 120.0, 240.0};
  std::uint64_t seed = 11;
  for (const cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080)})
    for (const LightKind light : {LightKind::ring, LightKind::ceiling})
      for (int i = 0; i < 5; ++i)
        cases.push_back({size, angles[i], sides[(i + (light == LightKind::ceiling ? 2 : 0)) % 5], light,
                         2.0 + i % 3, i % 2 == 0 ? 80 : 0, seed++});
  return cases;
}

std::string case_name(const SceneCase& c) {
  char text[96];
  std::snprintf(text, sizeof text, "%dx%d_%gdeg_side%g_%s", c.size.width, c.size.height, c.off_normal_deg, c.side_deg,
                c.light == LightKind::ring ? "ring" : "ceiling");
  return text;
}

// Rendered four at a time: the renderer is thread-safe and the set is the slow part.
std::vector<CalibrationScene> accuracy_scenes() {
  const std::vector<SceneCase> cases = accuracy_cases();
  std::vector<CalibrationScene> out(cases.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < cases.size(); i = next++)
        out[i] = testing::render_for_calibration(testing::calibration_spec(cases[i]), case_name(cases[i]));
    });
  for (std::thread& t : workers) t.join();
  return out;
}

// One 1280×720 view of the set, for the tests of single replies.
CalibrationScene one_view(size_t index) {
  const SceneCase c = accuracy_cases().at(index);
  return testing::render_for_calibration(testing::calibration_spec(c), case_name(c));
}

Point2d truth_px(const CalibrationScene& s, double x, double y) { return project_point(s.truth, x, y); }

// Sector 20 is where the scene shows it: the 20's centre at 135 mm within 3 px (or within_px, a
// fraction of the 20's width of 42 mm there).
bool twenty_on_top(const CalibrationScene& s, const Matrix3& h, double within_px = 3.0) {
  const Point2d a = project_point(h, 0.0, -135.0), b = s.wire_px({0.0, -135.0});
  return std::hypot(a.first - b.first, a.second - b.second) < within_px;
}

struct Outcome {
  int accepted = 0, within_1px = 0;
  std::vector<double> errors;
};

Outcome run_set(const std::vector<CalibrationScene>& scenes, const std::function<json(const CalibrationScene&)>& request_of,
               const char* label) {
  Outcome out;
  for (const CalibrationScene& s : scenes) {
    const json reply = calibrate_board(s.image, request_of(s));
    const bool accepted = reply.value("accepted", false);
    double error = -1.0;
    if (reply.contains("board_to_image")) {
      const Matrix3 h = matrix3_from_json(reply["board_to_image"]);
      error = testing::mean_wire_error_px(h, s);
      if (accepted) {
        EXPECT_TRUE(twenty_on_top(s, h)) << label << " " << s.name;
      }
    }
    out.errors.push_back(error);
    out.accepted += accepted;
    out.within_1px += accepted && error >= 0.0 && error <= 1.0;
    std::printf("[calibration] %-6s %-32s accepted %d mean error %.3f px %s\n", label, s.name.c_str(), accepted, error,
                reply.value("rejection", reply.value("error", "")).c_str());
  }
  return out;
}

// Image up, a click on the 20 and a prior calibration each calibrate the rendered views to
// within 1 px of the truth, with the 20 on top whenever the reply is accepted.
TEST(CalibrateCommand, CalibratesRenderedViewsWithinOnePixel) {
  const std::vector<CalibrationScene> scenes = accuracy_scenes();
  const Outcome up = run_set(scenes, [](const CalibrationScene&) { return json{{"up_deg", -90.0}}; }, "up");
  EXPECT_GE(up.within_1px, 19);

  const Outcome click = run_set(
      scenes,
      [](const CalibrationScene& s) {
        // A tap in the single 20, a little off its centre line.
        const Point2d c = truth_px(s, 8.0, -130.0);
        return json{{"click_px", {c.first, c.second}}};
      },
      "click");
  EXPECT_GE(click.within_1px, 19);

  const Outcome prior = run_set(
      scenes,
      [](const CalibrationScene& s) {
        // An older calibration of the same camera, a few pixels off; it wins over "up_deg".
        Matrix3 p = s.truth;
        for (size_t j = 0; j < 3; ++j) {
          p[0][j] += 3.0 * p[2][j];
          p[1][j] -= 2.0 * p[2][j];
        }
        return json{{"prior", matrix3_to_json(p)}, {"up_deg", 90.0}};
      },
      "prior");
  EXPECT_GE(prior.within_1px, 19);
}

// The request of the session's "calibrate_up" on sequence scenes as they are rendered for the
// engines, first frame at 1280×720. On the classic mix every view is accepted within 1 px. On the
// realistic mix every view is accepted with the 20 on top and none beyond 3 px; at most five lie
// beyond 1 px, where strong lens distortion on a board filling the frame (no homography within
// 1 px) or a view 60° off the axis leave them.
void calibrate_sequences(const std::vector<scene::SceneSetup>& setups, bool realistic) {
  int within_1px = 0;
  for (const scene::SceneSetup& setup : setups) {
    ASSERT_EQ(setup.cameras.at(0).size, cv::Size(1280, 720));
    const CalibrationScene s = testing::render_for_calibration(setup, setup.name);
    const json reply = calibrate_board(s.image, {{"command", "calibrate"}, {"up_deg", -90.0}});
    ASSERT_TRUE(reply.value("accepted", false)) << s.name << " " << reply.dump();
    const Matrix3 h = matrix3_from_json(reply["board_to_image"]);
    const double error = testing::mean_wire_error_px(h, s);
    std::printf("[sequences] %-10s mean error %.2f px (best homography %.2f px) %s\n", s.name.c_str(), error,
                testing::best_homography_error_px(s), reply["report"].value("initial_source", "").c_str());
    within_1px += error <= 1.0;
    EXPECT_LT(error, realistic ? 3.0 : 1.0) << s.name;
    EXPECT_TRUE(twenty_on_top(s, h, realistic ? 8.0 : 3.0)) << s.name;
  }
  if (realistic) {
    EXPECT_GE(within_1px, static_cast<int>(setups.size()) - 5);
  }
}

// The classic set and the darts sequence (the realistic figures when ARWK_SCENE_MIX=real
// turns the set realistic).
TEST(CalibrateCommand, CalibratesDefaultGrainSequencesWithinOnePixel) {
  const scene::SetOptions classic{.mix = scene::Mix::classic};
  std::vector<scene::SceneSetup> setups = scene::make_sequence_set(classic);
  setups.push_back(scene::make_sequence("darts"));
  calibrate_sequences(setups, scene::set_mix(classic) == scene::Mix::real);
}

// The default set of the realistic mix: red brick and wood walls, posters, lettering, proud and
// bent wires, surround rings, daylight, roll and lens distortion.
TEST(CalibrateCommand, CalibratesRealisticMixSequences) {
  const scene::SetOptions options;
  calibrate_sequences(scene::make_sequence_set(options), scene::set_mix(options) == scene::Mix::real);
}

TEST(CalibrateCommand, ReplyCarriesTheDocumentedKeys) {
  const CalibrationScene s = one_view(0);
  const json reply = calibrate_board(s.image, {{"up_deg", -90}});
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"accepted", "board_to_image", "bull_px", "ellipse", "initial",
                                            "initial_board_to_image", "lens", "method", "orientation_source",
                                            "points_px", "report"}));
  // The lens term of an undistorted view: none, and its homography is board_to_image.
  std::vector<std::string> lens_keys;
  for (const auto& [key, value] : reply["lens"].items()) lens_keys.push_back(key);
  EXPECT_EQ(lens_keys, (std::vector<std::string>{"board_to_image", "fitted_k1", "homography_rms_px", "k1", "rms_px"}));
  EXPECT_EQ(reply["lens"]["k1"], 0.0);
  EXPECT_EQ(reply["lens"]["board_to_image"], reply["board_to_image"]);
  EXPECT_EQ(reply["method"], "COLOUR_ELLIPSE + PERIODIC_WIRES + RING_EDGE_HOMOGRAPHY_REFINEMENT");
  EXPECT_EQ(reply["orientation_source"], "IMAGE_UP");
  const json& report = reply["report"];
  for (const char* key : {"iteration", "matches", "inliers", "inlier_fraction", "rms_px", "p95_px", "octants",
                          "initial_source", "initial_candidates", "up_error_deg", "up_sector_half_width_deg",
                          "orientation_uncertain"})
    EXPECT_TRUE(report.contains(key)) << key;
  EXPECT_EQ(report["iteration"], 3);
  EXPECT_FALSE(report["orientation_uncertain"].get<bool>());
  EXPECT_TRUE(report["initial_candidates"].contains(report["initial_source"].get<std::string>()));
  // The 20/1 wire end on the double's outer edge, and the bull.
  const Point2d wire = truth_px(s, 170.0 * std::cos(-81.0 * M_PI / 180.0), 170.0 * std::sin(-81.0 * M_PI / 180.0));
  EXPECT_NEAR(reply["points_px"][0][0].get<double>(), wire.first, 1.5);
  EXPECT_NEAR(reply["points_px"][0][1].get<double>(), wire.second, 1.5);
  const Point2d bull = truth_px(s, 0.0, 0.0);
  EXPECT_NEAR(reply["bull_px"][0].get<double>(), bull.first, 1.5);
  EXPECT_NEAR(reply["bull_px"][1].get<double>(), bull.second, 1.5);
  EXPECT_EQ(reply["ellipse"]["center"].size(), 2u);
}

TEST(CalibrateCommand, OrientationRequestsAndTheirErrors) {
  const CalibrationScene s = one_view(2);
  const Point2d twenty = truth_px(s, 0.0, -130.0);
  const Point2d outside = truth_px(s, 0.0, -215.0);
  struct Case {
    json request;
    std::string error;  // empty: accepted
    const char* source;
  };
  const std::vector<Case> cases = {
      {json::object(), "ORIENTATION_UNKNOWN: tap on sector 20 or a prior calibration required", ""},
      {{{"up_deg", "-90"}}, "ORIENTATION_UNKNOWN: tap on sector 20 or a prior calibration required", ""},
      {{{"click_px", {outside.first, outside.second}}}, "CLICK_OUTSIDE_BOARD", ""},
      // A click with three entries is ignored and the up direction decides.
      {{{"click_px", {twenty.first, twenty.second, 1.0}}, {"up_deg", -90}}, "", "IMAGE_UP"},
      {{{"click_px", {twenty.first, twenty.second}}, {"up_deg", 90}}, "", "USER_CLICK_ON_20"},
  };
  for (const Case& c : cases) {
    const json reply = calibrate_board(s.image, c.request);
    if (c.error.empty()) {
      EXPECT_TRUE(reply["accepted"].get<bool>()) << reply.dump();
      EXPECT_EQ(reply["orientation_source"], c.source);
      EXPECT_TRUE(twenty_on_top(s, matrix3_from_json(reply["board_to_image"]))) << c.request.dump();
    } else {
      EXPECT_EQ(reply, (json{{"accepted", false}, {"error", c.error}})) << c.request.dump();
    }
  }
}

TEST(CalibrateCommand, ImagesWithoutABoardHaveNoColouredBeds) {
  cv::Mat noise(720, 1280, CV_8UC3);
  cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat gray_noise;
  cv::cvtColor(noise, gray_noise, cv::COLOR_BGR2GRAY);
  cv::cvtColor(gray_noise, gray_noise, cv::COLOR_GRAY2BGR);
  for (const cv::Mat& image : {cv::Mat(720, 1280, CV_8UC3, cv::Scalar(140, 150, 160)), gray_noise}) {
    const json reply = calibrate_board(image, {{"up_deg", -90}});
    EXPECT_EQ(reply, (json{{"accepted", false}, {"error", "RING_ELLIPSE: NO_COLOURED_BEDS; ILLUMINATED_BEDS: NO_COLOURED_BEDS"}}));
  }
}

TEST(CalibrateCommand, RenderedFailuresGiveTheirRejections) {
  struct Case {
    double off_normal_deg, side_deg, defocus_px;
    const char* failure;
  };
  const Case cases[] = {
      // Seen so flat that the axes differ by more than four times.
      {80.0, 180.0, 0.0, "RING_ELLIPSE: IMPLAUSIBLE_ELLIPSE"},
      {79.0, 90.0, 0.0, "RING_ELLIPSE: IMPLAUSIBLE_ELLIPSE"},
      {30.0, 180.0, 10.0, "RING_ELLIPSE_120: TOO_FEW_WIRE_LINES"},  // out of focus: no wire edges
  };
  std::uint64_t seed = 5;
  for (const Case& c : cases) {
    SceneCase sc{{1280, 720}, c.off_normal_deg, 180.0, LightKind::ring, 2.0, 0, seed++};
    scene::SceneSetup spec = testing::calibration_spec(sc);
    spec.cameras = {scene::webcam(sc.size, 700.0, c.off_normal_deg, c.side_deg)};
    spec.effects.defocus_sigma_px = c.defocus_px;
    const CalibrationScene s = testing::render_for_calibration(spec, c.failure);
    const json reply = calibrate_board(s.image, {{"up_deg", -90}});
    EXPECT_EQ(reply.size(), 2u) << reply.dump();
    EXPECT_FALSE(reply.value("accepted", true));
    EXPECT_NE(reply.value("error", "").find(c.failure), std::string::npos) << reply.dump();
  }
}

TEST(CalibrateCommand, BoardWithRingsOffTheDefaultStillCalibrates) {
  const scene::RingRadiiMm variants[] = {{8.0, 18.0, 98.0, 108.0, 161.0, 171.0}, {6.0, 16.0, 95.5, 105.5, 158.0, 168.0}};
  std::uint64_t seed = 40;
  for (const scene::RingRadiiMm& radii : variants) {
    SceneCase c{{1280, 720}, 35.0, 200.0, LightKind::ring, 3.0, 80, seed++};
    scene::SceneSetup spec = testing::calibration_spec(c);
    spec.board.ring_radii_mm = radii;
    const CalibrationScene s = testing::render_for_calibration(spec, "rings");
    const json reply = calibrate_board(s.image, {{"up_deg", -90}});
    EXPECT_TRUE(reply.value("accepted", false)) << reply.dump();
    if (reply.contains("board_to_image")) {
      EXPECT_TRUE(twenty_on_top(s, matrix3_from_json(reply["board_to_image"])));
    }
  }
}

TEST(CalibrateCommand, LandmarksOffTheRingRejectTheCalibration) {
  const CalibrationScene s = one_view(3);
  auto landmarks_at = [&s](double radius_mm, int count) {
    json list = json::array();
    for (int k = 0; k < count; ++k) {
      const Point2d p = truth_px(s, radius_mm * std::cos((-81.0 + 36.0 * k) * M_PI / 180.0),
                                 radius_mm * std::sin((-81.0 + 36.0 * k) * M_PI / 180.0));
      list.push_back({p.first, p.second});
    }
    list.push_back("not a point");  // skipped
    return list;
  };

  // Six crossings on the ring: a landmark seed joins, and the calibration stands.
  const json on = calibrate_board(s.image, {{"up_deg", -90}, {"landmarks", landmarks_at(170.0, 6)}});
  EXPECT_TRUE(on["accepted"].get<bool>()) << on.dump();
  EXPECT_EQ(on["report"]["landmarks"]["count"], 6);
  EXPECT_LT(on["report"]["landmarks"]["median_mm"].get<double>(), 1.0);
  EXPECT_TRUE(on["report"]["initial_candidates"].contains("ML_LANDMARK_ELLIPSE_120") ||
              on["report"].value("initial_errors", json::array()).dump().find("ML_LANDMARK_ELLIPSE_120") != std::string::npos);

  // Four crossings 20 mm inside the ring: no landmark seed, but the off-ring test applies.
  const json off = calibrate_board(s.image, {{"up_deg", -90}, {"landmarks", landmarks_at(150.0, 4)}});
  EXPECT_FALSE(off["accepted"].get<bool>());
  const std::string rejection = off.value("rejection", "");
  const std::string prefix = "ML_LANDMARKS_OFF_THE_RING: Ringkreuzungen des Modells liegen im Median ";
  ASSERT_EQ(rejection.rfind(prefix, 0), 0u) << rejection;
  EXPECT_NEAR(std::stod(rejection.substr(prefix.size())), 20.0, 1.0) << rejection;
  EXPECT_NE(rejection.find(" mm neben dem 170-mm-Ring (Grenze 4 mm)"), std::string::npos) << rejection;
  EXPECT_EQ(off["report"]["initial_candidates"].dump().find("ML_LANDMARK"), std::string::npos);
}

TEST(CalibrateCommand, MarkerMethodRefinesAGoodInitialHomography) {
  const CalibrationScene s = one_view(1);
  Matrix3 initial = s.truth;
  for (size_t j = 0; j < 3; ++j) initial[0][j] += 2.0 * initial[2][j];  // 2 px to the right
  const json reply = calibrate_board(s.image, {{"initial", matrix3_to_json(initial)}, {"up_deg", 90}});
  EXPECT_TRUE(reply["accepted"].get<bool>()) << reply.dump();
  EXPECT_TRUE(reply["refined"].get<bool>());
  EXPECT_EQ(reply["method"], "ML_MARKERS + RING_EDGE_HOMOGRAPHY_REFINEMENT");
  EXPECT_EQ(reply["orientation_source"], "ML_MARKER_CLASSES");
  EXPECT_FALSE(reply.contains("rejection"));
  EXPECT_EQ(reply["report"]["initial_source"], "ML_MARKERS");
  EXPECT_NEAR(reply["report"]["refinement_shift_px"].get<double>(), 2.0, 1.0);
  EXPECT_LT(testing::mean_wire_error_px(matrix3_from_json(reply["board_to_image"]), s), 1.0);
}

TEST(CalibrateCommand, MarkerMethodDoesNotAcceptAnUnrefinedHomography) {
  const CalibrationScene s = one_view(1);
  // Maps the board far outside the image: the refinement finds no edges.
  const Matrix3 initial{{{1.0, 0.0, 5000.0}, {0.0, 1.0, 5000.0}, {0.0, 0.0, 1.0}}};
  const json reply = calibrate_board(s.image, {{"initial", matrix3_to_json(initial)}});
  EXPECT_FALSE(reply["accepted"].get<bool>());
  EXPECT_FALSE(reply["refined"].get<bool>());
  EXPECT_EQ(reply["rejection"], "TOO_FEW_EDGE_MATCHES");
  EXPECT_EQ(reply["board_to_image"], matrix3_to_json(initial));
  EXPECT_EQ(reply["report"]["refinement_error"], "TOO_FEW_EDGE_MATCHES");
  EXPECT_EQ(reply["report"]["refinement_shift_px"], 0.0);

  // An "initial" that is not an array selects the colour method.
  const json colour = calibrate_board(s.image, {{"initial", {{"h", 1}}}, {"up_deg", -90}});
  EXPECT_EQ(colour["method"], "COLOUR_ELLIPSE + PERIODIC_WIRES + RING_EDGE_HOMOGRAPHY_REFINEMENT");
}

}  // namespace
}  // namespace arwk
