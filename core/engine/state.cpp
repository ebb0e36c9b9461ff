/*
 * Empties the pending fresh confirmation; fresh_entries_count and window_start keep their values.
 */
#include "engine/state.h"

namespace arwk {

void ThreeCameraState::clear_fresh_confirmation() {
  fresh_frames.clear();
  fresh_camera_frames = ImageTriple{};
  fresh_decision = nullptr;
  fresh_companion = nullptr;
  fresh_time = -1.0;
}

}  // namespace arwk
