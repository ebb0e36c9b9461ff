// One round of the controller's work: eight timed phases in a fixed order.
#include <cmath>

#include "app_clock.h"
#include "app_log.h"
#include "app_version.h"
#include "controller.h"
#include "core_api.h"
#include "core_calls.h"
#include "session_file.h"
#include "text_format.h"
#include "unicode_text.h"
#include "update_installer.h"

namespace arwk::controller {

namespace {

double now() { return app_clock::steady_seconds(); }

// An unset deadline never passes; one that is due exactly now counts as passed.
bool passed(const std::optional<double>& instant, double t) { return instant && t >= *instant; }

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// The login state is read from the wording of the cloud status, so these prefixes must stay equal
// to the texts the cloud link sets.
bool login_running(const std::string& status) {
  return starts_with(status, "Anmeldung …") || starts_with(status, "Sitzung wird geprüft");
}

nlohmann::json matrix_json(const core::Matrix3& m) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : m) rows.push_back({r[0], r[1], r[2]});
  return rows;
}

}  // namespace

nlohmann::json preview_marks(const std::vector<RoundDart>& darts) {
  nlohmann::json marks = nlohmann::json::array();
  for (const auto& d : darts) {
    // A non-finite x gives no place to draw at, so such a dart gets no mark but stays in the
    // round.
    if (!std::isfinite(d.x_mm)) continue;
    marks.push_back({{"x", d.x_mm}, {"y", d.y_mm}, {"text", d.segment}, {"color", d.adopted ? "#3ec6ff" : "#3ddc97"}});
  }
  return marks;
}

// Measures from the previous call, or from the start of the tick, and restarts the clock. Whole
// milliseconds are kept by cutting off: 0.0019 s is stored as 1.
void Controller::end_phase(const char* name) {
  const double t = now();
  const double elapsed = std::max(0.0, t - phase_started_at);
  tick_phases.emplace_back(name, static_cast<std::uint64_t>(elapsed * 1000.0));
  phase_started_at = t;
}

// Messages of the camera-open thread are applied before the lock and preview phases read
// camera_state. The timing calls stand here and not in the phases, so a phase that returns early
// is still measured.
void Controller::tick() {
  tick_phases.clear();
  phase_started_at = now();
  phase_gate();
  end_phase("gate");
  phase_msgs();
  end_phase("msgs");
  phase_lock();
  end_phase("lock");
  phase_events();
  end_phase("events");
  phase_cloud();
  end_phase("cloud");
  phase_updates();
  end_phase("updates");
  phase_preview();
  end_phase("preview");
  phase_view();
  end_phase("view");
}

void Controller::phase_gate() {
  // The new snapshot is compared with that of the last round, so the dialogs below react to a
  // change and not to a lasting state.
  const cloud::CloudStatus s = cloud::status_snapshot(cloud);
  const cloud::CloudStatus old = cloud_snapshot;
  // The session file is read only when one of these fields changed, not in each tick.
  if (s.signed_in != old.signed_in || s.session_lost != old.session_lost || s.status != old.status) {
    logged_in = settings::read_session().has_value();
    view_.login_busy = login_running(s.status);
    if (s.status != old.status) app::log_line(fmt("cloud: {}", s.status));
  }
  cloud_snapshot = s;
  if (s.login_conflict && !old.login_conflict && pending_login) show_dialog(1);
  // The password is kept only while a take-over may still be asked for.
  if (pending_login) {
    // The status may still hold an older text when the login is requested. Without this flag that
    // text would look like a finished attempt, and the password would be dropped before a conflict
    // could be reported.
    if (starts_with(s.status, "Anmeldung …")) login_attempt_seen_ = true;
    if (s.signed_in || (login_attempt_seen_ && !starts_with(s.status, "Anmeldung …") && !s.login_conflict)) {
      pending_login.reset();
      login_attempt_seen_ = false;
    }
  }
  if (s.signed_in && !old.signed_in) {
    if (!s.user_name.empty() && s.user_name != settings.username) {
      settings.username = s.user_name;
      save();
    }
    if (!settings.diagnostics_consent.has_value() && !consent_asked) {
      consent_asked = true;
      show_dialog(0);
    }
  }
  if (s.session_lost && !old.session_lost) {
    show_dialog(3);
    view_.dialog.title = "Abgemeldet";
    view_.dialog.message = s.status;
  }
  if (camera_wanted()) {
    if (camera_state == CameraState::Closed) open_camera();
    // The Closed test stands above, so the reopening happens in the next tick. A failure without a
    // retry deadline stays Failed.
    if (camera_state == CameraState::Failed && passed(camera_retry_deadline, now())) {
      camera_retry_deadline.reset();
      camera_state = CameraState::Closed;
    }
  } else if (camera_state == CameraState::Open || camera_state == CameraState::Failed) {
    close_camera();
  }
}

