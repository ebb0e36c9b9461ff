#pragma once

#include "engine/state.h"

namespace arwk {

// The three-camera engine's commands, given the images of the call (three or six).
json decide_throw(Engine& engine, const json& request, const Images& images);
json handle_transient_probe(Engine& engine, const json& request, const Images& images);
json handle_motion_bouncer(Engine& engine, const json& request, const Images& images);
// "decision_timeout" on an armed state with the capture time "captured".
json handle_decision_timeout(Engine& engine, double captured);

// Warms the multi-camera pipeline once per process; the elapsed milliseconds, 0 afterwards.
double make_warmup_frames();

// The "engine_flags" object of three-camera replies.
json build_engine_flags(const ThreeCameraState& state);

}  // namespace arwk
