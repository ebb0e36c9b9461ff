#pragma once

#include <string>

#include "engine/json_points.h"

namespace arwk {

// Sets the result's "status" to "POSITION_UNRESOLVED" and its "reason", keeping every
// other key, and returns a copy of the whole result.
json mark_position_unresolved(json& result, const std::string& reason);

}  // namespace arwk
