#pragma once

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// "calibrate": turns one image of an empty board (8-bit BGR, at most 720 rows) and the
// command's object into the board calibration reply.
json calibrate_board(const cv::Mat& image, const json& request);

}  // namespace arwk
