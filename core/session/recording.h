#pragma once

#include <string>

namespace arwk {

struct Session;

// Ends a running recording: the video file is finished, "events.jsonl" closed.
void stop_recording(Session& session);

// Appends one step line to a running recording.
void record_step_line(Session& session, const std::string& step, double latency_ms);

}  // namespace arwk
