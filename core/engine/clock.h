#pragma once

#include <functional>

namespace arwk {

// Seconds on the monotonic clock since its first use in the process.
// Every timing rule of the core reads time through this one function.
double steady_seconds();

// Replaces the clock (tests move a fake clock instead of sleeping); an empty
// function restores the real one.
void set_steady_clock_for_test(std::function<double()> clock);

}  // namespace arwk
