#pragma once

#include <array>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// (a, b, c) with a² + b² = 1; a·x + b·y + c is the signed distance from the line.
using Line3 = std::array<double, 3>;

// The axis record's line in its camera image, from "origin_px" and "direction_xy".
Line3 axis_image_line(const json& axis);

// The board points (mm) that the board-to-image homography maps onto the axis's image line.
Line3 board_line_from_axis(const json& axis, const Matrix3& board_to_image);

}  // namespace arwk
