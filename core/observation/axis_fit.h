#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// Shaft axis of one change component from its narrow 4-px slices; the AxisCandidate
// record, or null when the component is not shaped like a shaft. `min_span_px`: the least
// span of the fitted slice centres.
json fit_axis_candidate(const std::vector<cv::Point2d>& points, float min_span_px = 35.0f);

}  // namespace arwk
