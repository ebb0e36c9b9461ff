// Camera controls after an open: the lock, the exposure search against the room's light,
// the user's exposure choice and the camera page's view.
#include <cmath>
#include <limits>

#include "app_clock.h"
#include "app_log.h"
#include "controller.h"
#include "core_calls.h"
#include "saturating.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

double now() { return app_clock::steady_seconds(); }

// Gives null for a missing key and for anything that is not an object, so lookups can be nested
// without checks in between.
nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

// True for integers that fit into int64. Unsigned values above its maximum and floating-point
// numbers are refused.
bool is_i64(const nlohmann::json& v) {
  return v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > 9223372036854775807ull);
}

// A floating-point value counts as 0 too, even 3.0.
std::int64_t int_or_zero(const nlohmann::json& v) { return is_i64(v) ? v.get<std::int64_t>() : 0; }

nlohmann::json set_request(const nlohmann::json& props) { return {{"op", "set"}, {"props", props}}; }

nlohmann::json manual_value(std::int64_t v) { return {{"value", v}, {"auto", false}}; }

}  // namespace

// Reads the value as a power of two in seconds: -5 gives "1/32 s", 0 gives "1 s", 2 gives "4 s".
// The limits of 20 and 6 keep the shift in range for whatever a camera reports, and saturating_neg
// covers the lowest int64.
std::string exposure_time_label(std::int64_t v) {
  if (v < 0) {
    const std::int64_t p = std::min<std::int64_t>(saturating_neg(v), 20);
    return fmt("1/{} s", std::int64_t{1} << p);
  }
  return fmt("{} s", std::int64_t{1} << std::min<std::int64_t>(v, 6));
}

// One entry per whole step, both ends included; empty if lo is above hi.
std::vector<std::pair<std::string, std::int64_t>> exposure_steps(std::int64_t lo, std::int64_t hi) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (std::int64_t v = lo; v <= hi; ++v) {
    out.emplace_back("exposure", v);
    // Leaves before ++v could overflow.
    if (v == std::numeric_limits<std::int64_t>::max()) break;
  }
  return out;
}

// Lower is better: distance from the target plus 300 times the clipped value. Mean 110, clipped
// 0.05 and target 120 give 10 + 15 = 25. A missing clipped value counts as 1.0 and so adds the
// full 300; without a mean there is no score.
std::optional<double> exposure_score(const nlohmann::json& record, double target) {
  const auto mean = member(record, "mean");
  if (!mean.is_number()) return std::nullopt;
  const auto clipped = member(record, "clipped");
  const double c = clipped.is_number() ? clipped.get<double>() : 1.0;
  return std::abs(mean.get<double>() - target) + 300.0 * c;
}

// Returns the index of the lowest score, or -1 if no record has one. On a tie the earlier record
// stays.
long best_exposure_record(const std::vector<nlohmann::json>& records, double target) {
  long best = -1;
  double best_score = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const auto s = exposure_score(records[i], target);
    if (!s) continue;
    if (best < 0 || *s < best_score) {
      best = static_cast<long>(i);
      best_score = *s;
    }
  }
  return best;
}

// Releases the camera's controls and sends a hand-set exposure again after that. The lock is not
// made here; its deadline is set 2 s ahead, and calibrate_after is kept for it.
void Controller::readjust_exposure(bool calibrate_after) {
  (void)core::camera(core, {{"op", "unlock"}});
  if (settings.exposure) (void)core::camera(core, set_request({{"exposure", manual_value(*settings.exposure)}}));
  lock_deadline = now() + 2.0;
  lock_then_calibrate = calibrate_after;
}

