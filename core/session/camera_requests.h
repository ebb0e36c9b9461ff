#pragma once

#include "engine/json_points.h"

namespace arwk {

struct Session;

// One camera request of arwks_camera; may throw (the export turns it into an error reply).
json handle_camera_request(Session& session, const json& request);

// Opens the camera of the request (closing any previous one) and waits for the capture
// thread's open result; call with camera_mutex held.
json open_camera_with_timeout(Session& session, const json& request);

// Ends the open camera: open flag cleared, generation raised, the capture thread joined
// (or left behind after 3 s), queued property operations answered "NO_CAMERA".
void close_camera(Session& session);

// "stats": brightness and clipped share of the current frame, on the board disc when "h" is given.
json camera_stats(Session& session, const json& request);

}  // namespace arwk
