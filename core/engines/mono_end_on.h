#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// Seen less than 25 degrees off the board's axis a dart is short in the image and its end
// quarters mix the flight with the barrel: the flight's end is less clearly the wider one.
// The ratio of end widths that tells the flight's end at image point `at`: `ratio`, or 1.3
// at such views (path MONO_END_ON_WIDER_END_AT_LESS).
double mono_wider_end_ratio_seen_end_on(const Matrix3& image_to_board, const cv::Point2d& at, double ratio);

}  // namespace arwk