// Locks the controls, then either starts the exposure search or finishes the setup directly. The
// brightness is read before the lock, so it describes the picture the automatic had reached and
// can serve as the search's target.
void Controller::lock_camera_exposure(bool calibrate_after) {
  const nlohmann::json v = camera_stats();
  const double t0 = now();
  const nlohmann::json u = core::camera(core, {{"op", "lock"}});
  const double took = now() - t0;
  nlohmann::json data = {{"reply", u},
                         {"auto_brightness", v},
                         {"took_ms", static_cast<std::uint64_t>(std::max(0.0, took * 1000.0))},
                         {"frame_age_ms", nullptr}};
  // The age stays null if there has been no camera activity yet.
  if (last_camera_activity)
    data["frame_age_ms"] = static_cast<std::uint64_t>(std::max(0.0, (now() - *last_camera_activity) * 1000.0));
  reports::record_setup_event(reports, "camera_lock", data, std::nullopt);
  app::log_line(fmt("exposure locked ({} ms): brightness {}", data["took_ms"].get<std::uint64_t>(),
                    member(v, "mean").dump()));
  apply_camera_controls(u);

  const auto control = camera_control("exposure");
  // A hand-set exposure is never searched over, and without an exposure control there is nothing
  // to vary.
  if (settings.exposure || !control) return finish_camera_setup(calibrate_after);
  const std::int64_t lo = int_or_zero(member(*control, "min"));
  const std::int64_t hi = int_or_zero(member(*control, "max"));
  // Ends the search at -5, which is 1/32 s in exposure_time_label, if the range spans that value.
  // A range of -13 to 0 is searched from -13 to -5, while -4 to 0 keeps its own upper end.
  const std::int64_t upper = (lo < -5 && hi >= -5) ? -5 : hi;
  // Computed in 128 bits, as the difference of two extreme int64 limits would overflow.
  const __int128 span = static_cast<__int128>(upper) - lo;
  // Leaves between 2 and 41 steps. A camera that counts exposure in a wide linear range, say 1 to
  // 10000, gets no search.
  if (span < 1 || span > 40) return finish_camera_setup(calibrate_after);

  ExposureSearch search;
  const auto mean = member(v, "mean");
  // Aims for the brightness the automatic chose, held between 90 and 140: a mean of 60 gives 90.
  // Without a mean, 120 is used.
  search.target = std::clamp(mean.is_number() ? mean.get<double>() : 120.0, 90.0, 140.0);
  search.steps = exposure_steps(lo, upper);
  search.next_step_at = now();
  search.baseline = v;
  search.calibrate_after = calibrate_after;
  exposure_regulator = std::move(search);
  set_status("Belichtung wird an dein Licht angepasst …", false);
}

