/*
 * Applies and removes a one-coefficient radial distortion and combines it with board homographies.
 * Going to the image, a board point passes through the homography and then distort; coming back,
 * the lens is undone first and the inverse homography follows. Fitting a plain homography to a
 * lens and measuring the gap between the two use the same ring points.
 */
#include "calibration/radial_lens.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

namespace arwk {

namespace {

// Focal length over image width for a 65° wide view: 0.5 / tan(32.5°).
constexpr double kFocalPerWidth = 0.785;
constexpr int kUndistortSteps = 20;

// The six scoring rings at every 9°.
const std::vector<cv::Point2d>& scoring_ring_points() {
  // Built on first use and then shared: 6 radii × 40 angles give 240 points, evenly weighted per
  // ring.
  static const std::vector<cv::Point2d> points = [] {
    std::vector<cv::Point2d> p;
    for (const double r : {7.0, 17.0, 97.0, 107.0, 160.0, 170.0})
      for (int k = 0; k < 40; ++k) p.emplace_back(r * std::cos(k * 9.0 * CV_PI / 180.0), r * std::sin(k * 9.0 * CV_PI / 180.0));
    return p;
  }();
  return points;
}

}  // namespace

RadialLens RadialLens::for_image(cv::Size size, double k1) {
  RadialLens lens;
  lens.k1 = k1;
  lens.cx = 0.5 * size.width;
  lens.cy = 0.5 * size.height;
  // The floor of 1 keeps f from being zero for an empty image, since distort and undistort divide
  // by f².
  lens.f = std::max(1.0, kFocalPerWidth * size.width);
  return lens;
}

Point2d RadialLens::distort(const Point2d& p) const {
  if (k1 == 0.0) return p;
  const double dx = p.first - cx, dy = p.second - cy;
  // With k1 = 0.1 and f = 785, a pixel 392.5 px from the centre has r² = 0.25, so s = 1.025 and it
  // is seen at 402.3 px.
  const double s = 1.0 + k1 * (dx * dx + dy * dy) / (f * f);
  return {cx + dx * s, cy + dy * s};
}

Point2d RadialLens::undistort(const Point2d& p) const {
  if (k1 == 0.0) return p;
  const double ex = p.first - cx, ey = p.second - cy;
  double dx = ex, dy = ey;
  // Each step divides the seen offset by the scale at the current estimate. For the seen offset
  // 402.3 px with k1 = 0.1 and f = 785, the first step gives about 392.0 and later ones approach
  // 392.5.
  for (int i = 0; i < kUndistortSteps; ++i) {
    const double s = 1.0 + k1 * (dx * dx + dy * dy) / (f * f);
    // A strongly negative k1 can bring the scale near or below zero, where the division would
    // explode or flip the offset; the last estimate is kept instead.
    if (!(s > 0.1)) break;
    dx = ex / s;
    dy = ey / s;
  }
  return {cx + dx, cy + dy};
}

Point2d project_through_lens(const Matrix3& h, const RadialLens& lens, double x, double y) {
  return lens.distort(project_point(h, x, y));
}

Point2d board_point_through_lens(const Matrix3& h, const RadialLens& lens, const Point2d& px) {
  const Point2d u = lens.undistort(px);
  return project_point(invert_or_zero(h), u.first, u.second);
}

Matrix3 homography_nearest_lens(const Matrix3& h, const RadialLens& lens) {
  if (lens.k1 == 0.0) return h;
  std::vector<cv::Point2d> board, image;
  for (const cv::Point2d& b : scoring_ring_points()) {
    const Point2d q = project_through_lens(h, lens, b.x, b.y);
    board.push_back(b);
    image.emplace_back(q.first, q.second);
  }
  const cv::Mat fitted = cv::findHomography(board, image, 0);
  if (fitted.empty()) return h;
  Matrix3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[static_cast<size_t>(i)][static_cast<size_t>(j)] = fitted.at<double>(i, j) / fitted.at<double>(2, 2);
  return out;
}

double ring_gap_px(const Matrix3& h, const RadialLens& lens, const Matrix3& g) {
  double sum = 0.0;
  for (const cv::Point2d& b : scoring_ring_points()) {
    const Point2d p = project_through_lens(h, lens, b.x, b.y), q = project_point(g, b.x, b.y);
    sum += std::hypot(p.first - q.first, p.second - q.second);
  }
  return sum / static_cast<double>(scoring_ring_points().size());
}

}  // namespace arwk
