#include "engines/mono_observe.h"
#include "engines/position_unresolved.h"

namespace arwk {

// Removals, take-out and the new-dart evaluation are not built yet: a change on the board
// is reported as an unresolved position, never as a dart.
void mono_observe_event(OneCameraState&, json& reply, MonoStepFrame& frame) {
  reply["timing"] = {{"stages_ms", frame.timer.stages}};
  mark_position_unresolved(reply, "EVENT_EVALUATION_NOT_AVAILABLE");
}

}  // namespace arwk