// Advances the search by at most one step per call and never waits, so it has to be called
// repeatedly. The search is moved out of the member first, and a path that wants to go on must put
// it back. When the steps are used up, it either starts a round with another control or applies
// the best record and finishes the setup.
void Controller::regulate_exposure() {
  if (!exposure_regulator) return;
  ExposureSearch search = std::move(*exposure_regulator);
  exposure_regulator.reset();
  // Returning here drops the search, since it was already taken out of the member.
  if (camera_state != CameraState::Open) return;
  if (now() < search.next_step_at) {
    exposure_regulator = std::move(search);
    return;
  }
  const auto controls = member(camera_info, "controls");
  auto control_value = [&](const char* name) {
    const auto v = member(member(controls, name), "value");
    return is_i64(v) ? v : nlohmann::json();
  };
  // The picture now shows the step set by an earlier call, hence position - 1. At position 0
  // nothing has been set yet, so nothing is recorded.
  if (search.position > 0) {
    const nlohmann::json s = camera_stats();
    const auto& [name, value] = search.steps[search.position - 1];
    search.results.push_back({{"prop", name},
                              {"value", value},
                              {"mean", member(s, "mean")},
                              {"clipped", member(s, "clipped")},
                              {"gain", control_value("gain")},
                              {"exposure", control_value("exposure")},
                              {"brightness", control_value("brightness")}});
  }
  if (search.position < search.steps.size()) {
    const auto& [name, value] = search.steps[search.position];
    apply_camera_controls(core::camera(core, set_request({{name, manual_value(value)}})));
    search.position += 1;
    // Gives the camera 0.45 s to show the new value before it is measured.
    search.next_step_at = now() + 0.45;
    set_status(fmt("Belichtung wird an dein Licht angepasst … {}/{}", search.position, search.steps.size()), false);
    exposure_regulator = std::move(search);
    return;
  }
  // The results of all rounds are compared together, so a later round wins only if it scores
  // better than the earlier ones.
  long best = best_exposure_record(search.results, search.target);
  // Indexes the results with best, so it may be called only when best is not negative.
  auto best_mean = [&]() -> double {
    const auto m = member(search.results[static_cast<size_t>(best)], "mean");
    return m.is_number() ? m.get<double>() : 0.0;
  };
  // Builds a request from the best record and leaves out controls for which it has no integer
  // value.
  auto best_props = [&](std::initializer_list<const char*> names) {
    nlohmann::json props = nlohmann::json::object();
    const auto& rec = search.results[static_cast<size_t>(best)];
    for (const char* n : names) {
      const auto v = member(rec, n);
      if (is_i64(v)) props[n] = manual_value(v.get<std::int64_t>());
    }
    return props;
  };
  // Runs while even the best picture is more than 20 above the target: first lower gain is tried,
  // then lower brightness. The best exposure and gain are set again beforehand, so that only the
  // one control varies.
  while (best >= 0 && best_mean() > search.target + 20.0 && search.boost_stage < 2) {
    const char* name = search.boost_stage == 0 ? "gain" : "brightness";
    // Raised before the control is looked up, so a missing one leads on to the next stage and the
    // loop ends.
    search.boost_stage += 1;
    const auto control = camera_control(name);
    if (!control) continue;
    (void)core::camera(core, set_request(best_props({"exposure", "gain"})));
    const std::int64_t lo = int_or_zero(member(*control, "min"));
    const std::int64_t cur = int_or_zero(member(*control, "value"));
    std::vector<std::pair<std::string, std::int64_t>> steps;
    for (std::int64_t k = 1; k <= 4; ++k) {
      // Four equal steps down towards the minimum: 100 with minimum 20 gives 80, 60, 40, 20. If
      // less than 4 lies between them, the step is 0, no entry is added and the loop moves on.
      const __int128 v = static_cast<__int128>(cur) - k * ((static_cast<__int128>(cur) - lo) / 4);
      if (v < cur) steps.emplace_back(name, static_cast<std::int64_t>(v));
    }
    if (!steps.empty()) {
      search.steps = std::move(steps);
      // Starts over with the new steps but keeps the results. Position 0 also stops the next call
      // from recording a step that was not set yet.
      search.position = 0;
      search.next_step_at = now();
      exposure_regulator = std::move(search);
      return;
    }
  }
  // The camera still holds the last value tried, so the best one has to be set again.
  if (best >= 0) apply_camera_controls(core::camera(core, set_request(best_props({"exposure", "gain", "brightness"}))));
  exposure_adjusted_at = now();
  reports::record_setup_event(reports, "exposure_search",
                              {{"target", search.target},
                               {"auto", search.baseline},
                               {"results", search.results},
                               {"chosen", best >= 0 ? search.results[static_cast<size_t>(best)] : nlohmann::json()}},
                              std::nullopt);
  app::log_line(fmt("exposure search done: target {:.0}, chosen {}", search.target,
                    best >= 0 ? search.results[static_cast<size_t>(best)].dump() : std::string("none")));
  hint = best >= 0 ? fmt("Belichtung angepasst (Helligkeit {:.0}, Ziel {:.0}).", best_mean(), search.target) : "";
  refresh_camera_view();
  finish_camera_setup(search.calibrate_after);
}

// Chooses the phase after the camera is set up, but only while starting; in other phases the
// status stays untouched.
void Controller::finish_camera_setup(bool calibrate_after) {
  if (phase == Phase::Starting) {
    const auto w = member(camera_info, "width"), h = member(camera_info, "height");
    // A missing, negative or non-integer size counts as 0.
    const std::int64_t cw = w.is_number_unsigned() || (is_i64(w) && w.get<std::int64_t>() >= 0) ? int_or_zero(w) : 0;
    const std::int64_t ch = h.is_number_unsigned() || (is_i64(h) && h.get<std::int64_t>() >= 0) ? int_or_zero(h) : 0;
    // A calibration counts only for the exact picture size it was made with: one for 1280×720
    // leads to Setup on a 640×480 stream.
    if (settings.calibration && settings.calibration->width == cw && settings.calibration->height == ch) {
      phase = Phase::Ready;
      status = "Bereit. „Starten“ drücken – das Board muss leer sein.";
    } else {
      phase = Phase::Setup;
      status = "Noch nicht kalibriert: Board leer lassen und „Kalibrieren“.";
    }
    status_alert = false;
  }
  // Dropped if the phase is no longer Calibrating by the time the setup ends.
  if (calibrate_after && phase == Phase::Calibrating) calibrate_up_deadline = now() + 0.3;
}

