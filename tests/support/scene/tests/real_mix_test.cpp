#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

double max_point_error(const cv::Matx33d& a, const cv::Matx33d& b) {
  double worst = 0.0;
  for (double r : {0.0, 100.0, 170.0})
    for (int k = 0; k < 8; ++k) {
      const cv::Point2d p = as::board_point(r, 45.0 * k);
      const cv::Vec3d u = a * cv::Vec3d(p.x, p.y, 1), v = b * cv::Vec3d(p.x, p.y, 1);
      worst = std::max(worst, std::hypot(u[0] / u[2] - v[0] / v[2], u[1] / u[2] - v[1] / v[2]));
    }
  return worst;
}

}  // namespace

// A bent wire moves the field boundary with it; the straight board and points away from the
// wire keep the nominal field.
TEST(SceneRealBoard, BentWiresScoreBySideOfTheRealWire) {
  as::BoardLayout board = as::real_board(3);
  board.wire_bend_mm = 1.0;
  int moved = 0;
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(as::wire_bend_at(board, k, board.ring_radii_mm[1]), 0.0);
    EXPECT_EQ(as::wire_bend_at(board, k, board.ring_radii_mm[5]), 0.0);
    for (double r = 20.0; r < 170.0; r += 5.0) {
      const double bend = as::wire_bend_at(board, k, r);
      ASSERT_LE(std::abs(bend), 1.0);
      const double a = 9.0 + 18.0 * k;
      // Half way between the straight line and the bent wire.
      const cv::Point2d between = as::board_point(r, a + 0.5 * bend / r * 180.0 / CV_PI);
      if (std::abs(bend) > 0.1) {
        moved += as::score_on_board(between, board).label != as::score_point(between).label;
      }
      const cv::Point2d far = as::board_point(r, a + 4.0 / r * 180.0 / CV_PI);
      EXPECT_EQ(as::score_on_board(far, board).label, as::score_point(far).label);
    }
  }
  EXPECT_GT(moved, 100);
  const as::BoardLayout straight;
  EXPECT_EQ(as::score_on_board(as::board_point(130.0, 9.05), straight).label, "S1");
}

// Camera poses taken back from a homography, and the webcams of the real mix.
TEST(SceneRealBoard, CamerasFromHomographiesAndRealWebcams) {
  for (const as::SceneCamera& cam : {as::webcam({1280, 720}, 700, 35, 180), as::webcam({1280, 960}, 500, 28, 120, 70),
                                     as::rolled(as::webcam({1920, 1080}, 900, 55, 250), 3.0)}) {
    const as::SceneCamera back = as::SceneCamera::from_homography(cam.homography(), cam.size);
    EXPECT_LT(max_point_error(back.homography(), cam.homography()), 0.01);
    EXPECT_NEAR(back.K(0, 0), cam.K(0, 0), 0.01 * cam.K(0, 0));
  }
  double lo = 1.0, hi = 0.0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const as::SceneCamera cam = as::real_webcam({1280, 720}, seed);
    const double span = as::double_ring_span(cam);
    lo = std::min(lo, span);
    hi = std::max(hi, span);
    EXPECT_GE(cam.off_normal_deg(), 19.0) << seed;
    EXPECT_LE(cam.off_normal_deg(), 61.0) << seed;
    EXPECT_LE(cam.radial[0], -0.05) << seed;
    EXPECT_GE(cam.radial[0], -0.2) << seed;
    // The double ring in view.
    for (int k = 0; k < 36; ++k) {
      const cv::Point2d p = cam.project(as::board_point(170.0, 10.0 * k));
      EXPECT_TRUE(p.x > -2 && p.y > -2 && p.x < cam.size.width + 2 && p.y < cam.size.height + 2) << seed << " " << p;
    }
  }
  EXPECT_LT(lo, 0.45);
  EXPECT_GT(hi, 0.88);
  EXPECT_GE(lo, 0.34);
  EXPECT_LE(hi, 1.01);
}

