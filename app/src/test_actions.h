#pragma once
// Timed development actions from "--test-actions" (only with ARWK_DEV=1).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worker_controller.h"

namespace arwk::app {

struct TestAction {
  double time_s = 0;  // after the worker's start instant
  std::string action;
};

// The items of the argument after the first "--test-actions", in the given order; items
// without ":" or with a time that is not a finite number are skipped.
std::vector<TestAction> parse_test_actions(const std::vector<std::string>& args);

// Carries one action out on the controller; unknown or malformed actions do nothing.
void perform_test_action(std::string_view action, WorkerController& controller);

// "wait=PHASE" or "wait=PHASE,SECONDS" holds the later actions until the controller's phase
// (as DevStatus names it) is PHASE, at most SECONDS (default kTestWaitMaxS); their times then
// count from the end of the wait.
inline constexpr double kTestWaitMaxS = 120.0;
struct TestWait {
  std::string phase;
  double max_s = kTestWaitMaxS;
};
// None for any other action.
std::optional<TestWait> parse_test_wait(std::string_view action);

}  // namespace arwk::app
