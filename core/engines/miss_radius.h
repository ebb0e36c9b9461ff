#pragma once

#include "engine/json_points.h"

namespace arwk {

inline constexpr double kMissRadiusMinMm = 170.0;
inline constexpr double kMissRadiusMaxMm = 600.0;

// The miss radius a request asks for: "miss_radius_mm" (default 240) when finite and
// within 170 to 600 mm, else 240. A value that is not a number gives the JSON type error.
// Nothing is stored.
double requested_miss_radius(const json& request);

// Stores requested_miss_radius(request) into the process-wide miss radius.
void set_miss_radius(const json& request);

// The process-wide miss radius, loaded once per use.
double miss_radius_mm();

}  // namespace arwk
