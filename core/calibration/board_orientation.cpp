/*
 * Angle and rotation helpers for working out which way round the board lies, in degrees outside
 * and radians inside.
 */
#include "calibration/board_orientation.h"

#include <cmath>
#include <cstdio>

#include "calibration/homography_fit.h"

namespace arwk {

namespace {
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kSectorDeg = 18.0;
}  // namespace

Point2d board_circle_point(double radius_mm, double angle_deg) {
  const double a = angle_deg * kDegToRad;
  return {radius_mm * std::cos(a), radius_mm * std::sin(a)};
}

Matrix3 rotate_by_sectors(const Matrix3& h, int k) {
  const double phi = kSectorDeg * k * kDegToRad;
  const double c = std::cos(phi), s = std::sin(phi);
  const Matrix3 r{{{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}}};
  // Must start at zero, since the products are added up in place.
  Matrix3 out{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t m = 0; m < 3; ++m) out[i][j] += h[i][m] * r[m][j];
  return out;
}

double click_angle_from_20_deg(const Matrix3& h, const Point2d& click) {
  const Point2d b = project_point(invert_or_zero(h), click.first, click.second);
  const double a = std::atan2(b.second, b.first) / kDegToRad;
  // Shifts straight up (-90°) to 0: a = -90 gives 180 - 180 = 0, a = 90 gives |0 - 180| = 180.
  return std::abs(std::fmod(std::fmod(a + 90.0 + 180.0, 360.0) + 360.0, 360.0) - 180.0);
}

double angle_diff_deg(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  // Goes the short way round: 350 and 10 differ by 340, which gives 20.
  return d > 180.0 ? 360.0 - d : d;
}

std::string format_double(double v) {
  // Large enough for the longest finite double, which has 309 digits before the point.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", v);
  return buffer;
}

}  // namespace arwk
