#pragma once

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The eyes' point where the change about it gives no point's axis agreeing with the whole
// dart's (they met on a flight's end or the barrel): the tip of a vote of the view that
// abstained, lying ahead of the point (the point 6 px or more up the dart from it, toward the
// mean of the dart's change), where the tip refinement on the dart's axis holds, is taken,
// refined there. `lines_at` gives the view's dart lines near a pixel (as for
// mono_refine_tip_on_dart). The nearest such tip to `at` wins; none leaves the point where it is.
struct VoteTipOnDart {
  cv::Point2d tip;
  json report;  // "applied", "reason", the vote's "from_px" and the refinement's report
};
VoteTipOnDart mono_tip_on_dart_at_a_vote(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                         const cv::Mat& dart, const cv::Point2d& at, double px_per_mm,
                                         const json& view,
                                         const std::function<std::vector<cv::Point2d>(const cv::Point2d&)>& lines_at);

}  // namespace arwk
