#pragma once

#include <array>
#include <optional>

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// Image line a·x + b·y + c = 0 with (a, b) a unit vector.
using ImageLine = std::array<double, 3>;

// 3×3 conic Q of the ellipse: homogeneous points p on it satisfy pᵀ·Q·p = 0.
Matrix3 ellipse_conic(const cv::RotatedRect& ellipse);

// The two crossings of the line with the ellipse (in the order of the line parameter);
// none when the line misses or touches it.
std::optional<std::array<Point2d, 2>> intersect_line_ellipse(const ImageLine& line,
                                                             const cv::RotatedRect& ellipse);

}  // namespace arwk
