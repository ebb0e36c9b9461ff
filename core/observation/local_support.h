#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// Whether one camera shows something new at a candidate board point: one of the view's
// fitted axes passes near it ("original"), the change mask has pixels near it in a small
// rectified board view ("board"), and new edges at the change lie near it in the image
// ("detail"); "supported" when all three hold.
json check_local_new_support(const cv::Mat& reference, const cv::Mat& current,
                             const cv::Mat& change_mask, const Matrix3& board_to_image,
                             const json& axis_observations, const Point2d& point);

}  // namespace arwk
