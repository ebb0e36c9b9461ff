/*
 * Reads 3x3 matrices from JSON, multiplies them, and maps points through them as homographies to
 * measure how far apart two of them place the same ring.
 */
#include "matrix3.h"

#include <cmath>
#include <numbers>

namespace arwk::core {

std::optional<Matrix3> matrix3_from_json(const nlohmann::json& value) {
  // Rows or columns beyond the third are accepted and ignored.
  if (!value.is_array() || value.size() < 3) return std::nullopt;
  Matrix3 m{};
  for (size_t r = 0; r < 3; ++r) {
    const auto& row = value[r];
    if (!row.is_array() || row.size() < 3) return std::nullopt;
    for (size_t c = 0; c < 3; ++c) {
      if (!row[c].is_number()) return std::nullopt;
      m[r][c] = row[c].get<double>();
    }
  }
  return m;
}

Matrix3 matrix3_mul(const Matrix3& a, const Matrix3& b) {
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return m;
}

Point2 project(const Matrix3& h, double x, double y) {
  // The homogeneous divisor; the caller must pass points for which it is not zero.
  const double w = h[2][0] * x + h[2][1] * y + h[2][2];
  return {(h[0][0] * x + h[0][1] * y + h[0][2]) / w, (h[1][0] * x + h[1][1] * y + h[1][2]) / w};
}

double ring_shift_px(const Matrix3& a, const Matrix3& b) {
  constexpr double kRingRadiusMm = 170.0;
  double sum = 0;
  for (int k = 0; k < 20; ++k) {
    // Twenty points 18 degrees apart, from -81 (k = 0) to 261 (k = 19), cover the circle without
    // repeating one.
    const double angle = (-81.0 + 18.0 * k) * std::numbers::pi / 180.0;
    const double x = kRingRadiusMm * std::cos(angle), y = kRingRadiusMm * std::sin(angle);
    const Point2 p = project(a, x, y), q = project(b, x, y);
    sum += std::hypot(p.x - q.x, p.y - q.y);
  }
  return sum / 20.0;
}

}  // namespace arwk::core
