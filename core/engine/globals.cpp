/*
 * Guards the shared ring radii with a mutex and chooses, for each thread, the counter that
 * measured searches add to. Scopes nest: each remembers the pointer it replaced, so they must
 * close in reverse order on the thread that opened them.
 */
#include "engine/globals.h"

#include <mutex>

namespace arwk {
namespace {
std::mutex g_ring_mutex;
RingRadii g_ring_radii_mm = kDefaultRingRadiiMm;
thread_local std::atomic<int>* t_search_counter = nullptr;
}  // namespace

RingRadii ring_radii() {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  return g_ring_radii_mm;
}

void store_ring_radii(const RingRadii& radii) {
  std::lock_guard<std::mutex> lock(g_ring_mutex);
  g_ring_radii_mm = radii;
}

std::atomic<int>& measured_search_counter() {
  return t_search_counter ? *t_search_counter : g_measured_searches;
}

MeasuredSearchScope::MeasuredSearchScope(std::atomic<int>* counter) : previous_(t_search_counter) {
  t_search_counter = counter;
}

MeasuredSearchScope::~MeasuredSearchScope() { t_search_counter = previous_; }

}  // namespace arwk
