#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// Board points → image points with the image library's estimator (method 0 = least squares,
// or RANSAC with the threshold; at most 2000 iterations, confidence 0.995).
// Throws CalibrationError "DEGENERATE_INITIAL_HOMOGRAPHY" on an empty or non-finite result.
Matrix3 fit_homography(const std::vector<cv::Point2f>& board_points,
                       const std::vector<cv::Point2f>& image_points, int method, double threshold,
                       std::vector<uchar>* inlier_mask = nullptr);

// True when the board is not seen mirrored (board and image both y-down).
bool keeps_board_handedness(const Matrix3& h);


}  // namespace arwk
