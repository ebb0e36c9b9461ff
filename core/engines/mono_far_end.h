#pragma once

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The far end of a dart's change from a point on it: the mean of the change's pixels within
// 2 px of the largest reach from `at`, along `way` (either way, the longer one) when it is a
// unit direction, else by distance. `found` false when the change is empty.
struct FarEnd {
  cv::Point2d px;
  double span_px = 0.0;
  bool found = false;
};
FarEnd mono_far_end_of_change(const cv::Mat& piece, const cv::Point2d& at, const cv::Point2d& way = {});

}  // namespace arwk
