#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// The tip put one exposed steel point further down the dart where it stopped at the barrel's
// front: the dart's change `dart` about `tip` is as wide as a barrel up the axis (`up`, unit,
// pointing up the dart; the way to the change's mass when zero), keeps that width to the stop,
// and is at most half as wide ahead of it. The barrel's front stands a point's length off the
// board along its normal: its foot, seen through the camera guessed from `board_to_image`
// (`image_size`), set back on the axis, is the tip.
struct TipPointAhead {
  cv::Point2d tip;
  json report;  // "applied", "reason", the widths and the move
};
TipPointAhead mono_tip_point_ahead_of_barrel(const cv::Mat& dart, const cv::Point2d& tip, const cv::Point2d& up,
                                             const Matrix3& board_to_image, cv::Size image_size);

}  // namespace arwk
