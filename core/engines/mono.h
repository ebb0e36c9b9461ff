#pragma once

#include "engine/state.h"

namespace arwk {

// The one-camera engine: "arm", "adopt" and the detect step for every other command.
json mono_arm(OneCameraState& state, const json& request, const cv::Mat& image);
json mono_adopt(OneCameraState& state, const json& request, const cv::Mat& image);
json mono_detect(OneCameraState& state, const json& request, const cv::Mat& image);

// The per-frame decision of an armed engine, written into `reply`; `time` in seconds.
void mono_observe(OneCameraState& state, json& reply, const cv::Mat& image, double time);

// "engine_flags" of the one-camera replies: "takeout", "hand", "darts", "hidden_pending".
json mono_engine_flags(const OneCameraState& state);

// A dart may hide behind the darts on the board: more than one hint with one or two darts.
bool mono_hidden_pending(const OneCameraState& state);

}  // namespace arwk
