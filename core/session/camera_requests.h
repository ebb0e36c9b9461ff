#pragma once

#include "engine/json_points.h"

namespace arwk {

struct Session;

// One camera request of arwks_camera; may throw (the export turns it into an error reply).
json handle_camera_request(Session& session, const json& request);

// Ends the open camera: open flag cleared, generation raised, capture thread ended.
void close_camera(Session& session);

}  // namespace arwk
