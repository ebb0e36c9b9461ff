#pragma once

#include "engine/json_points.h"

namespace arwk {

// One camera's decision from its line votes and its four eyes' candidates: a board point
// with its field and method ("MONO_SINGLE_VIEW", "MONO_POINT_CONSENSUS",
// "MONO_LINE_CONSENSUS", "MONO_LINE_BEYOND_GAP") or "UNRESOLVED" with a reason.
// Pure function of its inputs.
json vote_eyes(const json& view_observation, const json& eye_candidates);

}  // namespace arwk
