#pragma once
// What the worker thread needs of the session controller that it owns.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "ui_command.h"
#include "view_state.h"

namespace arwk::app {

// The development log's view of the controller.
struct DevStatus {
  std::string camera_state;  // "Closed", "Opening", "Open", "Failed"
  std::string phase;         // "Starting", "Setup", "Ready", "Calibrating", "Review", "Playing"
  std::uint64_t steps = 0;
  std::uint64_t events = 0;
  std::optional<std::uint64_t> frame_age_ms;  // since the last camera activity
  bool lock_at = false;
  std::string status;
  std::string bad;
  std::uint64_t step_frame = 0;  // the camera frame of the newest step
};

class WorkerController {
 public:
  virtual ~WorkerController() = default;
  virtual void handle_ui_command(UiCommand command) = 0;
  virtual void tick() = 0;
  // The controller's snapshot; the worker publishes it and writes its test requests.
  virtual ViewState& view() = 0;
  // Sets the controller's quit request; the ticks carry it into the snapshot.
  virtual void request_quit() = 0;
  virtual void set_recording(bool on) = 0;
  virtual void close_camera() = 0;
  virtual std::string tick_phase_text() const = 0;
  virtual DevStatus dev_status() const = 0;
};

// Controller::start: the controller, or the failure's outermost message.
using ControllerStart = std::function<std::variant<std::unique_ptr<WorkerController>, std::string>(
    const std::optional<nlohmann::json>& test_sources, std::shared_ptr<PreviewFrame> preview)>;

}  // namespace arwk::app
