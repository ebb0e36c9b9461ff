#pragma once

#include <cstdint>
#include <string>

#include "engine/json_points.h"

namespace arwk {

struct Session;
struct KeptFrame;

// Body of the session's worker thread: queued commands first, in order, then the
// newest pending frame; ends once the session clears `running`.
void session_worker_loop(Session& session);

// Runs one command and posts its reply event; throws what the command raised.
void dispatch_session_command(Session& session, const json& command);

// Appends a frame to the kept frames, keeping only the newest ones.
void keep_frame(Session& session, KeptFrame kept);

// {"type":"step","frame":N,"latency_ms":L,"step":S} with S embedded as it is.
std::string compose_step_event(std::uint64_t frame_number, double latency_ms, const std::string& step);

}  // namespace arwk
