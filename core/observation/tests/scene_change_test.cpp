// Change masks, pixel change sets and view geometry on rendered board frames.

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "observation/change_mask.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"
#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

cv::Mat gray(const cv::Mat& bgr) { return arwk::to_gray(bgr); }

// The "darts" sequence with webcam effects, and the same darts rendered clean for the truth.
struct DartsScene {
  as::Scene real;
  as::Scene clean;
  as::Truth truth;

  DartsScene()
      : real(as::make_sequence("darts", {.cameras = 1, .size = {1280, 720}, .seed = 7})),
        clean(as::make_sequence("darts",
                                {.cameras = 1, .size = {1280, 720}, .seed = 7, .effects = false})),
        truth(real.truth()) {}

  // A settled frame with exactly the first n darts on the board (before any take-out).
  int frame_with_darts(size_t n) const {
    if (n == 0) return truth.darts[0].land_frame - 2;
    if (n < truth.darts.size()) return truth.darts[n].land_frame - 2;
    return truth.darts.back().land_frame + 8;
  }
  // Gray frame of the webcam; each frame is rendered once.
  const cv::Mat& frame(int f) const { return cached(real, real_frames, f); }
  // Pixels where the clean frames differ: what the darts cover between the two frames.
  cv::Mat truth_change(int frame_a, int frame_b, int min_diff) const {
    cv::Mat d;
    cv::absdiff(cached(clean, clean_frames, frame_a), cached(clean, clean_frames, frame_b), d);
    return d > min_diff;
  }

 private:
  static const cv::Mat& cached(const as::Scene& scene, std::map<int, cv::Mat>& frames, int f) {
    auto it = frames.find(f);
    if (it == frames.end()) it = frames.emplace(f, gray(scene.render(f, 0))).first;
    return it->second;
  }
  mutable std::map<int, cv::Mat> real_frames;
  mutable std::map<int, cv::Mat> clean_frames;
};

const DartsScene& darts_scene() {
  static const DartsScene scene;
  return scene;
}

int count(const cv::Mat& m) { return cv::countNonZero(m); }

double share_inside(const cv::Mat& mask, const cv::Mat& region) {
  const int total = count(mask);
  if (total == 0) return 0.0;
  cv::Mat inside;
  cv::bitwise_and(mask, region, inside);
  return static_cast<double>(count(inside)) / total;
}

cv::Mat grown(const cv::Mat& mask, int px) {
  return arwk::dilate_mask(mask, 2 * px + 1, true);
}

double distance_to_mask(const cv::Mat& mask, cv::Point2d p) {
  std::vector<cv::Point> points;
  cv::findNonZero(mask, points);
  double best = 1e9;
  for (const auto& q : points) best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
  return best;
}

TEST(SceneChangeMask, StillBoardUnderCameraNoiseIsNoChange) {
  // The usual webcam, and one whose sensor noise often exceeds the threshold pixel by pixel.
  for (const double noise : {0.0, 6.0}) {
    as::SceneSetup setup = as::make_sequence("empty", {.cameras = 1, .size = {960, 540}, .seed = 3});
    if (noise > 0) setup.effects.noise_sigma = noise;
    const as::Scene empty(setup);
    const cv::Mat reference = gray(empty.render(0, 0));
    for (const int frame : {1, 29}) {
      const cv::Mat after = gray(empty.render(frame, 0));
      const cv::Mat mask = arwk::change_mask(reference, after);
      EXPECT_EQ(count(mask), 0) << "noise " << noise << " frame " << frame;
      if (noise > 0) {
        cv::Mat d;
        cv::absdiff(reference, after, d);
        EXPECT_GT(count(d > 16), 1000);  // the filter, not the frames, keeps the mask empty
      }
    }
  }
}

TEST(SceneChangeMask, LandedDartsAreMarkedWhereTheyAre) {
  const DartsScene& s = darts_scene();
  for (size_t n = 1; n <= s.truth.darts.size(); ++n) {
    const int before = s.frame_with_darts(n - 1);
    const int after = s.frame_with_darts(n);
    const cv::Mat mask = arwk::change_mask(s.frame(before), s.frame(after));
    const cv::Mat truth = s.truth_change(before, after, 8);
    const cv::Mat strong = s.truth_change(before, after, 40);
    SCOPED_TRACE("dart " + std::to_string(n - 1));
    EXPECT_GT(count(mask), 300);
    // Nothing is marked away from the dart, and most of its strong change is marked.
    EXPECT_GT(share_inside(mask, grown(truth, 3)), 0.98);
    EXPECT_GT(share_inside(strong, grown(mask, 1)), 0.7);
    const cv::Point2d tip = s.real.image_tip(after, 0, static_cast<int>(n - 1));
    // The steel point is thinner than the median's reach, so the mask may stop short of it.
    EXPECT_LT(distance_to_mask(mask, tip), 10.0) << tip;
  }
}

