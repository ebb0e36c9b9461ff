#pragma once
// The worker thread "arrowmark-app": owns the controller, feeds it the UI commands, ticks
// it and publishes its view snapshot whenever it changed.
#include <memory>
#include <string>
#include <vector>

#include "channel.h"
#include "ui_command.h"
#include "view_state.h"
#include "worker_controller.h"

namespace arwk::app {

struct StartResult {
  bool ok = false;
  std::string error;
};

struct WorkerParts {
  Sender<StartResult> start;
  Receiver<UiCommand> commands;
  std::shared_ptr<PreviewFrame> preview;
  std::shared_ptr<ViewStateSlot> slot;
  ControllerStart start_controller;
  std::vector<std::string> args;  // the command line without the program name
};

// The thread body; returns when the UI sends Quit or every sender is gone.
void worker_main(WorkerParts parts);

// Publishes the controller's snapshot when it differs from the last published one.
// Returns whether it published.
bool publish_view(const ViewState& view, ViewState& last_published, std::uint64_t& counter, ViewStateSlot& slot);

}  // namespace arwk::app
