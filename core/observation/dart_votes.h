#pragma once


#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "observation/view_geometry.h"

namespace arwk {

// The least size of a change component that votes: its box's longer side, the span of its
// section axis and of its skeleton line, in pixels.
struct VoteFloors {
  int box_side_px = 60;
  float section_span_px = 35.0f;
  double hough_span_px = 60.0;
};

// One view's dart votes: {"votes": [DartVote...], "observations": [axis record...]}, one
// vote per large, elongated change component that reached a shaft axis, in label order.
// reference_gray/current_gray: the view before and after the change, both or neither
// empty (empty: no tip refinement). normal_vanishing_point: (X, Y, W), all zero when the
// camera geometry is unknown. tip_mode: the tip rule when the geometry cannot decide.
json vote_dart_in_view(const cv::Mat& change_mask, const Matrix3& board_to_image,
                       const cv::Mat& reference_gray, const cv::Mat& current_gray,
                       const NormalVanishingPoint& normal_vanishing_point, int tip_mode,
                       const VoteFloors& floors = {});

// The same under the process-wide tip rule g_tip_mode.
json vote_dart_in_view(const cv::Mat& change_mask, const Matrix3& board_to_image,
                       const cv::Mat& reference_gray, const cv::Mat& current_gray,
                       const NormalVanishingPoint& normal_vanishing_point);

}  // namespace arwk
