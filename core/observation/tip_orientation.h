#pragma once

#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "observation/view_geometry.h"

namespace arwk {

// Unit image direction from the body of the points to their tip end. The board normal's
// vanishing point (X, Y, W) decides when it is known and the axis is not across it; else
// the tip rule `tip_mode` (1: thinner end; other: straight down, (0, 1)). Under the thinner
// end rule a clearly thinner end overrules the normal, unless the board is seen more than
// kMaxDartLeanDeg off its axis there (view_angle_deg; NaN: unknown): a dart tilted less than
// the view angle cannot lean against the normal's image.
inline constexpr double kMaxDartLeanDeg = 30.0;
cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& direction,
                               const NormalVanishingPoint& normal_vanishing_point, int tip_mode,
                               double view_angle_deg = std::numeric_limits<double>::quiet_NaN());

// The same under the process-wide tip rule g_tip_mode.
cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& direction,
                               const NormalVanishingPoint& normal_vanishing_point,
                               double view_angle_deg = std::numeric_limits<double>::quiet_NaN());

}  // namespace arwk
