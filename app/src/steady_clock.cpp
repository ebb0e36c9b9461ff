/*
 * Gives seconds from a swappable source: a pointer that tests publish with release order and
 * readers load with acquire order, otherwise the steady clock of std::chrono.
 */
#include "steady_clock.h"

#include <chrono>

namespace arwk::app {

namespace {
std::atomic<std::atomic<double>*> g_test_clock{nullptr};
}

double steady_seconds() {
  if (auto* c = g_test_clock.load(std::memory_order_acquire)) return c->load(std::memory_order_acquire);
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_test_clock(std::atomic<double>* clock) { g_test_clock.store(clock, std::memory_order_release); }

}  // namespace arwk::app
