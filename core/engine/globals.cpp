#include "engine/globals.h"

#include <mutex>

namespace arwk {
namespace {
std::mutex g_ring_mutex;
RingRadii g_ring_radii_mm = kDefaultRingRadiiMm;
}  // namespace

RingRadii ring_radii() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  return g_ring_radii_mm;
}

void store_ring_radii(const RingRadii& radii) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_ring_radii_mm = radii;
}

}  // namespace arwk
