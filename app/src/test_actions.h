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

// "frames=N" or "frames=N,SECONDS" holds the later actions until a step has been taken on a
// camera frame N frames after the newest step's frame when it began (a camera that starts
// its count again starts the wait again), at most SECONDS (default kTestWaitMaxS); their
// times then count from the end of the wait. A play of so many frames of a test video lasts
// as long in frames on a slow build as on a fast one.
struct TestFrameWait {
  std::uint64_t frames = 0;
  double max_s = kTestWaitMaxS;
};
// None for any other action and for a count that is not a whole number.
std::optional<TestFrameWait> parse_test_frame_wait(std::string_view action);

}  // namespace arwk::app
