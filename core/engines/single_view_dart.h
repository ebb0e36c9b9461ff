#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/state.h"

namespace arwk {

// The last gate before a dart of the one-camera engine counts. Checks the shaft, the miss
// rule, the distance to the round's darts and the miss radius, scores the point (moved by the
// calibration's lens term, if the arm gave one), checks
// the tip against the dart's pixels and the bed colour, and on acceptance appends the
// entry (and its masks) to the round. `result` is the observe step's report so far and
// becomes the answer. With `update_references` the engine's references move to `frame`,
// `gray` and `dart_mask` on acceptance. `earlier_in_place`: none of the earlier darts'
// pixels left the change.
json locate_single_view_dart(OneCameraState& state, json result, const json& observation,
                             const json& vote, const cv::Mat& change_mask, const cv::Mat& frame,
                             const cv::Mat& gray, const cv::Mat& dart_mask, const Point2d& point,
                             bool strong, bool local_check, int eyes, bool update_references,
                             bool earlier_in_place = false);

}  // namespace arwk
