// Camera discovery, opening on a short-lived thread, closing, and the camera labels.
#include <algorithm>
#include <cstring>
#include <thread>

#include "app_clock.h"
#include "app_log.h"
#include "controller.h"
#include "core_api.h"
#include "core_calls.h"
#include "crash_handling.h"
#include "panic.h"
#include "saturating.h"
#include "text_format.h"
#include "unicode_text.h"

namespace arwk::controller {

namespace {

double now() { return app_clock::steady_seconds(); }

// Invalid UTF-8, for instance in a device name, is replaced instead of making dump throw.
std::string json_text(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Only integers are taken; a fraction such as 2.0 gives the fallback. Unsigned values above the
// signed range are clamped to its maximum.
std::int64_t int_or(const nlohmann::json& v, std::int64_t fallback) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) return saturate_cast<std::int64_t>(v.get<std::uint64_t>());
    return v.get<std::int64_t>();
  }
  return fallback;
}

// Gives null for a missing key as well as for a parent that is not an object, so replies can be
// probed without checking their shape first.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

std::string outcome_text(const nlohmann::json& reply) {
  if (member(reply, "ok") == true) return "ok";
  const auto e = member(reply, "error");
  return e.is_string() ? e.get<std::string>() : "?";
}

// Each open and each close raises the shared generation, so a job is outdated as soon as the
// number differs from its own.
bool current(const CameraOpenJob& job) { return job.gate->generation.load() == job.my_generation; }

// A cancelled open that still succeeded: the camera must not stay on when the newest
// request was a close. Held under the gate's lock so that no newer open starts in between.
void close_if_closed_meanwhile(const CameraOpenJob& job) {
  std::lock_guard<std::mutex> lock(job.gate->mutex);
  // When a newer open caused the cancellation, the camera is left alone, because closing it here
  // could shut what that open has just started.
  if (job.gate->newest_is_close.load()) {
    (void)core::camera(job.core, {{"op", "close"}});
    app::log_line("camera closed again after a cancelled open");
  }
}

void send(const CameraOpenJob& job, CameraOpenMessage m) { (void)job.result_tx.send(std::move(m)); }

}  // namespace

// The first entry with a matching index decides. "Webcam" remains when no entry matches or the
// match has no text name.
std::string camera_label(const nlohmann::json& cameras, std::int64_t index) {
  std::string name = "Webcam";
  if (cameras.is_array()) {
    for (const auto& c : cameras) {
      const auto i = member(c, "index");
      // The last condition keeps an oversized unsigned index from being clamped by int_or and then
      // matching the largest signed value.
      if (i.is_number_integer() && int_or(i, -1) == index && !(i.is_number_unsigned() && i.get<std::uint64_t>() > 9223372036854775807ull)) {
        const auto n = member(c, "name");
        if (n.is_string()) name = n.get<std::string>();
        break;
      }
    }
  }
  return std::string(trim_unicode(name));
}

std::vector<std::string> camera_list_labels(const nlohmann::json& cameras) { return camera_display_names(cameras); }

// Keeps one label per entry, unnamed cameras included, so a position in this list is also a
// position in the camera list.
std::vector<std::string> camera_display_names(const nlohmann::json& cameras) {
  std::vector<std::string> out;
  if (!cameras.is_array()) return out;
  for (const auto& c : cameras) {
    const auto n = member(c, "name");
    out.emplace_back(n.is_string() ? std::string(trim_unicode(n.get<std::string>())) : "Webcam");
  }
  return out;
}

