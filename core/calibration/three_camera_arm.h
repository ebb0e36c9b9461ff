#pragma once

#include "engine/state.h"

namespace arwk {

// Arms the three-camera engine on state from the options and the three (or six) images.
json three_camera_arm(ThreeCameraState& state, const json& options, const Images& images);

}  // namespace arwk
