#pragma once

#include "engine/json_points.h"

namespace arwk {

// The compact client message {"type": "state", "data": {...}} of an engine reply: event,
// game status and the round's throws; null when the reply's status tells the client
// nothing. Malformed entries raise the JSON library's errors.
json build_state_message(const json& reply);

}  // namespace arwk
