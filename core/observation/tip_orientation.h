#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "observation/view_geometry.h"

namespace arwk {

// Unit image direction from the body of the points to their tip end. The board normal's
// vanishing point (X, Y, W) decides when it is known and the axis is not across it; else
// the tip rule `tip_mode` (1: thinner end; other: straight down, (0, 1)).
cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& direction,
                               const NormalVanishingPoint& normal_vanishing_point, int tip_mode);

// The same under the process-wide tip rule g_tip_mode.
cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& direction,
                               const NormalVanishingPoint& normal_vanishing_point);

}  // namespace arwk
