#pragma once

#include <optional>
#include <string>

#include "engine/geometry.h"

namespace arwk {

// Motion gate of the detect step: decides when a frame of a still board goes to the engine.
struct MotionState {
  explicit MotionState(int requested_fps);

  // Back to the state of a gate that has seen no frame; calibration and sizes stay.
  void reset();

  int fps;
  std::optional<Matrix3> calibration;
  std::string phase = "WAIT_CAMERAS";
  int epoch = 0;
};

}  // namespace arwk
