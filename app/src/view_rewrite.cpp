// The tick's last phase: the view snapshot rewritten from the controller's members.
#include <cmath>

#include "controller.h"
#include "core_api.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

// Gives JSON null for a non-object or a missing key, so callers test the type of the result
// instead of handling an exception. A found value comes back as a copy.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// Makes a usable divisor: a missing, zero, negative or non-integer value gives 1.0, so dividing by
// the result can't divide by zero.
double positive_or_one(const nlohmann::json& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > 0) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() > 0) return static_cast<double>(v.get<std::int64_t>());
  return 1.0;
}

}  // namespace

std::vector<app::TurnDartView> turn_dart_views(const std::vector<RoundDart>& darts) {
  std::vector<app::TurnDartView> out;
  for (const auto& d : darts)
    out.push_back({d.segment, static_cast<std::int32_t>(static_cast<std::uint32_t>(d.points)), d.adopted});
  return out;
}

std::vector<app::SetupCheckLine> setup_check_lines(const std::vector<setup_check::SetupCheckItem>& items) {
  std::vector<app::SetupCheckLine> out;
  for (const auto& i : items) out.push_back({i.label, i.detail, i.hint, static_cast<std::uint32_t>(i.level)});
  return out;
}

// Writes into the existing view_ instead of building a new one, so a field not assigned here keeps
// the value it had before the tick.
void Controller::phase_view() {
  const bool w = camera_wanted();
  const cloud::CloudStatus& f = cloud_snapshot;
  // An age of -1 stands for a camera that isn't open. The picture counts as live from 0 up to but
  // not including 1500 ms: 1499 is live, 1500 adds "kein Bild" below.
  const double age = camera_state == CameraState::Open ? frame_age_ms() : -1.0;
  const bool live = camera_state == CameraState::Open && age >= 0 && age < 1500;
  app::ViewState& v = view_;
  v.logged_in = w;
  v.user_name = f.user_name.empty() ? settings.username : f.user_name;
  v.web_game_status_text = f.status;
  if (f.pending_count > 0) v.web_game_status_text += fmt(" · {} wartend", f.pending_count);
  if (!f.last_delivery.empty()) v.web_game_status_text += fmt("\nZuletzt: {}", f.last_delivery);
  v.connection_state = f.web_game ? 0 : (f.signed_in || f.linked) ? 1 : 2;
  // With no camera wanted, a cloud status other than signed-out or sign-in progress is taken as
  // the reason the login did not succeed and goes to the login message.
  if (w || f.status == "Abgemeldet" || f.status == "Nicht angemeldet" || starts_with(f.status, "Anmeldung …"))
    v.login_message.clear();
  else
    v.login_message = f.status;
  // The flag is only cleared here, never set. It survives the tick while the status still reports
  // a running sign-in or session check and the camera isn't wanted.
  if (w || !(starts_with(f.status, "Anmeldung …") || starts_with(f.status, "Sitzung wird geprüft"))) v.login_busy = false;
  v.app_state = phase_name(phase);
  v.status_text = status;
  v.status_alert = status_alert;
  v.hint_text = hint;
  switch (camera_state) {
    case CameraState::Closed: v.camera_status_text = "aus"; break;
    case CameraState::Opening: v.camera_status_text = "wird geöffnet …"; break;
    case CameraState::Open:
      v.camera_status_text = fmt("{} · {}×{}{}", camera_display_name(), member(camera_info, "width").dump(),
                                 member(camera_info, "height").dump(), live ? "" : " · kein Bild");
      break;
    case CameraState::Failed: v.camera_status_text = "nicht verfügbar – neuer Versuch …"; break;
  }
  // An open camera without a fresh frame gets the same level 1 as one that is still opening;
  // closed and failed both give 2.
  v.camera_level = camera_state == CameraState::Opening ? 1 : camera_state == CameraState::Open ? (live ? 0 : 1) : 2;
  if (!settings.calibration) {
    v.calibration_status_text = "noch nicht kalibriert";
    v.calibration_level = 2;
  } else if (!settings.setup_check) {
    v.calibration_status_text = "kalibriert";
    v.calibration_level = 0;
  } else {
    const auto title = member(*settings.setup_check, "title");
    v.calibration_status_text = title.is_string() ? title.get<std::string>() : "kalibriert";
    const auto verdict = member(*settings.setup_check, "verdict");
    // A missing verdict arrives as null, matches neither string and so lands on the middle level
    // 1.
    v.calibration_level = verdict == "RED" ? 2 : verdict == "GREEN" ? 0 : 1;
  }
  v.play_notice = phase == Phase::Playing && last_latency_ms > 0 ? fmt("Bild → Ergebnis {:.0} ms", last_latency_ms) : "";
  v.round_number = static_cast<std::int32_t>(round.number);
  v.turn_darts = turn_dart_views(round.darts);
  std::int64_t sum = 0;
  for (const auto& d : round.darts) sum += d.points;
  v.points_sum = static_cast<std::int32_t>(sum);
  if (!setup_items) {
    v.setup_check_summary.clear();
    v.setup_check_rows.clear();
  } else {
    // The worst item decides the grade: levels 0, 2, 1 give 2, "Verbesserbar". An empty list
    // starts at 1, so it reads "Gut" and never "Perfekt kalibriert".
    std::uint32_t g = setup_items->empty() ? 1 : 0;
    for (const auto& i : *setup_items) g = std::max(g, static_cast<std::uint32_t>(i.level));
    v.setup_check_summary = g == 0 ? "Perfekt kalibriert" : g == 1 ? "Gut" : "Verbesserbar";
    v.setup_check_grade = static_cast<std::int32_t>(g);
    v.setup_check_rows = setup_check_lines(*setup_items);
  }
  // The consent has three states. An empty optional equals neither true nor false, so a user who
  // was not asked yet falls through to the last text, and the upload flag below stays off as well.
  const char* consent = settings.diagnostics_consent == true    ? "Zustimmung erteilt."
                        : settings.diagnostics_consent == false ? "Keine Zustimmung – es werden keine Diagnose-Berichte gesendet."
                                                                : "Noch nicht gefragt.";
  const std::string error = reports.last_upload_error();
  v.diagnostics_status_text = fmt("{} Gesendet: {} · wartend: {}{}", consent, reports.uploaded_files(),
                                  reports.pending_files(), error.empty() ? "" : " · " + error);
  v.diagnostics_upload_enabled = settings.diagnostics_consent == true && settings.diagnostics_upload;
  v.recording_enabled = recording.has_value();
  v.surround_enabled = settings.miss_radius_mm > 250.0;
  v.quit_requested = quit_requested;
  v.manual_mode = manual_points.has_value();
  v.manual_points.clear();
  if (manual_points) {
    // Points are scaled from pixels to fractions of the picture: x = 960 at width 1920 becomes
    // 0.5. Without a known size the divisor is 1 and the pixel values pass through unchanged.
    const double iw = positive_or_one(member(camera_info, "width")), ih = positive_or_one(member(camera_info, "height"));
    for (const auto& [x, y] : *manual_points) v.manual_points.emplace_back(static_cast<float>(x / iw), static_cast<float>(y / ih));
  }
  v.manual_hint_text = manual_hint;
}

}  // namespace arwk::controller
