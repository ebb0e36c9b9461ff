/*
 * Checks board orientation, ellipse and line crossings, and homography fitting against values that
 * can be worked out by hand. A frontal homography with 2 px per mm and no perspective is shared by
 * several tests, so an expected pixel is the bull plus twice the board offset. Failure cases are
 * pinned as well: singular matrices, tangent lines, mirrored boards and coincident points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/board_orientation.h"
#include "calibration/ellipse_geometry.h"
#include "calibration/homography_fit.h"

namespace arwk {
namespace {

// 2 px per mm, bull at (640, 360).
const Matrix3 kFrontal{{{2.0, 0.0, 640.0}, {0.0, 2.0, 360.0}, {0.0, 0.0, 1.0}}};

TEST(BoardOrientation, RotateBySectorsTurnsTheLabelling) {
  // After one sector's turn, the board's sector-20 centre lands where sector 1's centre was.
  const Matrix3 turned = rotate_by_sectors(kFrontal, 1);
  // Angles here run from +x with y down, so −90° is the top, and one 18° sector clockwise is −72°.
  const Point2d p = board_circle_point(100.0, -90.0);
  const Point2d got = project_point(turned, p.first, p.second);
  const Point2d want = board_circle_point(100.0, -72.0);
  // The expected pixel is written out from the scale and bull of kFrontal, so it does not depend
  // on project_point.
  EXPECT_NEAR(got.first, 640.0 + 2.0 * want.first, 1e-9);
  EXPECT_NEAR(got.second, 360.0 + 2.0 * want.second, 1e-9);
}

TEST(BoardOrientation, ClickAngleFromSector20) {
  EXPECT_NEAR(click_angle_from_20_deg(kFrontal, {640.0, 100.0}), 0.0, 1e-9);  // straight above the bull
  EXPECT_NEAR(click_angle_from_20_deg(kFrontal, {900.0, 360.0}), 90.0, 1e-9);
  EXPECT_NEAR(click_angle_from_20_deg(kFrontal, {640.0, 600.0}), 180.0, 1e-9);
  // Left of the bull gives 90° just as the right side does: the angle is unsigned and cannot tell
  // the two sides apart.
  EXPECT_NEAR(click_angle_from_20_deg(kFrontal, {380.0, 360.0}), 90.0, 1e-9);
}

TEST(BoardOrientation, AngleDiffAndFormat) {
  // The plain difference is 340°, but the short way across ±180° is 20°. In the next case 720° is
  // two full turns and must vanish.
  EXPECT_DOUBLE_EQ(angle_diff_deg(-170.0, 170.0), 20.0);
  EXPECT_DOUBLE_EQ(angle_diff_deg(10.0, 730.0), 0.0);
  EXPECT_DOUBLE_EQ(angle_diff_deg(0.0, 180.0), 180.0);
  EXPECT_EQ(format_double(1.5), "1.500000");
  EXPECT_EQ(format_double(0.4), "0.400000");
}

TEST(BoardOrientation, SingularHomographyInvertsToZero) {
  // The second row is twice the first, so the determinant is 0. The zero matrix returned for it
  // then makes project_point throw instead of yielding a point.
  const Matrix3 singular{{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.0, 0.0, 1.0}}};
  EXPECT_THROW(project_point(invert_or_zero(singular), 1.0, 1.0), std::runtime_error);
  const Matrix3 inverse = invert_or_zero(kFrontal);
  // By hand: (840 − 640) / 2 = 100 and (160 − 360) / 2 = −100.
  const Point2d b = project_point(inverse, 840.0, 160.0);
  EXPECT_NEAR(b.first, 100.0, 1e-9);
  EXPECT_NEAR(b.second, -100.0, 1e-9);
}

TEST(EllipseGeometry, LineCrossingsAndMisses) {
  const cv::RotatedRect ellipse(cv::Point2f(100.0f, 50.0f), cv::Size2f(80.0f, 40.0f), 0.0f);
  // The horizontal line y = 50 crosses at x = 60 and 140.
  const auto hits = intersect_line_ellipse({0.0, 1.0, -50.0}, ellipse);
  ASSERT_TRUE(hits.has_value());
  // Taking min and max keeps the check independent of the order in which the crossings are
  // returned.
  EXPECT_NEAR(std::min((*hits)[0].first, (*hits)[1].first), 60.0, 1e-6);
  EXPECT_NEAR(std::max((*hits)[0].first, (*hits)[1].first), 140.0, 1e-6);
  // The half-height is 20, so y = 70 meets the ellipse only at (100, 70), where the discriminant
  // vanishes; y = 90 lies well beyond it.
  EXPECT_FALSE(intersect_line_ellipse({0.0, 1.0, -70.0}, ellipse).has_value());  // tangent
  EXPECT_FALSE(intersect_line_ellipse({0.0, 1.0, -90.0}, ellipse).has_value());  // misses

  // A turned ellipse: crossings lie on the conic.
  const cv::RotatedRect turned(cv::Point2f(300.0f, 200.0f), cv::Size2f(200.0f, 90.0f), 30.0f);
  const Matrix3 q = ellipse_conic(turned);
  // The line is built to pass through (310, 190), a point near the centre and inside the ellipse,
  // so two crossings must exist.
  const auto cuts = intersect_line_ellipse({std::cos(0.3), std::sin(0.3), -(std::cos(0.3) * 310 + std::sin(0.3) * 190)}, turned);
  ASSERT_TRUE(cuts.has_value());
  for (const Point2d& p : *cuts) {
    const double v[3] = {p.first, p.second, 1.0};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum += v[i] * q[static_cast<size_t>(i)][static_cast<size_t>(j)] * v[j];
    // The conic form is zero exactly on the curve, which checks the rotated case without working
    // out the crossings by hand.
    EXPECT_NEAR(sum, 0.0, 1e-9);
  }
}

TEST(HomographyFit, HandednessAndDegenerateInput) {
  EXPECT_TRUE(keeps_board_handedness(kFrontal));
  // Only the x scale changes sign, which reverses the turn from the board's x axis to its y axis.
  const Matrix3 mirrored{{{-2.0, 0.0, 640.0}, {0.0, 2.0, 360.0}, {0.0, 0.0, 1.0}}};
  EXPECT_FALSE(keeps_board_handedness(mirrored));
  // Six copies of one point cannot determine a homography, so the fit has to end in its error
  // code, not in a matrix.
  const std::vector<cv::Point2f> same(6, cv::Point2f(1.0f, 1.0f));
  try {
    fit_homography(same, same, 0, 3.0);
    FAIL() << "expected a failure";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "DEGENERATE_INITIAL_HOMOGRAPHY");
  }
}

}  // namespace
}  // namespace arwk
