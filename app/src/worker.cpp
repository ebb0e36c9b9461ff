/*
 * Runs the controller on one thread, pass by pass. A pass performs the test actions that are due,
 * waits briefly for a UI command, drains the rest of the queue, ticks the controller, writes
 * development log lines and publishes the view. The controller and the loop's bookkeeping are
 * locals and need no lock here; snapshots leave through the mutex-guarded slot. The start result
 * is sent before the loop begins, so its receiver learns early whether there is a controller.
 */
#include "worker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dev_log.h"
#include "app_clock.h"
#include "test_actions.h"
#include "test_sources.h"

namespace arwk::app {

namespace {

constexpr auto kCommandWait = std::chrono::milliseconds(10);
constexpr double kStatusLineEveryS = 1.0;

bool dev_switch_on() {
  const char* v = std::getenv("ARWK_DEV");
  return v && std::strcmp(v, "1") == 0;
}

std::int64_t ns_between(double from_s, double to_s) { return std::llround((to_s - from_s) * 1e9); }

}  // namespace

// Clones before taking the mutex, so the lock covers a move and two number updates and not the
// copying. One clone stays behind for the next comparison, the other moves into the slot. With
// counter starting at 0, the first published version is 1.
bool publish_view(const ViewState& view, ViewState& last_published, std::uint64_t& counter, ViewStateSlot& slot) {
  if (view.equals(last_published)) return false;
  last_published = view.clone();
  ViewState copy = view.clone();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.state = std::move(copy);
  counter += 1;
  slot.version = counter;
  return true;
}

void worker_main(WorkerParts parts) {
  auto started = parts.start_controller(controller::parse_test_sources(parts.args, dev_switch_on()), parts.preview);
  if (auto* error = std::get_if<std::string>(&started)) {
    (void)parts.start.send(StartResult{false, *error});
    return;
  }
  std::unique_ptr<WorkerController> controller = std::move(std::get<std::unique_ptr<WorkerController>>(started));
  (void)parts.start.send(StartResult{true, {}});
  ViewState last_published;
  std::uint64_t counter = 0;
  const double start_instant = app_clock::steady_seconds();
  // Shifting the origin delays the later actions by the time spent waiting: after a 3 s wait, an
  // action timed at 5 s runs about 8 s after the start.
  double actions_origin = start_instant;  // moved on by each wait

  std::vector<TestAction> actions;
  if (dev_switch_on()) actions = parse_test_actions(parts.args);
  size_t next_action = 0;
  bool waiting = false;  // inside a wait action since waiting_since
  double waiting_since = 0.0;
  std::uint64_t frames_from = 0;
  double status_instant = app_clock::steady_seconds();
  DevLog dev_log = DevLog::from_environment();

  for (;;) {
    while (next_action < actions.size() && app_clock::steady_seconds() - actions_origin >= actions[next_action].time_s) {
      const double t = app_clock::steady_seconds();
      if (auto wait = parse_test_wait(actions[next_action].action)) {
        if (!waiting) waiting_since = t;
        waiting = true;
        // This break leaves the action loop with next_action unchanged, so ticks go on and the
        // same wait is tested again on the next pass, until the phase matches or max_s has passed.
        if (controller->dev_status().phase != wait->phase && t - waiting_since < wait->max_s) break;
        actions_origin += t - waiting_since;
        waiting = false;
      } else if (auto frames = parse_test_frame_wait(actions[next_action].action)) {
        const std::uint64_t frame = controller->dev_status().step_frame;
        // A frame number below the baseline becomes the new baseline; otherwise the unsigned
        // subtraction would wrap to a huge number and end the wait at once.
        if (!waiting || frame < frames_from) frames_from = frame;
        if (!waiting) waiting_since = t;
        waiting = true;
        if (frame - frames_from < frames->frames && t - waiting_since < frames->max_s) break;
        actions_origin += t - waiting_since;
        waiting = false;
      } else {
        perform_test_action(actions[next_action].action, *controller);
      }
      ++next_action;
    }
    bool quit = false;
    UiCommand command;
    switch (parts.commands.recv_for(kCommandWait, command)) {
      case RecvStatus::Got:
        if (std::holds_alternative<cmd::Quit>(command)) quit = true;
        else controller->handle_ui_command(std::move(command));
        break;
      case RecvStatus::Closed: quit = true; break;
      case RecvStatus::Timeout: break;
    }
    // Everything already waiting, in order; commands after a Quit are still handled.
    for (;;) {
      RecvStatus r = parts.commands.try_recv(command);
      if (r != RecvStatus::Got) break;
      if (std::holds_alternative<cmd::Quit>(command)) quit = true;
      else controller->handle_ui_command(std::move(command));
    }
    // Recording is switched off before the camera closes. No tick and no publication follow.
    if (quit) {
      controller->set_recording(false);
      controller->close_camera();
      dev_log.close();
      return;
    }
    const double tick_start = app_clock::steady_seconds();
    controller->tick();
    const double tick_end = app_clock::steady_seconds();
    if (dev_log.is_open()) {
      const std::int64_t tick_ns = ns_between(tick_start, tick_end);
      if (tick_ns > kSlowTickAboveNs)
        dev_log.write(slow_tick_line(tick_end - start_instant, tick_ns, controller->tick_phase_text()));
      const double now = app_clock::steady_seconds();
      if (now - status_instant > kStatusLineEveryS) {
        status_instant = now;
        dev_log.write(dev_status_line(now - start_instant, controller->dev_status()));
      }
    }
    publish_view(controller->view(), last_published, counter, *parts.slot);
  }
}

}  // namespace arwk::app
