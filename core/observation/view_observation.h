#pragma once

#include <string>

#include "engine/json_points.h"

namespace arwk {

// A new abstaining eye record: kind, status "ABSTAIN", reason, quality 0, null points.
json make_abstention(const std::string& kind, const std::string& reason);

// Turns an eye record into an abstention in place; keys it does not name stay.
void abstain_observation(json& record, const std::string& reason);

}  // namespace arwk
