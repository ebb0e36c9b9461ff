#pragma once

#include <string>

#include "engine/json_points.h"

namespace arwk {

struct Session;

// "record_start": session.json, video.avi and events.jsonl in the request's "folder".
json start_recording(Session& session, const json& request);

// Ends a running recording: the video file is finished, "events.jsonl" closed.
void stop_recording(Session& session);

// "record_note": one {"data","note"} line; the reply says "journal": false when no line was written.
json write_record_note(Session& session, const json& request);

// Appends one step line to a running recording.
void record_step_line(Session& session, const std::string& step, double latency_ms);

}  // namespace arwk