// Builds a list of ways to open a camera, tries them in order, falls back to the fastest one that
// was too slow, and then applies the saved properties. Progress messages may be sent on the way.
// The end is one CameraOpened or one CameraOpenFailed, or neither when a newer request has
// cancelled the job.
void camera_open_thread(CameraOpenJob job) {
  nlohmann::json cameras = core::parse_core_reply(core::api().list_cameras());
  // The code below iterates this list and sends it with the result, so a reply of another kind is
  // treated as no cameras.
  if (!cameras.is_array()) cameras = nlohmann::json::array();

  nlohmann::json base = {{"op", "open"}, {"width", job.width}, {"height", job.height}, {"fps", 30},
                         {"rotation", job.rotation}, {"digital_zoom", job.digital_zoom}, {"denoise", job.denoise}};
  std::vector<nlohmann::json> attempts;
  if (job.test_source && job.test_source->is_object()) {
    // Keys of the test source override the defaults above, and this is then the only attempt.
    for (const auto& [k, v] : job.test_source->items()) base[k] = v;
    attempts.push_back(base);
  } else {
    if (cameras.empty()) {
      send(job, CameraOpenFailed{"Keine Webcam gefunden. USB-Webcam anschließen und „Kameras neu suchen“.", cameras});
      return;
    }
    // The saved name is matched before the saved index, and the first listed camera is the last
    // resort, so a camera that moved to another index is still found by name.
    const nlohmann::json* chosen = nullptr;
    for (const auto& c : cameras) {
      const auto n = member(c, "name");
      if (n.is_string() && n.get<std::string>() == job.camera_name) {
        chosen = &c;
        break;
      }
    }
    if (!chosen)
      for (const auto& c : cameras) {
        const auto i = member(c, "index");
        if (i.is_number_integer() && int_or(i, -1) == job.camera_index) {
          chosen = &c;
          break;
        }
      }
    if (!chosen) chosen = &cameras[0];
    const std::int64_t first = int_or(member(*chosen, "index"), 0);
    // The chosen camera goes first and the others follow in list order as substitutes. Entries
    // without an integer index, or with the same index as the first, are left out.
    std::vector<std::int64_t> order{first};
    for (const auto& c : cameras) {
      const auto i = member(c, "index");
      if (i.is_number_integer() && int_or(i, 0) != first) order.push_back(int_or(i, 0));
    }
    for (std::int64_t index : order) {
      // Stays null when the entry has no msmf_index, which drops the msmf attempt for this camera
      // below.
      nlohmann::json msmf = nullptr;
      for (const auto& c : cameras)
        if (member(c, "index").is_number_integer() && int_or(member(c, "index"), 0) == index) {
          msmf = member(c, "msmf_index");
          break;
        }
      auto add = [&](const char* backend, bool mjpg) {
        nlohmann::json a = base;
        a["index"] = index;
        a["msmf_index"] = msmf;
        a["backend"] = backend;
        a["mjpg"] = mjpg;
        // The slow fallback further down repeats an attempt with this limit set to 0.
        a["min_fps"] = 12.0;
        attempts.push_back(std::move(a));
      };
      // Gives three attempts with an msmf index and two without. Two cameras of which only the
      // first has one make five attempts.
      add("dshow", true);
      if (!msmf.is_null()) add("msmf", true);
      add("dshow", false);
    }
  }

  nlohmann::json result;
  // Measured rate and request of each attempt that failed only for being too slow.
  std::vector<std::pair<double, nlohmann::json>> slow;
  std::vector<std::string> failures;
  const size_t n_attempts = attempts.size();
  for (size_t n = 1; n <= n_attempts; ++n) {
    const auto& attempt = attempts[n - 1];
    // Checked before each attempt, so a cancelled job stops at the next one. It has no successful
    // open at this point and therefore nothing to close.
    if (!current(job)) {
      app::log_line("camera open cancelled (newer request)");
      return;
    }
    const std::string label = camera_label(cameras, int_or(member(attempt, "index"), 0));
    // The first attempt sends nothing, because open_camera has already set the opening status.
    if (n >= 2) send(job, CameraOpenProgress{fmt("Kamera wird geöffnet … Versuch {} von {} ({})", n, n_attempts, label)});
    nlohmann::json reply = core::camera(job.core, attempt);
    const std::string outcome = outcome_text(reply);
    app::log_line(fmt("camera attempt {}: index={} msmf={} backend={} mjpg={} -> {}", n, json_text(member(attempt, "index")),
                      json_text(member(attempt, "msmf_index")), json_text(member(attempt, "backend")),
                      json_text(member(attempt, "mjpg")), outcome));
    if (member(reply, "ok") == true) {
      result = std::move(reply);
      break;
    }
    const auto error = member(reply, "error");
    if (error == "CAMERA_TOO_SLOW") {
      const auto fps = member(reply, "fps");
      // A reply without a rate counts as 0, which places it behind the measured positive ones.
      slow.emplace_back(fps.is_number() ? fps.get<double>() : 0.0, attempt);
    }
    failures.push_back(fmt("{}: {}", label, error.is_string() ? error.get<std::string>() : "unbekannt"));
  }
  // Runs only when every attempt has failed, so a camera that is fast enough is preferred even if
  // it is late in the order.
  if (result.is_null() && current(job) && !slow.empty()) {
    // Stable, so equal rates keep the order of the attempts and the chosen camera stays ahead of
    // its substitutes.
    std::stable_sort(slow.begin(), slow.end(), [](const auto& a, const auto& b) {
      // A total order on doubles, descending.
      auto key = [](double d) {
        std::int64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // Reads the double's bits as an integer that sorts the same way. For negative numbers the
        // shift yields a mask of all bits but the sign, so larger magnitudes sort lower; positive
        // numbers stay unchanged. Comparing with > directly would break the sort's ordering rules
        // if a rate were NaN.
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
      };
      return key(a.first) > key(b.first);
    });
    // Only the fastest candidate gets a second try, not the whole list.
    nlohmann::json candidate = slow.front().second;
    candidate["min_fps"] = 0.0;
    nlohmann::json reply = core::camera(job.core, candidate);
    app::log_line(fmt("camera fallback to slow way ({:.1} fps): index={} backend={} -> {}", slow.front().first,
                      json_text(member(candidate, "index")), json_text(member(candidate, "backend")), outcome_text(reply)));
    if (member(reply, "ok") == true) {
      result = std::move(reply);
      // Read again in apply_camera_message, which warns the user about the low rate.
      result["slow"] = true;
    }
  }
  // The request can change while an open call is running, so a success is checked once more before
  // it is used.
  if (!current(job)) {
    app::log_line("camera open cancelled (newer request)");
    if (!result.is_null()) close_if_closed_meanwhile(job);
    return;
  }
  if (!result.is_null()) {
    // A saved value switches that control to manual, and a missing one hands it back to automatic:
    // exposure -6 gives value -6 with auto false, no exposure gives auto true. Zoom has no
    // automatic mode here and is left out when nothing is saved.
    nlohmann::json props = nlohmann::json::object();
    props["exposure"] = job.exposure ? nlohmann::json{{"value", *job.exposure}, {"auto", false}} : nlohmann::json{{"auto", true}};
    props["white_balance"] = {{"auto", true}};
    props["powerline"] = {{"value", job.powerline}, {"auto", false}};
    if (job.zoom) props["zoom"] = *job.zoom;
    props["focus"] = job.focus ? nlohmann::json{{"value", *job.focus}, {"auto", false}} : nlohmann::json{{"auto", true}};
    // Checked right before the write, so that these settings do not reach a camera that a newer
    // request has opened.
    if (!current(job)) {
      app::log_line("camera open cancelled (newer request)");
      close_if_closed_meanwhile(job);
      return;
    }
    nlohmann::json reply = core::camera(job.core, {{"op", "set"}, {"props", props}});
    // The reply to the set shows the controls after the change. If it has none, those from the
    // open reply stay in place.
    if (member(reply, "controls").is_object()) result["controls"] = reply["controls"];
    send(job, CameraOpened{cameras, result});
    return;
  }
  std::string joined;
  for (size_t i = 0; i < failures.size(); ++i) {
    // The attempts on one camera often fail alike, so repeats in a row are shown once: A, A, B, A
    // becomes A, B, A.
    if (i > 0 && failures[i] == failures[i - 1]) continue;
    if (!joined.empty()) joined += "; ";
    joined += failures[i];
  }
  send(job, CameraOpenFailed{fmt("Keine Webcam liefert ein Bild ({}). Wird sie von einem anderen Programm benutzt "
                                 "(Kamera-App, Browser, Videokonferenz-Programm)? Webcam neu einstecken und „Kameras neu suchen“.",
                                 joined),
                             cameras});
}

