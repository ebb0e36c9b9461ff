#pragma once
// The controller that the program runs until the session controller exists: it makes the
// core session at start, keeps the settings' user name in the view and carries the quit
// request of the test actions into the snapshot. Development test hooks (ARWK_DEV=1 and
// ARWK_TEST_HOOK): "worker_hang" (closing the camera never returns), "panic_thread" (a
// background thread breaks an invariant), "segv" (the first tick raises SIGSEGV).
#include "worker_controller.h"

namespace arwk::app {

std::variant<std::unique_ptr<WorkerController>, std::string> start_startup_controller(
    const std::optional<nlohmann::json>& test_sources, std::shared_ptr<PreviewFrame> preview);

}  // namespace arwk::app
