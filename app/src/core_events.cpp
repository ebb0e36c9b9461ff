// The core's events, the detection start, the calibration flow and the throw evaluation.
#include <cmath>
#include <limits>

#include "app_clock.h"
#include "app_log.h"
#include "controller.h"
#include "core_api.h"
#include "core_calls.h"
#include "protocol.h"
#include "saturating.h"
#include "text_format.h"
#include "unicode_text.h"

namespace arwk::controller {

namespace {

// The calibration finds the plane of the wires; real boards' wires stand about this far in front
// of the face where the tips score.
constexpr double kCalibratedPlaneAboveFaceMm = 2.7;

double now() { return app_clock::steady_seconds(); }

// Gives JSON null for a non-object or a missing key, so lookups can be chained through absent
// levels without a check at each one. The result is a copy, and changing it leaves obj as it was.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

std::string text_or_empty(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : ""; }

// Fractions, texts, null and unsigned values too large for a signed 64-bit integer become 0.
std::int64_t signed_or_zero(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  return v.is_number_integer() ? v.get<std::int64_t>() : 0;
}

// Negative, fractional or missing sizes become 0, which then fails the size comparison in
// start_detection against a calibration with real dimensions.
std::uint32_t dimension(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(v.get<std::int64_t>());
  return 0;
}

// compare limits the range to the text's length, so a text shorter than the prefix simply does not
// match.
bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

// Arm count 2 and round 3 give "a2-r3". The arm count keeps apart equal round numbers from
// different arms.
std::string round_label(std::uint32_t arm_count, std::int64_t round) { return fmt("a{}-r{}", arm_count, round); }

// Maps the status code first and then refines it by reason. A code without an entry here is shown
// as it came, and an unlisted reason falls to the last choice of its group.
std::string result_status_text(const nlohmann::json& result) {
  const std::string status = text_or_empty(member(result, "status"));
  const std::string reason = text_or_empty(member(result, "reason"));
  std::string t;
  if (status == "READY") t = "Bereit – werfen!";
  else if (status == "WAIT")
    t = reason == "HIDDEN_DART_PENDING"            ? "Verdeckter Pfeil – Hand aus dem Bild, er wird gesucht …"
        : reason == "LARGE_INTERACTION_OR_LIGHTING" ? "Hand/Lichtwechsel – warte …"
                                                    : "Warte …";
  else if (status == "DART_CANDIDATE")
    t = reason == "REVEALED_AFTER_PARTIAL_TAKEOUT" ? "Verdeckter Pfeil nachgezählt" : "Treffer erkannt";
  else if (status == "BOUNCER_CANDIDATE")
    t = reason == "OUTSIDE_MISS_LIMIT" ? "Außerhalb der Zählgrenze" : "Kein neuer Pfeil (Bouncer?)";
  else if (status == "POSITION_UNRESOLVED")
    t = reason == "NO_DART_SHAFT"                          ? "Kein Pfeil erkannt (kein Schaft)"
        : reason == "NEAR_EXISTING_POINT"                  ? "Gleiche Stelle wie ein vorhandener Pfeil"
        : reason == "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION" ? "Treffer wird bestätigt …"
                                                           : fmt("Position unklar ({})", reason);
  else if (status == "REMOVAL_PENDING") t = "Pfeil verschwunden? Wird geprüft …";
  else if (status == "DART_REMOVED") t = "Pfeil herausgefallen";
  else if (status == "EMPTY_PENDING") t = "Board wird als leer bestätigt …";
  else if (status == "EMPTY_RESET") t = "Board leer – nächster Spieler";
  else if (status == "ROUND_FULL") t = "3 Pfeile – bitte ziehen";
  else if (status == "CALIBRATION_REJECTED")
    t = reason == "CAMERA_MOVED_OR_VIEW_OBSCURED" ? "Kamera bewegt oder verdeckt – vermesse neu …"
                                                  : fmt("Kalibrierung passt nicht ({})", reason);
  else t = status;
  // A missing flag reads as null, which does not equal true. The hidden-dart text replaces
  // whatever was chosen above, except for a newly recognised dart, whose message must stay
  // visible.
  if (member(member(result, "engine_flags"), "hidden_pending") == true && status != "DART_CANDIDATE")
    t = "Ein Pfeil ist noch nicht sicher erkannt (verdeckt oder überlappt) – einfach weiterwerfen. Beim Ziehen zuerst "
        "den vorderen Pfeil ziehen, dann wird er nachgezählt.";
  return t;
}

// Compares prefixes, so a code followed by further detail still finds its text. An unknown or
// empty reason ends in the general message.
std::string rejection_hint(const std::string& reason) {
  if (starts_with(reason, "CLICK_OUTSIDE_BOARD")) return "Der Klick lag außerhalb des Boards.";
  if (starts_with(reason, "CLICK_NOT_INSIDE_SECTOR_20"))
    return "Der Klick lag nicht in einem Sektor – genau in das Feld der 20 klicken.";
  if (starts_with(reason, "CALIBRATION_QUALITY_BELOW_THRESHOLD"))
    return fmt("Board nicht genau genug erkannt. Licht verbessern, Board ganz ins Bild, Kamera ruhig. ({})", reason);
  if (starts_with(reason, "NO_CAMERA_FRAME")) return "Noch kein Kamerabild.";
  return fmt("Board nicht gefunden: {}", reason);
}

// Entry point for the core's event texts: parses one and passes it to the handler for its type.
// Unknown types are counted but otherwise ignored.
void Controller::handle_core_event(const std::string& text) {
  events_handled += 1;
  const nlohmann::json event = nlohmann::json::parse(text, nullptr, false);
  if (event.is_discarded()) {
    const std::string valid = utf8_lossy(text);
    // Keeps at most 200 characters, not bytes. The lead byte gives each character's length, so the
    // cut falls between characters: 200 two-byte letters keep 400 bytes. utf8_lossy has to run
    // first, because the stepping relies on valid sequences.
    size_t chars = 0, end = 0;
    while (end < valid.size() && chars < 200) {
      const unsigned char c = static_cast<unsigned char>(valid[end]);
      end += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++chars;
    }
    bad_event_text = valid.substr(0, std::min(end, valid.size()));
    return;
  }
  const std::string type = text_or_empty(member(event, "type"));
  if (type == "step") {
    step_events += 1;
    if (const auto frame = member(event, "frame"); frame.is_number_unsigned()) step_frame = frame.get<std::uint64_t>();
  }
  if (type == "arm") return on_arm_event(event);
  if (type == "step") return on_step_event(event);
  // A result adopted from elsewhere goes straight to the throw evaluation. It skips the step
  // bookkeeping, so last_result and last_latency_ms keep their earlier values.
  if (type == "adopt") return evaluate_throw(member(event, "result"), true);
  if (type == "error") {
    const std::string where = text_or_empty(member(event, "where"));
    const std::string error = text_or_empty(member(event, "error"));
    hint = fmt("Fehler ({}): {}", where, error);
    // A board command that waited for "arm" or "calibrate" gets the core's error code.
    if (pending_board_command) reply_board_command(false, error.empty() ? "CORE_ERROR" : error);
    return;
  }
  if (type == "camera") return on_camera_event(event);
  if (type == "calibrate" || type == "calibrate_up") return on_calibrate_event(event);
  if (type == "calibrate_prior") return on_calibrate_prior_event(event);
}

// Completes what start_detection requested. Only here does the phase become Playing, and a waiting
// board command gets its answer on both paths.
void Controller::on_arm_event(const nlohmann::json& event) {
  const auto r = member(event, "result");
  const auto error = member(r, "error");
  if (!r.is_object() || error.is_string()) {
    // An answer without a result object is no confirmation that the core is armed.
    const std::string e = error.is_string() ? error.get<std::string>() : "ARM_RESULT_MISSING";
    armed = false;
    phase = Phase::Ready;
    set_alert_status(e.find("FEATURES_INSUFFICIENT") != std::string::npos
                         ? "Zu wenig Bildstruktur für die Kamerawache – Licht/Ausschnitt prüfen."
                         : fmt("Start fehlgeschlagen: {}", e));
    reply_board_command(false, e);
    return;
  }
  // A take-out still open in the old round is closed before that round is replaced below, as its
  // id would be lost with it.
  if (auto id = round.close_pending_takeout()) {
    // The closing take-out belongs to the turn of its throws: the context taken at its first one.
    std::optional<cloud::TransportContext> ctx = transport_override ? transport_override
                                                 : turn_context     ? turn_context
                                                                    : cloud::transport_context(cloud);
    if (ctx) (void)cloud::enqueue(cloud, *ctx, *id, 2, "arwk.takeout", protocol::takeout_payload(*id, true));
  }
  // The old round's report is finished under the label it was recorded with, so this must come
  // before the arm count rises and round is replaced.
  reports::finish_round(reports, round_label(arm_count, round.number));
  arm_count += 1;
  round = Round::make();
  // The transport contexts and the registration matrix belong to the previous arm; the next throw
  // takes a new context.
  transport_override.reset();
  turn_context.reset();
  registration.reset();
  armed = true;
  last_result = r;
  nlohmann::json data = r;
  data["arm"] = arm_count;
  reports::record_setup_event(reports, "armed", data, std::nullopt);
  phase = Phase::Playing;
  app::log_line(fmt("armed ({})", arm_count));
  set_status("Bereit – werfen!", false);
  reply_board_command(true, "Board bereit");
}

// Handles one processed frame: updates the registration, writes diagnostics and event records,
// adds a health record at intervals and finally evaluates the result. A step without a result
// still does the earlier parts.
void Controller::on_step_event(const nlohmann::json& event) {
  last_camera_activity = now();
  const auto s = member(event, "step");
  const auto lat = member(event, "latency_ms");
  const double latency = lat.is_number() ? lat.get<double>() : 0.0;
  const auto h = member(member(s, "registration"), "h");
  // A missing or unreadable matrix leaves the last good registration in place.
  if (h.is_array())
    if (auto m = core::matrix3_from_json(h)) registration = *m;
  const auto result = member(s, "result");
  if (!member(s, "snapshot").is_null()) {
    const std::string label = round_label(arm_count, signed_or_zero(member(result, "round")));
    reports::record_diagnostics(reports, label, s, latency);
    if (!result.is_null()) {
      const std::string status = text_or_empty(member(result, "status"));
      const std::string reason = text_or_empty(member(result, "reason"));
      // READY that is unchanged or carries no reason is the idle state and would otherwise fill
      // the report with records.
      const bool quiet_ready = status == "READY" && (member(result, "unchanged") == true || reason.empty());
      const std::string key = fmt("{}|{}|{}", status, reason, member(member(s, "snapshot"), "epoch").dump());
      // These three states are recorded each time they arrive, even with the same key or within
      // the 0.25 s pause.
      const bool always = status == "EMPTY_RESET" || status == "DART_REMOVED" || status == "DART_CANDIDATE";
      // Other states need a new key and 0.25 s since the last record. A WAIT arriving 0.1 s after
      // another event is skipped, but the stored key stays as it was, so the same WAIT is recorded
      // if a later step still carries it after the pause.
      if (!quiet_ready && (always || (key != last_event_key && now() - last_event_at >= 0.25))) {
        last_event_key = key;
        last_event_at = now();
        nlohmann::json request = {{"view", "camera"}, {"max_width", 1920}, {"quality", 88}};
        // Names the step's own frame so that the picture requested matches the result being
        // recorded, rather than a later camera image.
        if (event.contains("frame")) request["frame"] = event["frame"];
        // The image is only requested from the core when reports are enabled, which spares the
        // encoding otherwise.
        reports::record_event(reports, label, s, latency,
                              reports.enabled() ? core::jpeg(core, request) : std::nullopt);
      }
    }
  }
  // At most one health record a minute, and only while steps arrive. A latency that is not finite
  // is written as null.
  if (now() - last_health_at >= 60.0) {
    last_health_at = now();
    reports::record_setup_event(
        reports, "health",
        {{"latency_ms", std::isfinite(latency) ? nlohmann::json(latency) : nlohmann::json()},
         {"gate", member(s, "gate")},
         {"light", camera_stats()},
         {"controls", member(camera_info, "controls")},
         {"settings",
          {{"exposure", settings.exposure ? nlohmann::json(*settings.exposure) : nlohmann::json()},
           {"digital_zoom", settings.digital_zoom},
           {"denoise", settings.denoise},
           {"powerline", settings.powerline}}},
         {"registration", member(s, "registration")},
         {"camera",
          {{"width", member(camera_info, "width")},
           {"height", member(camera_info, "height")},
           {"fps", member(camera_info, "fps")},
           {"backend", member(camera_info, "backend")}}},
         {"upload_pending", reports.pending_files()}},
        std::nullopt);
  }
  // Steps without a result leave the last result and latency untouched.
  if (!result.is_null()) {
    last_latency_ms = latency;
    last_result = result;
    evaluate_throw(result, false);
  }
}

// A lost camera is closed and scheduled for reopening, while a stall only changes the status and
// waits for "resumed" or "lost".
void Controller::on_camera_event(const nlohmann::json& event) {
  const std::string state = text_or_empty(member(event, "state"));
  if (state == "lost") {
    app::log_line(fmt("camera lost: {}", event.dump()));
    reports::record_setup_event(reports, "camera_lost", event, std::nullopt);
    // Read before close_camera, so the request to press start again depends on whether a game was
    // running when the picture was lost.
    const Phase was = phase;
    close_camera();
    // Set after close_camera so that Failed is the state that remains while the reopening waits.
    camera_state = CameraState::Failed;
    schedule_camera_reopen();
    set_alert_status(fmt("Die Webcam liefert keine Bilder (USB-Kabel, Treiber oder von einem anderen Programm "
                         "belegt?). Neuer Versuch …{}",
                         was == Phase::Playing ? " Danach bitte „Starten“." : ""));
  } else if (state == "stalled") {
    set_alert_status("Die Webcam liefert kein Bild mehr – warte kurz, sonst wird sie neu gestartet …");
    reports::record_setup_event(reports, "camera_stalled", event, std::nullopt);
  } else if (state == "resumed") {
    set_status(phase == Phase::Playing ? "Bereit – werfen!" : "Webcam liefert wieder Bilder.", false);
    reports::record_setup_event(reports, "camera_resumed", event, std::nullopt);
  }
}

// Sorts a calibration answer into three outcomes: a remote one is stored and started at once, a
// local one waits for the user's confirmation, and a rejected one asks for a click or reports back
// to the remote side. An accepted flag without a matrix counts as rejected.
void Controller::on_calibrate_event(const nlohmann::json& event) {
  const auto r = member(event, "result");
  const bool remote = member(event, "tag") == "remote";
  reports::record_setup_event(reports, remote ? "remote_calibration" : "calibration", r,
                              core::jpeg(core, {{"view", "camera"}, {"max_width", 1920}, {"quality", 88}}));
  const bool image_up = member(r, "orientation_source") == "IMAGE_UP";
  if (member(r, "accepted") == true && !member(r, "board_to_image").is_null()) {
    // The board was found from the upright image alone and the position of the 20 is in doubt, so
    // nothing is kept and the user must click. A remote calibration passes over this question.
    if (image_up && member(member(r, "report"), "orientation_uncertain") == true && !remote) {
      phase = Phase::Calibrating;
      pending_calibration.reset();
      app::log_line("calibration found the board, orientation uncertain");
      set_alert_status("Board gefunden, aber die Lage der 20 ist nicht eindeutig – bitte im Bild auf das Feld der 20 klicken.");
    } else if (remote) {
      // store_calibration puts the new values into the settings before writing them to disk, so
      // detection can start with them even when saving fails.
      if (Status s = store_calibration(r); !s) set_alert_status(fmt("Kalibrierung konnte nicht gespeichert werden: {}", s.error()));
      start_detection();
    } else {
      // Held back here and not yet in the settings; the previous calibration stays in force until
      // the user confirms.
      pending_calibration = r;
      setup_items = rate_calibration(r);
      phase = Phase::Review;
      set_status("Rot markiert ist die 20 – stimmt das? Dann „Übernehmen & Starten“, sonst im Bild auf die richtige 20 klicken.",
                 false);
      const auto rms = member(member(r, "report"), "rms_px");
      // Without a numeric error value the text shows NaN instead of a false 0.00.
      hint = fmt("Passgenauigkeit {:.2} px{}. Ringe und Drähte prüfen.", rms.is_number() ? rms.get<double>() : std::nan(""),
                 image_up ? " · 20 automatisch erkannt" : "");
    }
    return;
  }
  std::string reason = text_or_empty(member(r, "rejection"));
  // The rejection code has priority; the error field is only read when there is no rejection text.
  if (!member(r, "rejection").is_string()) reason = text_or_empty(member(r, "error"));
  if (remote) {
    reply_board_command(false, fmt("Kalibrierung abgelehnt: {}", reason));
    phase = Phase::Ready;
    return;
  }
  phase = Phase::Calibrating;
  app::log_line(fmt("calibration not accepted: {}", reason.empty() ? std::string("?") : reason));
  set_alert_status(image_up ? "Board nicht automatisch gefunden – bitte im Bild auf das Feld der 20 klicken."
                            : "Kalibrierung nicht gelungen – bitte erneut auf die 20 klicken.");
  hint = rejection_hint(reason);
}

// Receives the re-measurement that starts from the stored matrix. It serves two callers, told
// apart by zoom_remeasure_pending: a changed zoom, and a board or camera that moved during play.
void Controller::on_calibrate_prior_event(const nlohmann::json& event) {
  const auto r = member(event, "result");
  // Cleared whatever the outcome, otherwise check_camera_moved would wait for an answer for good
  // and never ask again.
  prior_pending = false;
  const auto old_h = settings.calibration ? core::matrix3_from_json(settings.calibration->board_to_image) : std::nullopt;
  const auto new_h = core::matrix3_from_json(member(r, "board_to_image"));
  double shift = std::nan("");
  bool usable = false;
  // The shift needs both matrices. Without a stored calibration or a readable new one it stays NaN
  // and the result is not usable.
  if (member(r, "accepted") == true && old_h && new_h) {
    shift = core::ring_shift_px(*old_h, *new_h);
    usable = true;
  }
  nlohmann::json data = r.is_object() ? r : nlohmann::json::object();
  data["ring_shift_px"] = std::isfinite(shift) ? nlohmann::json(shift) : nlohmann::json();
  data["darts_in_round"] = round.darts.size();
  reports::record_setup_event(reports, zoom_remeasure_pending ? "zoom_calibration" : "auto_calibration", data,
                              core::jpeg(core, {{"view", "camera"}, {"max_width", 1920}, {"quality", 88}}));
  if (zoom_remeasure_pending) {
    const bool restart = start_after_remeasure;
    // Both flags are copied and cleared before start_detection is called, because that method may
    // set them again for another re-measurement.
    zoom_remeasure_pending = start_after_remeasure = false;
    if (usable) {
      if (Status s = store_calibration(r); !s) {
        set_alert_status(fmt("Kalibrierung konnte nicht gespeichert werden: {}", s.error()));
        return;
      }
      // Detection starts on an empty board, so with darts in the round the new calibration is kept
      // but the user has to pull them and start by hand.
      if (restart && round.darts.empty()) {
        start_detection();
      } else {
        phase = Phase::Ready;
        set_status(restart ? "Neu vermessen. Pfeile ziehen, dann „Starten“." : "Nach dem Zoomen neu vermessen.", false);
      }
    } else {
      // Falls back to a full calibration and carries the wish to start over to it.
      start_after_calibration = restart;
      start_calibration();
    }
    return;
  }
  // After a movement a shift of up to 200 px is accepted: 3.4 px is stored, while 250 px counts as
  // a failed attempt. The zoom path above has no such limit.
  if (usable && std::isfinite(shift) && shift <= 200.0) {
    auto_remeasure_failures = 0;
    moved_since.reset();
    if (Status s = store_calibration(r); !s) {
      set_alert_status(fmt("Kalibrierung konnte nicht gespeichert werden: {}", s.error()));
      return;
    }
    // Darts in the board prevent an automatic restart. The core is disarmed and the phase returns
    // to Ready, while throws already counted stay counted.
    if (!round.darts.empty()) {
      armed = false;
      core::command(core, {{"cmd", "disarm"}});
      phase = Phase::Ready;
      set_status(fmt("Neu vermessen ({:.1} px). Pfeile ziehen, dann „Starten“.", shift), false);
      hint = "Gezählte Würfe dieser Runde bleiben gezählt.";
    } else {
      hint = fmt("Automatisch nachkalibriert (Verschiebung {:.1} px).", shift);
      start_detection();
    }
    return;
  }
  // Counts failures in a row, since a success sets it back to 0. The first four name the reason;
  // from the fifth on the hint asks for a manual calibration. moved_since is left alone, so
  // check_camera_moved can try again.
  auto_remeasure_failures += 1;
  if (auto_remeasure_failures >= 5) {
    hint = "Automatisches Nachkalibrieren gelingt nicht – bitte „Kalibrieren“.";
  } else {
    std::string why = member(r, "rejection").is_string() ? r["rejection"].get<std::string>()
                      : member(r, "error").is_string()   ? r["error"].get<std::string>()
                                                         : "Verschiebung zu groß";
    hint = fmt("Nachkalibrieren noch nicht möglich ({}) – neuer Versuch …", why);
  }
}

// Checks that the stored calibration fits the present camera image and zoom, then asks the core to
// arm. Missing calibration and wrong size answer a waiting board command with an error code.
void Controller::start_detection() {
  if (!settings.calibration) {
    set_alert_status("Bitte zuerst kalibrieren.");
    reply_board_command(false, "NO_CALIBRATION");
    return;
  }
  const auto& cal = *settings.calibration;
  const std::uint32_t w = dimension(member(camera_info, "width")), h = dimension(member(camera_info, "height"));
  // The matrix is in pixels of the calibrated image, so both dimensions must match exactly; a
  // 1280×720 calibration is refused for a 1920×1080 picture.
  if (w != cal.width || h != cal.height) {
    set_alert_status(fmt("Kamerabild {}×{} passt nicht zur Kalibrierung {}×{} – bitte neu kalibrieren.", w, h, cal.width,
                         cal.height));
    reply_board_command(false, "CALIBRATION_SIZE_MISMATCH");
    return;
  }
  // Digital zoom may differ by up to 0.05, so 1.00 against 1.10 re-measures. The camera's own zoom
  // is compared for equality, and only when both the calibration and the camera report a value.
  bool remeasure = std::abs(cal.digital_zoom - settings.digital_zoom) > 0.05;
  if (auto z = camera_control("zoom"); z && cal.zoom) {
    const auto v = member(*z, "value");
    if (v.is_number_integer() && signed_or_zero(v) != *cal.zoom) remeasure = true;
  }
  if (remeasure) {
    zoom_remeasure_pending = true;
    start_after_remeasure = true;
    // Nothing is armed yet. on_calibrate_prior_event stores the result and calls this method
    // again; store_calibration then records the current zoom values, so the second pass does not
    // find the same difference.
    core::command(core, {{"cmd", "calibrate_prior"}, {"prior", cal.board_to_image}});
    return;
  }
  set_status("Starte – Board muss leer sein …", false);
  nlohmann::json options = {{"fps", 30},
                            {"miss_radius_mm", settings.miss_radius_mm},
                            {"shaft_min_mm", settings.shaft_min_mm},
                            {"miss_requires_strong", settings.miss_requires_strong},
                            {"wire_height_mm", kCalibratedPlaneAboveFaceMm}};
  if (cal.lens.is_object()) options["lens"] = cal.lens;
  // This only sends the request. The phase and armed flag change when the "arm" event arrives.
  core::command(core, {{"cmd", "arm"}, {"h", cal.board_to_image}, {"options", std::move(options)}});
}

// Needs an open camera with a recent picture. It then drops the detection, the old rating and any
// unconfirmed result before measuring again.
void Controller::start_calibration() {
  if (camera_state != CameraState::Open) {
    set_alert_status("Keine Kamera – bitte unter „Kamera“ eine Webcam wählen.");
    return;
  }
  const double age = frame_age_ms();
  // Written as a negation so that NaN is refused as well as negative ages and pictures of 1500 ms
  // or older.
  if (!(age >= 0 && age < 1500)) {
    set_alert_status("Die Webcam liefert gerade kein Bild – Kalibrieren ist erst mit Livebild möglich.");
    return;
  }
  disarm();
  setup_items.reset();
  pending_calibration.reset();
  phase = Phase::Calibrating;
  // With no exposure fixed in the settings and an adjustment less than 900 s old, the exposure
  // step is skipped and calibration is scheduled 0.3 s ahead.
  if (!settings.exposure && exposure_adjusted_at && now() - *exposure_adjusted_at < 900.0) {
    calibrate_up_deadline = now() + 0.3;
    return;
  }
  set_status("Belichtung wird eingestellt … Board leer lassen.", false);
  readjust_exposure(true);
}

// Builds a calibration from the core's result, places it in the settings and then saves them. The
// returned status concerns the saving only: rating, shared view and the core's note are updated
// even when writing fails.
Status Controller::store_calibration(const nlohmann::json& r) {
  settings::Calibration cal;
  cal.board_to_image = member(r, "board_to_image");
  const auto size = member(r, "image_size");
  // image_size is read as width, then height. A missing entry becomes 0, and start_detection then
  // refuses the calibration for a camera with a known size.
  cal.width = size.is_array() && size.size() > 0 ? dimension(size[0]) : 0;
  cal.height = size.is_array() && size.size() > 1 ? dimension(size[1]) : 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(app_clock::system_now().time_since_epoch()).count();
  // A system clock set before 1970 gives a negative time, which is stored as 0.
  cal.saved_ms = ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  if (auto z = camera_control("zoom")) {
    const auto v = member(*z, "value");
    // A value beyond the signed 64-bit range leaves zoom unset, and start_detection then skips the
    // comparison of the camera zoom.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > 9223372036854775807ull))
      cal.zoom = v.get<std::int64_t>();
  }
  cal.camera = camera_display_name();
  cal.digital_zoom = settings.digital_zoom;
  // The lens term goes with the calibration where the core found one.
  const auto lens = member(r, "lens");
  // A k1 of exactly 0 means no distortion term, so the lens is left out and start_detection sends
  // no lens option. Otherwise the lens keeps the matrix that was found together with it.
  if (lens.is_object() && member(lens, "k1").is_number() && member(lens, "k1").get<double>() != 0.0)
    cal.lens = {{"k1", member(lens, "k1")}, {"board_to_image", member(lens, "board_to_image")}};
  settings.calibration = cal;
  if (auto items = rate_calibration(r)) {
    settings.setup_check = setup_check::setup_rating(*items);
    reports::record_setup_event(reports, "setup_check", setup_check::setup_rating(*items), std::nullopt);
    setup_items = std::move(items);
  }
  Status saved = settings::save_settings(settings);
  {
    // cloud.state is shared under this mutex. The block ends before the core is called, so the
    // lock is not held during that call.
    std::lock_guard<std::mutex> lock(cloud.state->mutex);
    cloud.state->warped_view_json = member(r, "board_to_image");
  }
  (void)core::camera(core, {{"op", "record_note"}, {"kind", "calibration"}, {"data", r}});
  return saved;
}

// Called for each result that reports a moved or covered camera, and asks for a re-measurement
// once this has lasted 1.5 s. With movement from second 10.0 the first request goes out at 11.5 at
// the earliest, and after a failure the next not before 14.5. One request is open at a time.
void Controller::check_camera_moved() {
  if (!settings.calibration) return;
  if (!moved_since) moved_since = now();
  if (prior_pending) return;
  if (now() - *moved_since < 1.5) return;
  if (last_prior_at && now() - *last_prior_at < 3.0) return;
  prior_pending = true;
  last_prior_at = now();
  set_alert_status("Board oder Kamera hat sich bewegt – vermesse neu …");
  core::command(core, {{"cmd", "calibrate_prior"}, {"prior", settings.calibration->board_to_image}});
}

// Puts off the re-measurement after a zoom change. A running game is stopped and marked for
// restart, as its matrix no longer fits the picture.
void Controller::schedule_zoom_remeasure(const std::string& text) {
  if (!settings.calibration) return;
  if (phase == Phase::Playing) {
    start_after_remeasure = true;
    disarm();
  }
  // A further call moves the deadline back to 1.2 s from then, so several quick zoom steps can end
  // in one measurement.
  prior_deadline = now() + 1.2;
  set_status(fmt("{} – Board wird gleich neu vermessen …", text), false);
}

// Applies a result to the round, forwards the resulting actions and updates the status line.
// Results that arrive after play has stopped are dropped, so they cannot count a throw.
void Controller::evaluate_throw(const nlohmann::json& result, bool adopted) {
  if (phase != Phase::Playing) return;
  bool undelivered = false;
  std::string undelivered_error;
  for (auto& action : round.apply_result(result, adopted)) {
    if (auto* t = std::get_if<round_action::Throw>(&action)) {
      // The turn's first throw fixes the context, and later throws and the take-out reuse it, so
      // one turn is not split between games. If none was available, the next throw tries again.
      if (!turn_context) turn_context = cloud::transport_context(cloud);
      auto payload = protocol::throw_payload(t->entry, t->engine_id, t->dart_number);
      bool kept_back = false;
      // Without a payload or an open web game the throw is still counted locally, and the hint
      // names the missing game.
      if (payload && turn_context) {
        (*payload)["recognition_timing"] = {{"frame_to_result_ms", last_latency_ms},
                                            {"process_ms", member(result, "processMs")}};
        if (Status s = cloud::enqueue(cloud, *turn_context, t->engine_id, 1, "arwk.throw", *payload); !s) {
          // The round has already counted the throw. A failed enqueue only marks it as not sent
          // and leads to the alert below.
          kept_back = undelivered = true;
          undelivered_error = s.error();
        }
      }
      const auto seg = payload ? member(*payload, "segment") : nlohmann::json();
      app::log_line(fmt("throw {}: {} ({}){}", t->dart_number, seg.is_string() ? seg.get<std::string>() : "?", t->engine_id,
                        adopted ? " adopted" : ""));
      hint = fmt("Wurf {}: {}{}{}{}", t->dart_number, seg.is_string() ? seg.get<std::string>() : "?",
                 adopted ? std::string(" · von Kamera 2") : fmt(" · {:.0} ms", last_latency_ms),
                 turn_context ? "" : " · nur lokal (kein Web-Spiel offen)",
                 kept_back ? " · noch nicht gesendet (wird wiederholt)" : "");
    } else if (auto* s = std::get_if<round_action::TakeoutStarted>(&action)) {
      // Uses the context of the turn's throws, and the current one only when the turn has none.
      auto ctx = turn_context ? turn_context : cloud::transport_context(cloud);
      if (ctx) (void)cloud::enqueue(cloud, *ctx, s->takeout_id, 1, "arwk.takeout", protocol::takeout_payload(s->takeout_id, false));
    } else if (auto* f = std::get_if<round_action::TakeoutFinished>(&action)) {
      auto ctx = turn_context ? turn_context : cloud::transport_context(cloud);
      if (ctx) (void)cloud::enqueue(cloud, *ctx, f->takeout_id, 2, "arwk.takeout", protocol::takeout_payload(f->takeout_id, true));
      // Released after the finish has been queued, so the next turn picks up whichever game is
      // then open.
      turn_context.reset();
      app::log_line(fmt("takeout finished: {}", f->takeout_id));
    } else if (auto* d = std::get_if<round_action::DartRemoved>(&action)) {
      hint = fmt("Ein Pfeil ist herausgefallen{}. Gezählte Würfe bleiben gezählt – bei Bedarf im Web korrigieren.",
                 d->dart ? fmt(" (zuletzt {})", d->dart->segment) : std::string());
    } else if (std::holds_alternative<round_action::HiddenUnresolved>(action)) {
      hint = "Ein Pfeil konnte nicht gezählt werden – bitte im Spiel von Hand eintragen. Tipp: zuerst den vorderen Pfeil "
             "ziehen, dann zählt die App den dahinter nach.";
      reports::record_setup_event(reports, "hidden_unresolved", result, std::nullopt);
    }
  }
  const std::string status_code = text_or_empty(member(result, "status"));
  const std::string reason = text_or_empty(member(result, "reason"));
  if (status_code == "EMPTY_RESET") {
    // The round before this reset; never below 0.
    const std::int64_t r = signed_or_zero(member(result, "round"));
    // The reset result already carries the new round's number: round 4 finishes the report of
    // round 3, and 0 or a missing number gives round 0.
    reports::finish_round(reports, round_label(arm_count, r > 0 ? r - 1 : 0));
  }
  status = result_status_text(result);
  status_alert = status_code == "CALIBRATION_REJECTED";
  // The status text stays that of the result; only the alert flag and the log show the delivery
  // problem.
  if (undelivered) {
    status_alert = true;
    app::log_line(fmt("throw kept for a later delivery: {}", undelivered_error));
  }
  // Any other result clears moved_since, so the 1.5 s in check_camera_moved must pass without
  // interruption and a brief cover by a hand does not trigger a re-measurement.
  if (status_code == "CALIBRATION_REJECTED" && reason == "CAMERA_MOVED_OR_VIEW_OBSCURED") check_camera_moved();
  else moved_since.reset();
}

}  // namespace arwk::controller
