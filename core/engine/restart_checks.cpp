/*
 * Each entry point tests the engine's state, and two of them the image count, then ends in an
 * exception either way, so the engine is left unchanged.
 */
#include "engine/restart_checks.h"

#include <stdexcept>

namespace arwk {

// Only the refusals are here so far; the checks themselves are not available yet.

json restart_empty_begin(Engine& engine, const json&, const Images&) {
  if (!engine.three_state.armed) throw std::runtime_error("ENGINE_NOT_ARMED");
  throw std::runtime_error("NOT_AVAILABLE: restart_empty_begin");
}

json restart_empty_check(Engine& engine, const json&, const Images& images) {
  if (!engine.restart_snapshot || images.size() != 3)
    throw std::runtime_error("RESTART_PROOF_REQUIRED");
  throw std::runtime_error("NOT_AVAILABLE: restart_empty_check");
}

json startup_empty_check(Engine& engine, const json&, const Images& images,
                         bool calibration_check) {
  const ThreeCameraState& state = engine.three_state;
  // The calibration variant accepts a session that has already counted events: with event_counter
  // at 4 and no entries, only the start-up variant is refused here.
  if (images.size() != 3 || !state.armed || !state.entries.empty() ||
      (!calibration_check && state.event_counter != 0))
    throw std::runtime_error("STARTUP_CHECK_REQUIRES_NEW_EMPTY_SESSION");
  throw std::runtime_error(calibration_check ? "NOT_AVAILABLE: calibration_empty_check"
                                             : "NOT_AVAILABLE: startup_check");
}

}  // namespace arwk
