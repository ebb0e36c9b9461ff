#pragma once

#include "engine/state.h"

namespace arwk {

// Board restart and start-up checks of the three-camera state, each given the request
// and the images of the call.
json restart_empty_begin(Engine& engine, const json& request, const Images& images);
json restart_empty_check(Engine& engine, const json& request, const Images& images);
// "startup_check", or "calibration_empty_check" when calibration_check is set.
json startup_empty_check(Engine& engine, const json& request, const Images& images,
                         bool calibration_check);

}  // namespace arwk
