/*
 * Takes one frame of an armed camera through the engine. The request's facts go into the state
 * first, because mono_observe reads them while it judges the image; the reply is then completed
 * from the state that call left behind.
 */
#include "engine/state_message.h"
#include "engines/engine_clock.h"
#include "engines/mono.h"

#include <stdexcept>

namespace arwk {

namespace {
// A longer pause between frames of one stream drops what waited for the next frame.
constexpr double kMaxFrameGapS = 0.75;
}  // namespace

json mono_detect(OneCameraState& state, const json& request, const cv::Mat& image) {
  if (!state.armed) throw std::runtime_error("ENGINE_NOT_ARMED");
  const double time = request.contains("time") ? request.at("time").get<double>() : now_ms() / 1000.0;
  const int32_t epoch = request.value("epoch", 0);

  // A frame 0.8 s after the last one drops the waiting hints, one at exactly 0.75 s keeps them. A
  // negative last_time means no earlier frame to measure from.
  if (epoch != state.last_epoch || (state.last_time >= 0.0 && time - state.last_time > kMaxFrameGapS)) {
    state.empty_count = 0;
    state.pending_weak = nullptr;
    state.pending_removal = nullptr;
  }
  state.last_time = time;
  state.last_epoch = epoch;

  state.hand_seen = request.value("hand_seen", false);
  // Only ever set here: a later request without the flag must not clear it, as
  // mono_retake_empty_board does that.
  if (request.value("view_moved", false)) state.view_moved = true;
  if (state.hand_seen && !state.entries.empty()) state.takeout = true;

  const double start_ms = now_ms();
  json reply = json::object();
  mono_observe(state, reply, image, time);

  // Added only after mono_observe, which on many ways out assigns the whole reply and would wipe
  // keys set earlier.
  reply["entries"] = state.entries;
  json message = build_state_message(reply);
  if (!message.is_null()) {
    // An unchanged message is sent as null, while "snapshot" still carries the last one.
    if (message == state.state_message)
      message = nullptr;
    else
      state.state_message = message;
  }
  reply["state"] = message;
  reply["snapshot"] = state.state_message;
  reply["round"] = state.round;
  reply["engine_flags"] = mono_engine_flags(state);
  reply["processMs"] = now_ms() - start_ms;
  reply["executionBackend"] = "CPP_MONO_ONE_CAMERA";
  return reply;
}

}  // namespace arwk
