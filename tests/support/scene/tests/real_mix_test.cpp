#include <cmath>
#include <cstdlib>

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
