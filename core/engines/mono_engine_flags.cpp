/*
 * Derives the reply's flags from the round's state without changing it.
 */
#include "engines/mono.h"

namespace arwk {

bool mono_hidden_pending(const OneCameraState& state) {
  const size_t darts = state.entries.size();
  // Two hints are needed, beside one or two darts; with three darts nothing is pending.
  return state.hidden_count > 1 && darts >= 1 && darts <= 2;
}

json mono_engine_flags(const OneCameraState& state) {
  return {{"takeout", state.takeout},
          {"hand", state.hand_seen},
          {"darts", state.entries.size()},
          {"hidden_pending", mono_hidden_pending(state)}};
}

}  // namespace arwk