// Under strong barrel distortion the bull is drawn where board_pixel says, not where the
// pinhole homography puts it; undistort leads back to the homography.
TEST(SceneRealBoard, DistortedFramesFollowTheirTruthFunction) {
  as::SceneSetup s;
  // Aimed past the bull, so that the bull lies off the image centre, where the distortion
  // moves it most.
  const as::SceneCamera front = as::webcam({1280, 720}, 650, 30, 135, 70);
  s.cameras = {as::SceneCamera::look_at({1280, 720}, 70, front.centre_mm(), {-280, -120, 0}, {0, -1, 0})};
  s.cameras[0].radial = {-0.2, 0.0};
  const as::Scene scene(s);
  const cv::Mat frame = scene.render(0, 0);
  const cv::Point2d truth = scene.board_pixel(0, 0, {0, 0});
  const cv::Vec3d ideal = scene.homography(0, 0) * cv::Vec3d(0, 0, 1);
  const cv::Point2d pinhole(ideal[0] / ideal[2], ideal[1] / ideal[2]);
  ASSERT_GT(cv::norm(truth - pinhole), 5.0);
  // Centre of the red bull.
  cv::Mat hsv, red;
  cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
  cv::Mat a, b;
  cv::inRange(hsv, cv::Scalar(0, 120, 60), cv::Scalar(8, 255, 255), a);
  cv::inRange(hsv, cv::Scalar(172, 120, 60), cv::Scalar(180, 255, 255), b);
  red = a | b;
  cv::Mat near(red.size(), CV_8U, cv::Scalar(0));
  cv::circle(near, truth, 12, cv::Scalar(255), cv::FILLED);
  const cv::Moments m = cv::moments(red & near, true);
  ASSERT_GT(m.m00, 20);
  EXPECT_LT(cv::norm(cv::Point2d(m.m10 / m.m00, m.m01 / m.m00) - truth), 1.0);
  EXPECT_LT(cv::norm(scene.camera(0, 0).undistort(truth) - pinhole), 0.01);
  // The frame's corners are drawn, not smeared from the canvas edge.
  cv::Mat grey;
  cv::cvtColor(frame(cv::Rect(0, 0, 40, 40)), grey, cv::COLOR_BGR2GRAY);
  cv::Scalar mean, dev;
  cv::meanStdDev(grey, mean, dev);
  EXPECT_GT(mean[0], 20.0);
}

// Sets of one and three cameras in both mixes; the environment variable picks the mix.
TEST(SceneRealBoard, SetsOfBothMixesAndTheMixSwitch) {
  as::SetOptions o;
  o.throw_sequences = 2;
  o.bounce_sequences = 1;
  o.empty_sequences = 1;
  unsetenv("ARWK_SCENE_MIX");
  const auto real = as::make_sequence_set(o);
  ASSERT_EQ(real.size(), 4u);
  EXPECT_TRUE(real[0].board.real_grain);
  EXPECT_NE(real[0].cameras[0].radial[0], 0.0);
  o.mix = as::Mix::classic;
  const auto classic = as::make_sequence_set(o);
  EXPECT_FALSE(classic[0].board.real_grain);
  EXPECT_EQ(classic[0].cameras[0].radial[0], 0.0);
  setenv("ARWK_SCENE_MIX", "real", 1);
  EXPECT_TRUE(as::make_sequence_set(o)[0].board.real_grain);
  setenv("ARWK_SCENE_MIX", "nonsense", 1);
  EXPECT_THROW(as::make_sequence_set(o), std::invalid_argument);
  unsetenv("ARWK_SCENE_MIX");
  o.cameras = 3;
  o.mix = as::Mix::real;
  const auto rig = as::make_sequence_set(o);
  ASSERT_EQ(rig[0].cameras.size(), 3u);
  const as::Scene scene(rig[0]);
  for (const as::DartTruth& d : scene.truth().darts) {
    int seen = 0;
    for (int c = 0; c < 3; ++c) seen += scene.tip_visible(d.land_frame, c, d.dart);
    EXPECT_GE(seen, 2) << d.dart;
    EXPECT_EQ(d.field.label, as::score_point(d.tip_mm).label);
  }
  o.cameras = 2;
  EXPECT_THROW(as::make_sequence_set(o), std::invalid_argument);
}

namespace {

// The darts sequence, clean and small, with one change.
as::Scene darts_with(const std::function<void(as::SceneSetup&)>& change) {
  as::SceneSetup s = as::make_sequence("darts", {.cameras = 1, .size = {640, 360}, .seed = 4, .effects = false});
  change(s);
  return as::Scene(s);
}

double mean_grey(const cv::Mat& bgr, const cv::Rect& r) {
  cv::Mat g;
  cv::cvtColor(bgr(r), g, cv::COLOR_BGR2GRAY);
  return cv::mean(g)[0];
}

double shift_px(const as::Scene& s, int a, int b) {
  const cv::Point2d p = s.board_pixel(a, 0, {0, 0}), q = s.board_pixel(b, 0, {0, 0});
  return cv::norm(p - q);
}

}  // namespace

