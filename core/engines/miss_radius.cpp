/*
 * Turns a request into the process-wide miss radius; storing from a request without the key sets
 * the default again instead of keeping the earlier value.
 */
#include "engines/miss_radius.h"

#include <cmath>

#include "engine/globals.h"

namespace arwk {

double requested_miss_radius(const json& request) {
  const double value = request.value("miss_radius_mm", kMissRadiusDefaultMm);
  if (std::isfinite(value) && value >= kMissRadiusMinMm && value <= kMissRadiusMaxMm) return value;
  return kMissRadiusDefaultMm;
}

void set_miss_radius(const json& request) { g_miss_radius_mm.store(requested_miss_radius(request)); }

double miss_radius_mm() { return g_miss_radius_mm.load(); }

}  // namespace arwk