TEST(SceneMasks, NewDartIsAddedAndEarlierDartsStay) {
  const DartsScene& s = darts_scene();
  const cv::Mat empty = s.frame(s.frame_with_darts(0));
  const int one = s.frame_with_darts(1);
  const int two = s.frame_with_darts(2);
  const cv::Mat first = arwk::change_mask(empty, s.frame(one));
  const cv::Mat second = arwk::change_mask(empty, s.frame(two));
  const arwk::Masks m(first, second, 3);
  EXPECT_GT(m.summary["retained_fraction"].get<double>(), 0.95) << m.summary.dump();
  EXPECT_GT(m.summary["new_pixels"].get<int>(), 300);
  // The new pixels are the second dart's, the stationary ones the first dart's.
  EXPECT_GT(share_inside(m.added, grown(s.truth_change(one, two, 8), 3)), 0.97);
  EXPECT_GT(share_inside(m.stationary, grown(s.truth_change(s.frame_with_darts(0), one, 8), 3)),
            0.97);
  const cv::Point2d tip = s.real.image_tip(two, 0, 1);
  EXPECT_LT(distance_to_mask(m.added, tip), 10.0);
}

TEST(SceneMasks, TakeoutRemovesTheDarts) {
  const DartsScene& s = darts_scene();
  const int last = s.real.frame_count() - 1;
  ASSERT_TRUE(s.real.darts_on_board(last).empty());
  const cv::Mat empty = s.frame(s.frame_with_darts(0));
  const cv::Mat full = arwk::change_mask(empty, s.frame(s.frame_with_darts(3)));
  const cv::Mat cleared = arwk::change_mask(empty, s.frame(last));
  const arwk::Masks m(full, cleared, 3);
  EXPECT_GT(m.summary["previous_pixels"].get<int>(), 900);
  EXPECT_GT(m.summary["removed_fraction"].get<double>(), 0.95) << m.summary.dump();
  EXPECT_LT(m.summary["new_pixels"].get<int>(), 50);
}

TEST(SceneChangeMask, ResolutionOrFormatChangeIsRefused) {
  const as::Scene wide(as::make_sequence("empty", {.cameras = 1, .size = {640, 360}, .seed = 7}));
  const as::Scene small(as::make_sequence("empty", {.cameras = 1, .size = {320, 180}, .seed = 7}));
  const cv::Mat frame = wide.render(0, 0);
  const cv::Mat other = small.render(0, 0);
  for (const auto& [a, b] : {std::pair{gray(frame), gray(other)}, std::pair{gray(frame), frame},
                             std::pair{frame, frame}}) {
    try {
      arwk::change_mask(a, b);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Camera resolution changed");
    }
  }
}

TEST(SceneViewGeometry, ScaleAndNormalOfAWebcamView) {
  const as::SceneCamera cam = as::webcam({1280, 720}, 700.0, 35.0, 200.0);
  const arwk::Matrix3 h = arwk::from_matx(cam.homography());

  // The board's height in the image, from the camera itself.
  double lo = 1e30, hi = -1e30;
  for (int i = 0; i < 720; ++i) {
    const cv::Point2d p = cam.project(as::board_point(170.0, i * 0.5));
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
  }
  const double height = arwk::board_image_height_px(h);
  EXPECT_NEAR(height, hi - lo, 0.5);
  const arwk::DetectionScale scale(height);
  EXPECT_EQ(scale.scaled_px(400), static_cast<int>(height));

  // The normal's vanishing point, from the known camera and guessed from H alone.
  const cv::Vec3d towards_camera = cam.K * (cam.R * cv::Vec3d(0, 0, -1));
  const arwk::json calibration = {
      {"ok", true},
      {"K", {cam.K(0, 0), 0.0, cam.K(0, 2), 0.0, cam.K(1, 1), cam.K(1, 2), 0.0, 0.0, 1.0}}};
  const auto known = arwk::board_normal_vanishing_point(h, calibration);
  const auto guessed = arwk::estimate_camera_from_homography(h, cam.size);
  for (const auto& vp : {known, guessed}) {
    ASSERT_NE(vp[2], 0.0);
    EXPECT_GT(vp[2] * towards_camera[2], 0.0);
    EXPECT_NEAR(vp[0] / vp[2], towards_camera[0] / towards_camera[2], 3.0);
    EXPECT_NEAR(vp[1] / vp[2], towards_camera[1] / towards_camera[2], 3.0);
  }

  // A dart standing straight out of the board points from its rear to its tip along
  // the direction the vanishing point gives.
  for (const cv::Point2d tip_mm : {cv::Point2d(0, -102), cv::Point2d(120, 40), cv::Point2d(-60, 150)}) {
    const cv::Point2d tip = cam.project(cv::Vec3d(tip_mm.x, tip_mm.y, 0));
    const cv::Point2d rear = cam.project(cv::Vec3d(tip_mm.x, tip_mm.y, -60));
    const cv::Point2d want = (tip - rear) / cv::norm(tip - rear);
    for (const auto& vp : {known, guessed}) {
      const auto d = arwk::direction_from_vanishing_point(vp, {tip.x, tip.y});
      EXPECT_GT(d.first * want.x + d.second * want.y, 0.999) << tip_mm;
    }
  }
}

}  // namespace
