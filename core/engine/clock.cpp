/*
 * Reads the steady clock, or a test's replacement, under one mutex.
 */
#include "engine/clock.h"

#include <chrono>
#include <mutex>

namespace arwk {
namespace {

std::mutex g_clock_mutex;
std::function<double()> g_test_clock;

double real_seconds() {
  // Function-local static: the origin is taken thread-safely on first use.
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

}  // namespace

double steady_seconds() {
  {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    // The replacement runs with the mutex held, so it must not call either function of this clock:
    // the mutex is not recursive.
    if (g_test_clock) return g_test_clock();
  }
  return real_seconds();
}

void set_steady_clock_for_test(std::function<double()> clock) {
  std::lock_guard<std::mutex> lock(g_clock_mutex);
  g_test_clock = std::move(clock);
}

}  // namespace arwk
