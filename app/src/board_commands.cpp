// The web game's board commands, its pushed settings, and the board's state for the server.
#include "app_clock.h"
#include "controller.h"
#include "core_api.h"
#include "core_calls.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

double now() { return app_clock::steady_seconds(); }

// A missing key and a parent that is not an object both give null, so lookups can be nested
// without checks in between.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

}  // namespace

// Derives the reported state from the last core result. Missing or malformed fields count as null
// or zero darts, so this also works before the first result has arrived.
nlohmann::json board_state_json(const nlohmann::json& last_result, bool armed, Phase phase, bool live) {
  const auto status = member(last_result, "status");
  // A rejected calibration keeps the board at "Starting" even while it is armed and frames arrive.
  const bool running = live && armed && status != "CALIBRATION_REJECTED";
  const auto entries = member(last_result, "entries");
  const std::uint64_t darts = entries.is_array() ? entries.size() : 0;
  const bool takeout = member(member(last_result, "engine_flags"), "takeout") == true || status == "EMPTY_PENDING" ||
                       status == "DART_REMOVED";
  // The order of the tests decides: disarmed wins over everything, then not running, then takeout.
  // Armed and live with three entries gives "Takeout"; with two entries and no takeout sign it
  // gives "Throw".
  const char* text = !armed ? "Stopped" : !running ? "Starting" : (darts > 2 || takeout) ? "Takeout" : "Throw";
  return {{"status", text},
          {"running", running},
          {"nativePhase", status},
          {"nativeReason", member(last_result, "reason")},
          {"dartCount", darts},
          {"takeoutPending", running && takeout},
          {"handConfirmed", false},
          {"engineFlags", member(last_result, "engine_flags")},
          {"localTest", false},
          {"calibrating", phase == Phase::Calibrating || phase == Phase::Review},
          {"startupPending", false},
          {"resetPending", false},
          {"scoringTransport", "board-service-v1"},
          {"controlVersion", 1},
          {"controlCommands", {"start", "stop", "reset", "calibrate"}},
          {"device", "webcam"},
          {"cameraCount", 1}};
}

// The outer isRunning also needs the board to be armed, while the one inside the camera entry
// follows the frames alone.
nlohmann::json cam_state_json(bool open, bool armed, bool live) {
  return {{"isOpened", open},
          {"isRunning", armed && live},
          {"cameras", nlohmann::json::array({{{"id", 0}, {"isOpened", open}, {"isRunning", live}}})}};
}

// Runs one round of cloud work: expires an overdue command, drains the board commands, drains the
// pushed settings, then publishes fresh state. Publishing comes last so that the server sees the
// effect of what was just handled.
void Controller::phase_cloud() {
  // A command that nothing answered within 60 s is answered as failed, so that later ones
  // are not refused for good.
  if (pending_board_command && pending_board_since && now() - *pending_board_since >= 60.0)
    reply_board_command(false, "BOARD_COMMAND_TIMEOUT");
  for (;;) {
    std::optional<cloud::BoardCommand> next;
    {
      // Held only to take one entry. The handlers below run without it, so whoever fills the queue
      // is not blocked by a start or a calibration.
      std::lock_guard<std::mutex> lock(cloud.state->mutex);
      if (!cloud.state->board_commands.empty()) {
        next = std::move(cloud.state->board_commands.front());
        cloud.state->board_commands.pop_front();
      }
    }
    if (!next) break;
    // One command is in progress at a time. A second one is refused at once under its own request
    // id, and the pending one is left as it is.
    if (pending_board_command) {
      (void)cloud.commands->send(cloud::CommandFinishedCommand{next->request_id, next->action, "BOARD_BUSY", false});
      continue;
    }
    // Recorded before the action runs, because the replies below carry no request id of their own.
    pending_board_command = *next;
    pending_board_since = now();
    const std::string& action = next->action;
    if (action == "start") {
      if (phase == Phase::Playing) reply_board_command(true, "Läuft bereits");
      else start_detection();
    } else if (action == "reset") {
      disarm();
      // This branch sends no reply itself; if none follows, the timeout at the top of this method
      // ends the wait.
      start_detection();
    } else if (action == "stop") {
      disarm();
      reply_board_command(true, "Erkennung gestoppt");
    } else if (action == "calibrate") {
      if (!settings.calibration) {
        reply_board_command(false, "Erstkalibrierung am PC nötig");
      } else {
        disarm();
        if (auto h = core::matrix3_from_json(settings.calibration->board_to_image)) {
          const auto& m = *h;
          // Projects the board point (0, -135) into the image. Column 0 drops out because x is 0,
          // and dividing by w completes the perspective step. With rows (1,0,320), (0,1,240),
          // (0,0,1), w is 1 and the result is (320, 105).
          const double w = -135.0 * m[2][1] + m[2][2];
          core::command(core, {{"cmd", "calibrate"},
                               {"tag", "remote"},
                               {"x", (-135.0 * m[0][1] + m[0][2]) / w},
                               {"y", (-135.0 * m[1][1] + m[1][2]) / w}});
        } else {
          // The saved matrix does not read: answered, never left pending.
          reply_board_command(false, "NO_CALIBRATION");
        }
      }
    } else {
      reply_board_command(false, "UNKNOWN_BOARD_COMMAND");
    }
  }
  for (;;) {
    std::optional<cloud::RemoteSetting> next;
    {
      std::lock_guard<std::mutex> lock(cloud.state->mutex);
      if (!cloud.state->remote_settings.empty()) {
        next = std::move(cloud.state->remote_settings.front());
        cloud.state->remote_settings.pop_front();
      }
    }
    if (!next) break;
    if (next->name == "set_miss_surround") {
      settings.miss_radius_mm = next->enabled ? 300.0 : 240.0;
      save();
      view_.switches_revision += 1;
      hint = fmt("Surround {} – vom Server, gilt ab dem nächsten Start.", next->enabled ? "an (300 mm)" : "aus (240 mm)");
    } else if (next->name == "set_diagnostic_reports") {
      // The server can switch reports off at any time, but on only when consent is already stored
      // as true.
      if (!next->enabled) set_diagnostics(false);
      else if (settings.diagnostics_consent == true) set_diagnostics(true);
    }
  }
  const double age = frame_age_ms();
  // A negative age counts as no frame. 499 ms is still live, 500 ms is not.
  const bool live = age >= 0 && age < 500;
  nlohmann::json state = board_state_json(last_result, armed, phase, live);
  nlohmann::json cam = cam_state_json(camera_state == CameraState::Open, armed, live);
  std::lock_guard<std::mutex> lock(cloud.state->mutex);
  cloud.state->state_json = std::move(state);
  cloud.state->cam_state_json = std::move(cam);
  // Filled only while empty, so a later calibration does not replace a value already there.
  if (!cloud.state->warped_view_json && settings.calibration)
    cloud.state->warped_view_json = settings.calibration->board_to_image;
}

}  // namespace arwk::controller
