#pragma once

#include "engine/state.h"

namespace arwk {

// The two-camera engine: "arm" and the detect step for every other command.
json duo_arm(TwoCameraState& state, const json& request, const Images& images);
json duo_detect(TwoCameraState& state, const json& request, const Images& images);

}  // namespace arwk
