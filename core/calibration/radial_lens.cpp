#include "calibration/radial_lens.h"

#include <algorithm>
#include <cmath>

namespace arwk {

namespace {

// Focal length over image width for a 65° wide view: 0.5 / tan(32.5°).
constexpr double kFocalPerWidth = 0.785;
constexpr int kUndistortSteps = 20;

}  // namespace

RadialLens RadialLens::for_image(cv::Size size, double k1) {
  RadialLens lens;
  lens.k1 = k1;
  lens.cx = 0.5 * size.width;
  lens.cy = 0.5 * size.height;
  lens.f = std::max(1.0, kFocalPerWidth * size.width);
  return lens;
}

Point2d RadialLens::distort(const Point2d& p) const {
  if (k1 == 0.0) return p;
  const double dx = p.first - cx, dy = p.second - cy;
  const double s = 1.0 + k1 * (dx * dx + dy * dy) / (f * f);
  return {cx + dx * s, cy + dy * s};
}

Point2d RadialLens::undistort(const Point2d& p) const {
  if (k1 == 0.0) return p;
  const double ex = p.first - cx, ey = p.second - cy;
  double dx = ex, dy = ey;
  for (int i = 0; i < kUndistortSteps; ++i) {
    const double s = 1.0 + k1 * (dx * dx + dy * dy) / (f * f);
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

}  // namespace arwk
