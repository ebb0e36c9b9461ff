#pragma once

#include <string>

#include "engine/json_points.h"

namespace arwk {

// Milliseconds on the core's replaceable monotonic clock, fraction kept. Only differences
// of two values mean anything; used for "processMs" and stage timings, never frame times.
double now_ms();

// Stage timer of one step: stage(name) writes the milliseconds since the last mark into
// the record under that name and moves the mark.
struct StageTimer {
  json stages = json::object();
  double mark = now_ms();

  void stage(const std::string& name);
};

}  // namespace arwk
