#pragma once

#include "engine/state.h"

namespace arwk {

// The one-camera engine: "arm", "adopt" and the detect step for every other command.
json mono_arm(OneCameraState& state, const json& request, const cv::Mat& image);
json mono_adopt(OneCameraState& state, const json& request, const cv::Mat& image);
json mono_detect(OneCameraState& state, const json& request, const cv::Mat& image);

}  // namespace arwk