// Starts an open in the background and returns at once; the outcome arrives later through
// apply_camera_message. A call while an open is running is ignored, so the settings used are those
// at the time of the first call.
void Controller::open_camera() {
  if (camera_state == CameraState::Opening) return;
  camera_state = CameraState::Opening;
  set_status("Kamera wird geöffnet …", false);
  CameraOpenJob job(camera_open_tx, core);
  job.zoom = settings.zoom;
  job.focus = settings.focus;
  job.exposure = settings.exposure;
  job.camera_name = settings.camera_name;
  job.test_source = test_sources;
  job.gate = camera_open_gate;
  {
    std::lock_guard<std::mutex> lock(camera_open_gate->mutex);
    // fetch_add returns the old number, so adding 1 gives this job's own: 4 becomes 5. The lock
    // keeps number and close flag in step for close_if_closed_meanwhile.
    job.my_generation = camera_open_gate->generation.fetch_add(1) + 1;
    camera_open_gate->newest_is_close.store(false);
  }
  job.digital_zoom = settings.digital_zoom;
  job.powerline = settings.powerline;
  job.camera_index = settings.camera_index;
  job.width = settings.width;
  job.height = settings.height;
  job.rotation = settings.rotation;
  job.denoise = settings.denoise;
  try {
    // The job is moved into the thread, which reports back only through its sender. The lambda is
    // mutable because the job is moved out again.
    std::thread([job = std::move(job)]() mutable { app::run_thread_body([&] { camera_open_thread(std::move(job)); }); })
        .detach();
  } catch (const std::exception&) {
    app::fatal("failed to spawn thread");
  }
}