// Light, motion, darts and hands of the real mix, each on its own.
TEST(SceneRealBoard, LightMotionDartsAndHands) {
  const as::Scene plain = darts_with([](as::SceneSetup&) {});
  const as::Truth truth = plain.truth();
  const int hand_in = truth.darts[0].pull_frame - 1;  // the hand holds the first dart
  const cv::Rect wall(10, 10, 80, 60);

  // Auto exposure: brighter or darker by 5-15 % while the hand is in view, ramped over at
  // least three frames, and back after it has left.
  const as::Scene ae = darts_with([](as::SceneSetup& s) { s.effects.auto_exposure = true; });
  const double before = mean_grey(ae.render(70, 0), wall), during = mean_grey(ae.render(hand_in + 4, 0), wall);
  const double step = std::abs(during / before - 1.0);
  EXPECT_GE(step, 0.04);
  EXPECT_LE(step, 0.16);
  EXPECT_NEAR(mean_grey(ae.render(ae.frame_count() - 1, 0), wall), before, 1.0);
  const int enter = ae.setup().takeouts[0].start_frame;
  EXPECT_LT(std::abs(mean_grey(ae.render(enter + 1, 0), wall) / before - 1.0), 0.7 * step);

  // Impact shake: the truth moves with the frame on the landing, and is still again later.
  const as::Scene shake = darts_with([](as::SceneSetup& s) { s.effects.impact_shake_px = 2.0; });
  const int land = truth.darts[1].land_frame;
  EXPECT_GT(shift_px(shake, land, land - 1), 0.1);
  EXPECT_LT(shift_px(shake, land, land - 1), 2.01);
  EXPECT_LT(shift_px(shake, land + 8, land - 1), 1e-9);
  EXPECT_GT(cv::norm(shake.render(land, 0), plain.render(land, 0), cv::NORM_L1), 0.0);

  // Landing blur: the flight is smeared in the landing frame, the tip is where it was.
  const as::Scene quiver = darts_with([](as::SceneSetup& s) { s.effects.landing_blur = true; });
  const cv::Point2d tip = quiver.image_tip(land, 0, 1), rear = quiver.image_axis_point(land, 0, 1, 100.0);
  auto patch = [](cv::Point2d c) { return cv::Rect(static_cast<int>(c.x) - 6, static_cast<int>(c.y) - 6, 12, 12); };
  const cv::Mat a = quiver.render(land, 0), b = quiver.render(land + 1, 0);
  EXPECT_GT(cv::norm(a(patch(rear)), b(patch(rear)), cv::NORM_L1), 3.0 * cv::norm(a(patch(tip)), b(patch(tip)), cv::NORM_L1) + 50.0);

  // An arm from the side: its pixels lie on that side of the board.
  const as::Scene side = darts_with([](as::SceneSetup& s) { s.takeouts[0].from_deg = 90.0; });
  cv::Mat diff;
  cv::absdiff(side.render(hand_in, 0), side.render(hand_in - 1 - 20, 0), diff);
  cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
  const cv::Moments m = cv::moments(diff > 40, true);
  ASSERT_GT(m.m00, 500);
  EXPECT_GT(m.m10 / m.m00, side.board_pixel(hand_in, 0, {60, 0}).x);

  // Daylight from the right: the right of the board brighter than the left.
  const as::Scene day = darts_with([](as::SceneSetup& s) {
    s.light.kind = as::LightKind::daylight;
    s.light.position_mm = {1800, -400, -1200};
    s.light.size_mm = 900;
  });
  const cv::Mat d0 = day.render(0, 0);
  const cv::Point2d l = day.board_pixel(0, 0, {-200, 0}), r = day.board_pixel(0, 0, {200, 0});
  EXPECT_GT(mean_grey(d0, patch(r)), 1.1 * mean_grey(d0, patch(l)));

  // A shadow from each lamp of a ring light darkens the board beside the dart more.
  const as::Scene lamps = darts_with([](as::SceneSetup& s) { s.light.shadow_per_lamp = true; });
  EXPECT_LT(cv::sum(lamps.render(20, 0))[1], cv::sum(plain.render(20, 0))[1]);

  // Three designs, the steel point of its real grey.
  std::set<std::string> designs;
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    const as::DartStyle st = as::real_dart_style(seed);
    designs.insert(std::to_string(st.slim_flight) + std::to_string(st.flight_opacity < 1.0) +
                   std::to_string(static_cast<int>(st.barrel_bgr[0] * 4)));
    EXPECT_GE(st.point_bgr[0], 0.38);
    EXPECT_LE(st.point_bgr[0], 0.52);
  }
  EXPECT_GE(designs.size(), 3u);
}
