#include <gtest/gtest.h>

#include <cmath>

#include "calibration/radial_lens.h"

namespace arwk {
namespace {

TEST(RadialLens, UndistortInvertsDistortAndHoldsAtAnyImageScale) {
  struct Case {
    double k1;
    Point2d p;
  };
  const Case cases[] = {{-0.2, {10.0, 15.0}}, {-0.2, {1270.0, 700.0}}, {-0.05, {640.0, 20.0}}, {0.15, {100.0, 650.0}}};
  for (const Case& c : cases) {
    const RadialLens lens = RadialLens::for_image({1280, 720}, c.k1);
    const Point2d seen = lens.distort(c.p);
    const Point2d back = lens.undistort(seen);
    EXPECT_NEAR(back.first, c.p.first, 1e-6) << c.k1;
    EXPECT_NEAR(back.second, c.p.second, 1e-6) << c.k1;
    // Barrel distortion pulls the corners in, pincushion pushes them out.
    const double r0 = std::hypot(c.p.first - 640.0, c.p.second - 360.0), r1 = std::hypot(seen.first - 640.0, seen.second - 360.0);
    EXPECT_EQ(r1 < r0, c.k1 < 0.0);
    // The same k1 on the image at 1.5 times the size maps the scaled point to the scaled point.
    const Point2d large = RadialLens::for_image({1920, 1080}, c.k1).distort({1.5 * c.p.first, 1.5 * c.p.second});
    EXPECT_NEAR(large.first, 1.5 * seen.first, 1e-9);
    EXPECT_NEAR(large.second, 1.5 * seen.second, 1e-9);
  }
  const RadialLens none = RadialLens::for_image({1280, 720});
  EXPECT_EQ(none.distort({3.25, 7.5}), Point2d(3.25, 7.5));
  EXPECT_EQ(none.undistort({3.25, 7.5}), Point2d(3.25, 7.5));
}

TEST(RadialLens, BoardPointOfAPixelSeenThroughTheLens) {
  const Matrix3 h{{{{2.0, 0.1, 640.0}}, {{-0.05, 1.6, 360.0}}, {{0.0002, 0.0001, 1.0}}}};
  const RadialLens lens = RadialLens::for_image({1280, 720}, -0.18);
  for (const Point2d& b : {Point2d(0.0, 0.0), Point2d(170.0, 0.0), Point2d(-120.0, -150.0)}) {
    const Point2d px = project_through_lens(h, lens, b.first, b.second);
    const Point2d back = board_point_through_lens(h, lens, px);
    EXPECT_NEAR(back.first, b.first, 1e-6);
    EXPECT_NEAR(back.second, b.second, 1e-6);
  }
}

// A board that fills the frame through a strong barrel lens: the nearest homography follows
// the bent rings more closely than the ideal image's homography, and cannot reach them all.
TEST(RadialLens, HomographyNearestTheLensFollowsTheBentRings) {
  const Matrix3 h{{{{2.0, 0.1, 640.0}}, {{-0.05, 1.9, 360.0}}, {{0.0002, 0.0001, 1.0}}}};
  const RadialLens lens = RadialLens::for_image({1280, 720}, -0.2), none;
  const Matrix3 nearest = homography_nearest_lens(h, lens);
  const double bending = ring_gap_px(h, lens, nearest);
  EXPECT_GT(bending, 0.3);
  EXPECT_LT(bending, 0.5 * ring_gap_px(h, lens, h));
  EXPECT_EQ(ring_gap_px(h, none, h), 0.0);
  EXPECT_EQ(homography_nearest_lens(h, none), h);
  // A homography shifted by 2 px lies 2 px off the rings.
  Matrix3 shifted = h;
  for (size_t j = 0; j < 3; ++j) shifted[0][j] += 2.0 * h[2][j];
  EXPECT_NEAR(ring_gap_px(h, none, shifted), 2.0, 1e-9);
}

}  // namespace
}  // namespace arwk
