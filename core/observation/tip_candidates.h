#pragma once

#include <array>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

// Chooses among the scored field's candidates of a point near a wire by the bed colour
// under the tip in each camera, weighted by the camera's image scale at the point.
// view_results are the slots' dart votes, bed_frames the BGR frames to read the colour
// on (empty for an unused slot), support an object of per-camera "supported" flags or
// anything else to read every camera. Returns the selection record.
json select_tip_candidates(const json& scored, const Point2d& point,
                           const std::array<json, 3>& view_results,
                           const std::array<cv::Mat, 3>& bed_frames,
                           const std::array<Matrix3, 3>& homographies, const json& sigma,
                           const json& support);

// The same reading the bed colour on each camera's confirmed-board colour frame.
json select_tip_candidates(const json& scored, const Point2d& point,
                           const std::array<json, 3>& view_results,
                           const std::array<Camera, 3>& cameras,
                           const std::array<Matrix3, 3>& homographies, const json& sigma,
                           const json& support);

}  // namespace arwk
