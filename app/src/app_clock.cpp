/*
 * Timing for the whole program goes through three replaceable functions that share one mutex. Each
 * call looks for an installed replacement first and uses the real std::chrono clock or sleep when
 * the slot is empty. The two clock replacements run while the mutex is held, whereas the sleep
 * replacement runs after it is released.
 */
#include "app_clock.h"

#include <mutex>
#include <thread>

namespace arwk::app_clock {
namespace {

std::mutex g_mutex;
std::function<double()> g_steady;
std::function<std::chrono::system_clock::time_point()> g_system;
std::function<void(std::chrono::milliseconds)> g_sleep;

}  // namespace

double steady_seconds() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Runs with g_mutex held, so the replacement must not call back into this module: std::mutex
    // is not recursive.
    if (g_steady) return g_steady();
  }
  // Set by the first call that reaches the real clock, so readings start near 0.
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

std::chrono::system_clock::time_point system_now() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_system) return g_system();
  }
  return std::chrono::system_clock::now();
}

void sleep_for(std::chrono::milliseconds duration) {
  // Copied out so that a replacement sleep can itself install a later clock without deadlocking.
  std::function<void(std::chrono::milliseconds)> sleep;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    sleep = g_sleep;
  }
  if (sleep) {
    sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

void set_sleep_for_test(std::function<void(std::chrono::milliseconds)> sleep) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sleep = std::move(sleep);
}

void set_steady_clock_for_test(std::function<double()> clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_steady = std::move(clock);
}

void set_system_clock_for_test(std::function<std::chrono::system_clock::time_point()> clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_system = std::move(clock);
}

}  // namespace arwk::app_clock
