#include "observation/board_features.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace arwk {
namespace {

Matrix3 matrix_of(const cv::Matx33d& h) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = h(i, j);
  return m;
}

struct Rendered {
  cv::Mat first, bumped;
  Matrix3 h;
};

// A webcam at 1280 × 720 under ceiling light with noise; from frame 1 on the camera is
// knocked by 6 × 3 px.
const Rendered& rendered() {
  static const Rendered r = [] {
    scene::SceneSetup setup;
    setup.cameras = {scene::webcam({1280, 720}, 700.0, 30.0, 200.0)};
    setup.light.kind = scene::LightKind::ceiling;
    setup.effects.noise_sigma = 2.0;
    setup.effects.bumps = {{1, 0, {6.0, 3.0}, 0.2}};
    setup.frame_count = 2;
    scene::Scene s(setup);
    return Rendered{to_gray(s.render(0, 0)), to_gray(s.render(1, 0)), matrix_of(s.homography(0, 0))};
  }();
  return r;
}

TEST(BoardFeatures, ReferenceOnTheBoardAtReducedSize) {
  const Rendered& r = rendered();
  const BoardFeatures f(r.first, r.h);
  EXPECT_EQ(f.gray.size(), cv::Size(320, 180));
  EXPECT_DOUBLE_EQ(f.scale, 4.0);
  EXPECT_GE(f.corners.size(), 60u);
  EXPECT_LE(f.corners.size(), 200u);
  // Every corner lies inside the 165-mm circle (checked in source pixels).
  std::vector<cv::Point2f> circle;
  for (auto [x, y] : circle_points(165.0, 180)) {
    const Point2d p = project_point(r.h, x, y);
    circle.emplace_back(static_cast<float>(p.first), static_cast<float>(p.second));
  }
  for (const cv::Point2f& c : f.corners)
    EXPECT_GE(cv::pointPolygonTest(circle, c * 4.0f, true), -6.0) << c;
  // Without a homography corners come from the whole frame.
  EXPECT_GE(BoardFeatures(r.first).corners.size(), f.corners.size());
  // 641 × 360 keeps the aspect with the height rounded to even: 179.7… gives 180.
  cv::Mat odd(360, 641, CV_8UC1, cv::Scalar(0));
  EXPECT_EQ(BoardFeatures(odd).gray.size(), cv::Size(320, 180));
}

TEST(BoardFeatures, TallNarrowFrameReducedByItsHeight) {
  // Scaled to a width of 320 these became references of up to 320 × 2.6 million pixels
  // (seconds and gigabytes for a few kilobytes of image); the height now bounds them.
  const Rendered& r = rendered();
  struct Case {
    cv::Size frame, reference;
  };
  for (const Case& c : {Case{{3, 259}, {15, 1280}}, Case{{1, 8192}, {1, 1280}}, Case{{360, 1280}, {320, 1138}},
                        Case{{320, 1280}, {320, 1280}}}) {
    cv::Mat frame;
    cv::resize(r.first, frame, c.frame, 0, 0, cv::INTER_AREA);
    const BoardFeatures f(frame, r.h);
    EXPECT_EQ(f.gray.size(), c.reference) << c.frame;
    EXPECT_NEAR(f.scale * f.gray.rows, frame.rows, f.scale) << c.frame;
    EXPECT_LE(f.corners.size(), 200u);
  }
}

TEST(BoardFeatures, HomographyFarOutsideTheImage) {
  // Projected points beyond any int once went into the polygon as they were.
  const Rendered& r = rendered();
  // Every point lands on the top row, far to the left or right: a mask no wider than that row.
  const Matrix3 huge{{{1e20, 64.0, -9.9e307}, {-4e18, -4e18, -4e18}, {-4e18, -4e18, -4e18}}};
  for (const cv::Point2f& c : BoardFeatures(r.first, huge).corners) EXPECT_LE(c.y, 1.0f) << c;
}