void Controller::phase_msgs() {
  CameraOpenMessage m;
  while (camera_open_rx.try_recv(m) == app::RecvStatus::Got) apply_camera_message(std::move(m));
}

void Controller::phase_lock() {
  const double t = now();
  // A deadline that passes while the camera is not open stays set and takes effect as soon as it
  // is.
  if (passed(lock_deadline, t) && camera_state == CameraState::Open) {
    lock_deadline.reset();
    lock_camera_exposure(lock_then_calibrate);
  }
  regulate_exposure();
  if (passed(calibrate_up_deadline, now())) {
    calibrate_up_deadline.reset();
    // A negative age counts as no picture, as does one of 1500 ms or more. The deadline is already
    // cleared, so a stale picture ends this attempt instead of repeating it each tick.
    const double age = frame_age_ms();
    if (camera_state == CameraState::Open && age >= 0 && age < 1500) {
      set_status("Suche Board und 20 … (Board leer lassen)", false);
      core::command(core, {{"cmd", "calibrate_up"}, {"up_deg", -90.0}});
    } else {
      phase = Phase::Setup;
      set_status("Die Webcam liefert gerade kein Bild – Kalibrieren nicht möglich. Kamera wird neu gestartet …", true);
    }
  }
  if (passed(prior_deadline, now())) {
    prior_deadline.reset();
    if (settings.calibration) {
      // Set before the command is sent, so the flag already stands when the answer is polled.
      zoom_remeasure_pending = true;
      core::command(core, {{"cmd", "calibrate_prior"}, {"prior", settings.calibration->board_to_image}});
    }
  }
}

void Controller::phase_events() {
  // The limit keeps a flood of events from holding up the later phases; what is left is polled in
  // the next tick.
  for (int i = 0; i < 200; ++i) {
    auto text = core::take_core_string(core::api().poll(core.handle()));
    if (!text) break;
    handle_core_event(*text);
  }
}

void Controller::phase_updates() {
  const double t = now();
  if (cloud_snapshot.signed_in && (!last_update_check || t - *last_update_check >= 600.0)) {
    if (auto token = cloud::session_token(cloud)) {
      // The time is noted only once a token was there. Without one the next tick tries again
      // instead of waiting 600 seconds.
      last_update_check = t;
      updater::start_check(update, *token);
    }
  }
  std::optional<nlohmann::json> manifest;
  std::optional<std::filesystem::path> downloaded;
  bool busy;
  std::uint32_t progress;
  std::string result_text;
  {
    // The update threads share this state, so it is copied under the lock and used after the lock
    // is released.
    std::lock_guard<std::mutex> lock(update->mutex);
    manifest = update->manifest;
    downloaded = update->package_path;
    busy = update->busy;
    progress = update->progress;
    result_text = update->status_text;
  }
  view_.update_available = !busy && manifest.has_value() && !downloaded.has_value();
  if (busy) view_.update_status_text = fmt("Update wird geladen … {} %", progress);
  else if (!result_text.empty()) view_.update_status_text = fmt("{} · installiert: {}", result_text, app::kAppVersion);
  else view_.update_status_text = fmt("Installiert: Version {}", app::kAppVersion);

  std::string version;
  if (manifest && manifest->is_object() && manifest->value("version", nlohmann::json()).is_string())
    version = (*manifest)["version"].get<std::string>();
  // Each new version is offered once and then remembered. While another dialog is open or a
  // download is busy nothing is remembered, so the offer comes later.
  if (!version.empty() && version != offered_update_version && !busy && pending_dialog == kNoDialog) {
    offered_update_version = version;
    std::string notes;
    if (manifest->value("notes", nlohmann::json()).is_string()) notes = (*manifest)["notes"].get<std::string>();
    show_dialog(2);
    view_.dialog.title = fmt("Update {} verfügbar", version);
    view_.dialog.message =
        fmt("Installiert: {}{}\n\nDie App startet danach kurz neu. Kalibrierung und Einstellungen bleiben erhalten.",
            app::kAppVersion, notes.empty() ? std::string() : "\n\n" + notes);
  }
  // Installing waits while a round being played holds darts: Playing with one dart waits, Playing
  // with none goes ahead.
  if (downloaded && (phase != Phase::Playing || round.darts.empty())) {
    std::optional<std::filesystem::path> path;
    {
      std::lock_guard<std::mutex> lock(update->mutex);
      // Taking the path out under the lock means a failed install is not repeated in the next
      // tick. A moved-from optional still counts as filled, hence the reset. The install itself
      // runs without the lock.
      path = std::move(update->package_path);
      update->package_path.reset();
    }
    if (path) {
      if (Status s = updater::install_update(*path); !s) {
        std::lock_guard<std::mutex> lock(update->mutex);
        update->status_text = fmt("Update-Installation fehlgeschlagen: {}", s.error());
      } else {
        quit_requested = true;
      }
    }
  }
}

