/*
 * Expresses an ellipse, given as an OpenCV rotated rectangle, as a symmetric 3×3 conic matrix and
 * cuts that conic with an image line. The intersection builds the conic first, then writes the
 * line as p0 + t·d, which turns the problem into a quadratic in t. Its two roots are carried back
 * to pixels on the line.
 */
#include "calibration/ellipse_geometry.h"

#include <cmath>

namespace arwk {

// Both sides of the rectangle must be non-zero, because the squared half-axes are divisors.
Matrix3 ellipse_conic(const cv::RotatedRect& ellipse) {
  const double theta = ellipse.angle * CV_PI / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double a = ellipse.size.width / 2.0, b = ellipse.size.height / 2.0;
  const double ia = 1.0 / (a * a), ib = 1.0 / (b * b);
  // M = R · diag(1/a², 1/b²) · Rᵀ
  const double m00 = c * c * ia + s * s * ib;
  const double m01 = c * s * ia - s * c * ib;
  const double m11 = s * s * ia + c * c * ib;
  const double cx = ellipse.center.x, cy = ellipse.center.y;
  const double mc0 = m00 * cx + m01 * cy, mc1 = m01 * cx + m11 * cy;
  Matrix3 q{};
  q[0][0] = m00;
  q[0][1] = m01;
  q[1][0] = m01;
  q[1][1] = m11;
  q[0][2] = -mc0;
  q[1][2] = -mc1;
  q[2][0] = -mc0;
  q[2][1] = -mc1;
  // The −1 fixes the scale: pᵀ·Q·p is −1 at the centre, 0 on the curve and positive outside. For
  // an unrotated 80×40 ellipse at (100, 50) this entry is 6.25 + 6.25 − 1 = 11.5.
  q[2][2] = cx * mc0 + cy * mc1 - 1.0;
  return q;
}

std::optional<std::array<Point2d, 2>> intersect_line_ellipse(const ImageLine& line,
                                                             const cv::RotatedRect& ellipse) {
  const Matrix3 q = ellipse_conic(ellipse);
  const double a = line[0], b = line[1], c = line[2];
  const double norm2 = a * a + b * b;
  const double len = std::sqrt(norm2);
  const double d[3] = {-b / len, a / len, 0.0};
  // p0 is the point of the line nearest the origin. Its weight is 1 and that of d is 0, so p0 +
  // t·d stays a normalised homogeneous point for any t.
  const double p0[3] = {-c * a / norm2, -c * b / norm2, 1.0};
  auto form = [&q](const double* u, const double* v) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum += u[i] * q[static_cast<size_t>(i)][static_cast<size_t>(j)] * v[j];
    return sum;
  };
  const double A = form(d, d), B = 2.0 * form(d, p0), C = form(p0, p0);
  const double disc = B * B - 4.0 * A * C;
  // Past this test A is positive for an ellipse, so t1 < t2 and the first point returned is the
  // one earlier along d.
  if (disc <= 0.0 || std::abs(A) < 1e-12) return std::nullopt;
  const double root = std::sqrt(disc);
  const double t1 = (-B - root) / (2.0 * A), t2 = (-B + root) / (2.0 * A);
  return std::array<Point2d, 2>{Point2d{p0[0] + t1 * d[0], p0[1] + t1 * d[1]},
                                Point2d{p0[0] + t2 * d[0], p0[1] + t2 * d[1]}};
}

}  // namespace arwk
