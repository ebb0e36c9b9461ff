#include "ui/runtime/clock.h"

#include <chrono>

namespace arwk::ui {

namespace {
std::function<double()>& clock_slot() {
  static std::function<double()> clock;
  return clock;
}
}  // namespace

double now_ms() {
  if (clock_slot()) return clock_slot()();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void set_ui_clock_for_test(std::function<double()> clock) { clock_slot() = std::move(clock); }

}  // namespace arwk::ui
