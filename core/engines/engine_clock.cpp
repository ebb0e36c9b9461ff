/*
 * Times stages back to back: one clock reading ends a stage and starts the next.
 */
#include "engines/engine_clock.h"

#include "engine/clock.h"

namespace arwk {

double now_ms() { return steady_seconds() * 1000.0; }

void StageTimer::stage(const std::string& name) {
  const double now = now_ms();
  stages[name] = now - mark;
  mark = now;
}

}  // namespace arwk
