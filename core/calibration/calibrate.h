#pragma once

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace arwk {

// The "calibrate" command on one BGR image of an empty board: the board-to-image homography
// with its quality report. Calibration and image-library failures come back as
// {"accepted": false, "error": text}; malformed request values and projections at infinity throw.
nlohmann::json calibrate_board(const cv::Mat& image, const nlohmann::json& request);

}  // namespace arwk
