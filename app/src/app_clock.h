#pragma once
// The application's clocks: every timing rule reads the monotonic clock through
// steady_seconds, every stored or sent time reads the wall clock through system_now.
// Tests replace either one instead of sleeping.
#include <chrono>
#include <functional>

namespace arwk::app_clock {

// Seconds on the monotonic clock since its first use in the process.
double steady_seconds();

// The system (wall) clock.
std::chrono::system_clock::time_point system_now();

// Sleeps on the monotonic clock's behalf; a test clock may move forward instead.
void sleep_for(std::chrono::milliseconds duration);

// An empty function restores the real clock (respectively the real sleep).
void set_steady_clock_for_test(std::function<double()> clock);
void set_system_clock_for_test(std::function<std::chrono::system_clock::time_point()> clock);
void set_sleep_for_test(std::function<void(std::chrono::milliseconds)> sleep);

}  // namespace arwk::app_clock