void Controller::set_exposure(bool manual, float value) {
  // Ends a running search first; its next step would otherwise overwrite the user's choice.
  exposure_regulator.reset();
  exposure_adjusted_at.reset();
  // Read before disarm, because it still decides the status text further down.
  const bool was_playing = phase == Phase::Playing;
  if (was_playing) disarm();
  if (manual) {
    const std::int64_t v = round_i64(value);
    settings.exposure = v;
    apply_camera_controls(core::camera(core, set_request({{"exposure", manual_value(v)}})));
    status = fmt("Belichtung von Hand: {}.{}", exposure_time_label(v), was_playing ? " Board leer? Dann „Starten“." : "");
  } else {
    // Cleared before readjust_exposure, which would otherwise send the old hand-set value again.
    settings.exposure.reset();
    readjust_exposure(false);
    status = fmt("Belichtung automatisch – wird eingestellt und dann festgehalten.{}", was_playing ? " Danach „Starten“." : "");
  }
  status_alert = false;
  save();
  refresh_camera_view();
}

// Takes over the control values from a camera reply. A reply without them leaves the last known
// ones in place.
void Controller::apply_camera_controls(const nlohmann::json& reply) {
  const auto controls = member(reply, "controls");
  if (!controls.is_object()) return;
  if (!camera_info.is_object()) camera_info = nlohmann::json::object();
  camera_info["controls"] = controls;
  refresh_camera_view();
}

// Rebuilds the camera page's values from settings, camera list and camera_info. Call it after
// changing any of these, as the view holds copies.
void Controller::refresh_camera_view() {
  view_.camera_choices = camera_list_labels(cameras);
  if (view_.camera_choices.empty()) view_.camera_choices = {"Keine Webcam gefunden"};
  // Stays at the first entry if the open camera is not in the list.
  view_.camera_index = 0;
  const auto info_index = member(camera_info, "index");
  for (size_t i = 0; i < cameras.size(); ++i)
    if (member(cameras[i], "index") == info_index) {
      view_.camera_index = static_cast<std::int32_t>(i);
      break;
    }
  if (settings.width == 640 && settings.height == 480) view_.resolution_index = 2;
  else if (settings.width == 1920 && settings.height == 1080) view_.resolution_index = 1;
  else view_.resolution_index = 0;
  // 90, 180 and 270 degrees give 1, 2 and 3. Values below 90 give 0 and larger ones stop at 3.
  const std::int32_t r = settings.rotation / 90;
  view_.rotation_index = r < 1 ? 0 : std::min(r, 3);
  const auto controls = member(camera_info, "controls");
  // No value means the camera lacks the control. For a control that exists, the defaults fill in
  // limits or values that are missing or not numeric.
  auto range = [&](const char* name, float dmin, float dmax, float dval) -> std::optional<app::ControlRange> {
    const auto c = member(controls, name);
    if (!c.is_object()) return std::nullopt;
    auto num = [&](const char* k, float d) {
      const auto v = member(c, k);
      return v.is_number() ? v.get<float>() : d;
    };
    return app::ControlRange{num("min", dmin), num("max", dmax), num("value", dval)};
  };
  view_.optical_zoom = range("zoom", 0, 1, 0);
  view_.focus = range("focus", 0, 1, 0);
  view_.exposure = range("exposure", -13, 0, -6);
  // An unset focus means autofocus, just as an unset exposure means automatic exposure below.
  view_.autofocus_enabled = !settings.focus.has_value();
  view_.digital_zoom = static_cast<float>(settings.digital_zoom);
  view_.denoise_enabled = settings.denoise > 1;
  view_.auto_exposure = !settings.exposure.has_value();
  const auto ev = member(member(controls, "exposure"), "value");
  view_.exposure_value_text = is_i64(ev) ? exposure_time_label(ev.get<std::int64_t>()) : "";
  if (camera_state == CameraState::Open) {
    const auto fps = member(camera_info, "fps");
    const auto backend = member(camera_info, "backend");
    view_.camera_info_text =
        fmt("{} · {}×{} · {:.0} FPS · {}{}", camera_display_name(), member(camera_info, "width").dump(),
            member(camera_info, "height").dump(), fps.is_number() ? fps.get<double>() : 0.0,
            backend.is_string() ? backend.get<std::string>() : "",
            controls.is_object() && controls.empty() ? " · keine Kamera-Regler verfügbar" : "");
  } else {
    view_.camera_info_text = "Keine Webcam geöffnet";
  }
  view_.camera_controls_revision += 1;
}

}  // namespace arwk::controller