void Controller::phase_preview() {
  if (camera_state == CameraState::Open) {
    const double age = frame_age_ms();
    view_.camera_message = age >= 0 && age < 1500 ? "" : "Die Webcam liefert gerade kein Bild …";
    const double t = now();
    // At most about 30 pictures per second, and none on pages above 3. The camera message above is
    // refreshed even then.
    if (t - last_preview_at < 0.033 || page > 3) return;
    last_preview_at = t;
    const bool b = board_view && page == 1;
    std::optional<nlohmann::json> source;
    // The manual editor comes first and shows no overlay until its points give a homography.
    // Outside calibration and review the stored calibration is used, otherwise the result that is
    // still pending.
    if (manual_points) {
      if (manual_homography) source = matrix_json(*manual_homography);
    } else if (phase != Phase::Calibrating && phase != Phase::Review) {
      if (settings.calibration) source = settings.calibration->board_to_image;
    } else if (pending_calibration && pending_calibration->is_object() && pending_calibration->contains("board_to_image")) {
      source = (*pending_calibration)["board_to_image"];
    }
    if (source && !source->is_array()) source.reset();
    nlohmann::json request = {{"max_w", 1280},
                              {"max_h", 720},
                              {"view", "camera"},
                              {"marks", phase == Phase::Playing ? preview_marks(round.darts) : nlohmann::json::array()},
                              {"rings", true}};
    // The board view needs a matrix. Without one the request stays a plain camera picture, even if
    // the board view is chosen.
    if (b && source) {
      request["view"] = "board";
      request["h"] = *source;
      request["radius_mm"] = 225;
      request["max_w"] = 720;
      request["max_h"] = 720;
    } else if (source) {
      if (auto m = core::matrix3_from_json(*source)) {
        core::Matrix3 h = *m;
        // Only the camera view includes the registration; the board view sends its matrix
        // unchanged.
        if (phase == Phase::Playing && registration) h = core::matrix3_mul(*registration, h);
        request["h"] = matrix_json(h);
        // The matrix can be sent with the rings off: in Ready with a stored calibration, "h" is
        // set and "rings" is false.
        request["rings"] = manual_points.has_value() || phase == Phase::Review || phase == Phase::Playing;
      }
    }
    // The buffer is moved out and back again, also when no picture came, so its memory can serve
    // the next call.
    std::vector<std::uint8_t> buffer = std::move(preview_buffer);
    preview_buffer.clear();
    const auto image = core::preview(core, request, buffer);
    preview_buffer = std::move(buffer);
    // The same frame is not published twice, unless the view was switched in between.
    if (image && (image->frame != last_preview_frame || b != last_preview_board_view)) {
      last_preview_frame = image->frame;
      last_preview_board_view = b;
      // The size comes from the picture and not from the buffer: 1280 × 720 at 4 bytes per pixel
      // is 3,686,400 bytes. Pixels, size and serial change under one lock, so a reader holding it
      // sees them together.
      const size_t bytes = static_cast<size_t>(image->width) * image->height * 4;
      std::lock_guard<std::mutex> lock(preview->mutex);
      preview->pixels.assign(preview_buffer.begin(), preview_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
      preview->width = image->width;
      preview->height = image->height;
      preview->serial += 1;
      preview->no_image = false;
    }
    return;
  }
  view_.camera_message = camera_state == CameraState::Opening  ? "Kamera wird geöffnet …"
                         : camera_state == CameraState::Failed ? status
                                                               : "Keine Kamera";
  std::lock_guard<std::mutex> lock(preview->mutex);
  // The old pixels stay in place; only the flag says that they are not current.
  preview->no_image = true;
}

}  // namespace arwk::controller
