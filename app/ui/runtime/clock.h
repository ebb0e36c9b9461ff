#pragma once
// The UI's one monotonic clock; tests replace it so animations move without sleeping.
#include <functional>

namespace arwk::ui {

// Milliseconds on a monotonic clock.
double now_ms();

// Replaces the clock (an empty function restores the steady clock).
void set_ui_clock_for_test(std::function<double()> clock);

}  // namespace arwk::ui
