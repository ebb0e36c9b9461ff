#pragma once
// 3 × 3 board-to-image matrices, row-major: a board point (x, y) in mm maps to the pixel
// ((h00 x + h01 y + h02) / w, (h10 x + h11 y + h12) / w), w = h20 x + h21 y + h22.
#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace arwk::core {

using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Point2 {
  double x = 0;
  double y = 0;
};

// An array whose first three elements are arrays of at least three numbers; further rows
// and elements are ignored; anything else gives none.
std::optional<Matrix3> matrix3_from_json(const nlohmann::json& value);

Matrix3 matrix3_mul(const Matrix3& a, const Matrix3& b);

Point2 project(const Matrix3& h, double x, double y);

// Mean image distance between the 20 outer wire ends of the double ring (170 mm) under a
// and under b, in pixels.
double ring_shift_px(const Matrix3& a, const Matrix3& b);

}  // namespace arwk::core
