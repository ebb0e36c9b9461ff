#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// How far the dart goes on past an end found in the change mask: along the unit tip
// direction, the colour of the frame (at the reference's exposure through `gain`) still
// differs from the reference on a narrow line about the axis, across gaps of a few pixels
// (longer ones where the change goes on beyond for a few pixels in a row).
// Returns the extension in pixels (0 when the dart ends there).
double mono_tip_reach_px(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                         const cv::Point2d& tip, const cv::Point2d& direction, double max_px);

// Follows the tip of every line vote of the view observation (and every eye candidate on
// its axis) to the end of the colour change, and moves its image point, board point and
// field there; each moved record gets "tip_reach_px". Returns how many moved.
int mono_follow_tips(json& view, json& eyes, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                     double gain, const Matrix3& board_to_image);

}  // namespace arwk
