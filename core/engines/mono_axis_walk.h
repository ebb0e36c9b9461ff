#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

struct AxisWalk {
  cv::Point2d tip;
  json report;
};

// Eyes that stopped on the barrel where the thin steel point beyond left the change mask: the
// point `at` (image pixels) lies within 16 px across a valid axis of the view's observations
// (the nearest such), whose way away from the flight's side (`image_normal`, all zero: unknown)
// the colour walk follows from the point's foot on the axis, turned by up to 15 degrees either
// way; the farthest walk of 6 px or more gives the tip, unless it runs on `doubtful` pixels from
// its start for more than 6 % of the board's image height (the dart's shadow in line beyond the
// tip). With no such axis, the long axis of the piece of `change` (CV_8UC1) at the point, at
// least 3 times as long as wide, leads the walk when the point lies at its end on the way from
// the flight. report["applied"] tells whether `tip` moved.
AxisWalk mono_tip_walked_on_along_the_axis(const json& view, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                           double gain, const cv::Mat& doubtful, const cv::Mat& change,
                                           const cv::Point2d& at, const Matrix3& board_to_image,
                                           const Vector3& image_normal);

}  // namespace arwk
