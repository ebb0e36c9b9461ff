#pragma once
// The application's one monotonic clock, which tests can replace.
#include <atomic>

namespace arwk::app {

// Seconds on a monotonic clock (or the test clock while one is set).
double steady_seconds();

// While set, steady_seconds() reads *clock; nullptr restores the real clock.
void set_test_clock(std::atomic<double>* clock);

}  // namespace arwk::app