// Raises the generation before closing, so a running open finds itself outdated. If that open
// still succeeds after the close below, its thread sees the flag and closes the camera itself.
void Controller::close_camera() {
  {
    std::lock_guard<std::mutex> lock(camera_open_gate->mutex);
    camera_open_gate->generation.fetch_add(1);
    camera_open_gate->newest_is_close.store(true);
  }
  disarm();
  (void)core::camera(core, {{"op", "close"}});
  // Forgets all that belonged to the open camera, so that no old deadline or exposure step acts on
  // the next one.
  camera_state = CameraState::Closed;
  camera_info = nullptr;
  phase = Phase::Starting;
  last_camera_activity.reset();
  lock_deadline.reset();
  calibrate_up_deadline.reset();
  exposure_regulator.reset();
  exposure_adjusted_at.reset();
}

// The first three retries wait 2 seconds and later ones 6. With a test source there are only
// three, so a failing test run comes to an end.
void Controller::schedule_camera_reopen() {
  if (test_sources && camera_retries >= 3) return;
  camera_retries += 1;
  camera_retry_deadline = now() + (camera_retries <= 3 ? 2.0 : 6.0);
}

std::string Controller::camera_display_name() const {
  if (member(camera_info, "test_source") == true) return "Testquelle";
  const auto i = member(camera_info, "index");
  // Without a usable index, -1 is looked up, which ends in the default label unless a camera
  // really reports that index.
  return camera_label(cameras, i.is_number_integer() ? int_or(i, -1) : -1);
}

nlohmann::json Controller::camera_stats() {
  nlohmann::json request = {{"op", "stats"}};
  // Sent only once a calibration is saved; the request also works without it.
  if (settings.calibration) request["h"] = settings.calibration->board_to_image;
  nlohmann::json reply = core::camera(core, request);
  return member(reply, "ok") == true ? reply : nlohmann::json();
}

// Turns the messages of the open thread into controller state. Only the two final kinds change
// camera_state; progress changes just the status text.
void Controller::apply_camera_message(CameraOpenMessage message) {
  if (auto* p = std::get_if<CameraOpenProgress>(&message)) {
    set_status(p->text, false);
  } else if (auto* f = std::get_if<CameraOpenFailed>(&message)) {
    app::log_line(fmt("camera failed: {} (cameras: {})", f->text, json_text(f->cameras)));
    cameras = f->cameras;
    camera_state = CameraState::Failed;
    // A failure is retried by itself, while the status below still shows the error until then.
    schedule_camera_reopen();
    refresh_camera_view();
    set_status(f->text, true);
  } else if (auto* o = std::get_if<CameraOpened>(&message)) {
    app::log_line(fmt("camera opened: {}", json_text(o->info)));
    cameras = o->cameras;
    camera_info = o->info;
    camera_state = CameraState::Open;
    last_camera_activity = now();
    // Must follow the assignments above, because the name is looked up in the new camera list and
    // the new camera info.
    const std::string x = camera_display_name();
    if (!test_sources) {
      // A different camera than the saved one has answered. The saved zoom, focus and exposure
      // belonged to the other device, so they are dropped before the new name is stored.
      if (!settings.camera_name.empty() && settings.camera_name != x) {
        settings.zoom.reset();
        settings.focus.reset();
        settings.exposure.reset();
        hint = fmt("Die gewählte Webcam „{}“ liefert kein Bild – nutze „{}“.", settings.camera_name, x);
      }
      settings.camera_name = x;
      settings.camera_index = saturate_cast<std::int32_t>(int_or(member(camera_info, "index"), 0));
      save();
    }
    refresh_camera_view();
    readjust_exposure(false);
    if (member(camera_info, "slow") == true) {
      const auto fps = member(camera_info, "open_fps");
      // Replaces the hint about the substituted camera if both apply.
      hint = fmt("Achtung: „{}“ liefert nur {:.0} Bilder pro Sekunde – für sichere Erkennung zu wenig. Andere Webcam "
                 "oder kleinere Auflösung wählen.",
                 x, fps.is_number() ? fps.get<double>() : 0.0);
    }
    set_status(fmt("{} bereit – Belichtung wird eingestellt …", x), false);
    // Sent after each successful open, so the core has the current report setting.
    core::command(core, {{"cmd", "diagnostics"}, {"on", reports.enabled()}});
    reports::queue_setup_manifest(reports, build_report());
  }
}

// Gives nothing when no camera is open, because a null camera_info passes through both lookups as
// null.
std::optional<nlohmann::json> Controller::camera_control(const std::string& name) const {
  const auto controls = member(camera_info, "controls");
  const auto c = member(controls, name.c_str());
  if (c.is_object()) return c;
  return std::nullopt;
}

std::string Controller::tick_phase_text() const {
  std::string s;
  // Builds one line of name=value pairs separated by spaces, such as "a=3 b=12".
  for (const auto& [name, ms] : tick_phases) {
    if (!s.empty()) s += ' ';
    s += fmt("{}={}", name, ms);
  }
  return s;
}

}  // namespace arwk::controller