TEST(BoardFeatures, FixedMovedAndUntrackable) {
  const Rendered& r = rendered();
  const BoardFeatures f(r.first, r.h);
  const json self = track_board_features(f, r.first);
  EXPECT_EQ(self["ok"], true);
  EXPECT_EQ(self["reason"], "FIXED_CAMERA_FEATURE_CHECK");
  EXPECT_LE(self["tracked"].get<size_t>(), f.corners.size());
  EXPECT_GE(self["tracked"].get<size_t>(), 30u);
  EXPECT_LT(self["median_shift_px"].get<double>(), 0.01);

  const json moved = track_board_features(f, r.bumped);
  EXPECT_EQ(moved["ok"], false);
  EXPECT_EQ(moved["reason"], "FIXED_CAMERA_FEATURE_CHECK");
  // Shifts are in source pixels: about the 6.7-px knock, not a quarter of it.
  EXPECT_NEAR(moved["median_shift_px"].get<double>(), 6.7, 1.5);

  const cv::Mat blank(720, 1280, CV_8UC1, cv::Scalar(128));
  EXPECT_EQ(track_board_features(f, blank),
            (json{{"ok", false}, {"reason", "BOARD_TRACKING_FAILED"}}));
  EXPECT_EQ(track_board_features(BoardFeatures(blank, r.h), r.first),
            (json{{"ok", false}, {"reason", "INSUFFICIENT_BOARD_FEATURES"}}));
  EXPECT_EQ(track_board_features(BoardFeatures(), r.first)["reason"], "INSUFFICIENT_BOARD_FEATURES");
}

// Pure sub-pixel translations of the reference frame, measured in source pixels.
TEST(BoardFeatures, ShiftedCopiesOfTheReference) {
  const Rendered& r = rendered();
  const BoardFeatures f(r.first, r.h);
  struct Case {
    double shift_px;
    bool ok;
  };
  for (const Case& c : {Case{0.5, true}, Case{1.0, true}, Case{2.0, false}, Case{4.0, false}}) {
    cv::Mat shifted;
    const cv::Matx23d move(1, 0, c.shift_px * 0.8, 0, 1, c.shift_px * 0.6);
    cv::warpAffine(r.first, shifted, move, r.first.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const json got = track_board_features(f, shifted);
    EXPECT_EQ(got["reason"], "FIXED_CAMERA_FEATURE_CHECK") << c.shift_px;
    EXPECT_EQ(got["ok"], c.ok) << c.shift_px << " " << got;
    EXPECT_GE(got["tracked"].get<size_t>(), 30u);
    EXPECT_NEAR(got["median_shift_px"].get<double>(), c.shift_px, 0.1 + 0.05 * c.shift_px) << got;
    EXPECT_GE(got["p80_shift_px"].get<double>(), got["median_shift_px"].get<double>());
  }
  const cv::Mat uniform(720, 1280, CV_8UC1, cv::Scalar(200));
  EXPECT_EQ(track_board_features(f, uniform), (json{{"ok", false}, {"reason", "BOARD_TRACKING_FAILED"}}));
}

// 19 reference corners refuse at once, 20 go on to tracking. Of the reference's corners 30 %
// (at least 20) must still be tracked: a hand over half the board leaves enough, one over
// nearly all of it does not.
TEST(BoardFeatures, CornerCountLimits) {
  const Rendered& r = rendered();
  const BoardFeatures full(r.first, r.h);
  ASSERT_GE(full.corners.size(), 60u);
  auto first = [&](size_t n) {
    BoardFeatures f = full;
    f.corners.resize(n);
    return track_board_features(f, r.first);
  };
  EXPECT_EQ(first(19)["reason"], "INSUFFICIENT_BOARD_FEATURES");
  const json twenty = first(20);
  EXPECT_EQ(twenty["reason"], "FIXED_CAMERA_FEATURE_CHECK");
  EXPECT_EQ(twenty["tracked"], 20u);

  // Covered from the left: the share of corners left in view decides.
  for (const double covered : {0.5, 0.85}) {
    std::vector<float> xs;
    for (const cv::Point2f& c : full.corners) xs.push_back(c.x * 4.0f);
    std::sort(xs.begin(), xs.end());
    const int edge = static_cast<int>(xs[static_cast<size_t>(covered * (xs.size() - 1))]) + 8;
    cv::Mat hand = r.first.clone();
    hand(cv::Rect(0, 0, edge, hand.rows)).setTo(90);
    const json got = track_board_features(full, hand);
    SCOPED_TRACE(covered);
    if (covered < 0.7) {
      EXPECT_EQ(got["ok"], true) << got;
      EXPECT_LT(got["tracked"].get<size_t>(), full.corners.size());
    } else {
      EXPECT_EQ(got, (json{{"ok", false}, {"reason", "BOARD_TRACKING_FAILED"}}));
    }
  }
}

TEST(BoardFeatures, DegenerateHomographyThrows) {
  const Rendered& r = rendered();
  const Matrix3 bad{{{{1, 0, 0}}, {{0, 1, 0}}, {{-1.0 / 165.0, 0, 1}}}};
  try {
    BoardFeatures f(r.first, bad);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Projection at infinity");
  }
}

}  // namespace
}  // namespace arwk
