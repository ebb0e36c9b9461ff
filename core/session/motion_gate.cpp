#include "session/motion_gate.h"

#include <algorithm>

namespace arwk {

MotionState::MotionState(int requested_fps) : fps(std::clamp(requested_fps, 15, 60)) {}

void MotionState::reset() {
  phase = "WAIT_CAMERAS";
  epoch = 0;
}

}  // namespace arwk
