/*
 * Carries out one camera request, info, set, lock or unlock, and answers with a JSON reply.
 * Control changes go to the device first and the cached controls are then brought in line, so info
 * answers from the cache without asking the device. Denoise and digital zoom are not sent to the
 * camera but clamped and stored in the target.
 */
#include "camera/property_ops.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

namespace arwk {

namespace {

constexpr int kCapPropExposure = 15;
constexpr int kCapPropZoom = 27;
constexpr int kCapPropFocus = 28;
constexpr int kDenoiseMax = 8;
constexpr double kDigitalZoomMax = 4.0;

bool in_table(const std::string& name) {
  return std::any_of(g_camera_control_table.begin(), g_camera_control_table.end(),
                     [&](const CameraControlRow& row) { return name == row.name; });
}

// Reads the state back instead of storing the requested value, as a driver may adjust it. Controls
// missing from the cache are not added, and a failed read leaves the old entry.
void refresh_entry(PropertyOpTarget& t, const std::string& name) {
  if (!t.controls.is_object() || !t.controls.contains(name)) return;
  const json state = get_camera_control(t.device, name);
  if (state.is_null()) return;
  t.controls[name]["value"] = state["value"];
  t.controls[name]["auto"] = state["auto"];
}

// A number sets the value, a boolean the automatic mode, and an object such as {"value": 120,
// "auto": false} either or both.
bool set_one_control(PropertyOpTarget& t, const std::string& key, const json& v) {
  if (!in_table(key)) return false;
  std::optional<long> value;
  std::optional<bool> automatic;
  if (v.is_number()) {
    value = std::lround(v.get<double>());
  } else if (v.is_boolean()) {
    automatic = v.get<bool>();
  } else if (v.is_object()) {
    if (v.contains("value")) value = std::lround(v.at("value").get<double>());
    if (v.contains("auto")) automatic = v.at("auto").get<bool>();
  }
  bool ok = set_camera_control(t.device, key, value, automatic);
  // If the device refuses, zoom, focus and exposure get a second try through the capture, which
  // carries the value but not the automatic mode.
  if (!ok && value && t.capture_set) {
    const int prop = key == "zoom" ? kCapPropZoom : key == "focus" ? kCapPropFocus : key == "exposure" ? kCapPropExposure : -1;
    if (prop >= 0) ok = t.capture_set(prop, static_cast<double>(*value));
  }
  if (ok) refresh_entry(t, key);
  return ok;
}

json op_set(PropertyOpTarget& t, const json& request) {
  json done = json::object();
  const json props = request.contains("props") ? request["props"] : json::object();
  for (const auto& item : props.items()) {
    const std::string key = item.key();
    const json& v = item.value();
    if (key == "denoise") {
      // The wide clamp comes before the cast because converting a double beyond int is undefined;
      // 1e12 becomes 1e9 here and then 8.
      const int n = v.is_number() ? static_cast<int>(std::clamp(v.get<double>(), -1e9, 1e9)) : 1;
      t.denoise = std::clamp(n, 1, kDenoiseMax);
      done[key] = true;
    } else if (key == "digital_zoom") {
      const double z = v.is_number() ? v.get<double>() : 1.0;
      t.digital_zoom = std::isnan(z) ? 1.0 : std::clamp(z, 1.0, kDigitalZoomMax);
      done[key] = true;
    } else {
      // A refused control shows as false in done, while the reply as a whole still says ok.
      done[key] = set_one_control(t, key, v);
    }
  }
  return json{{"controls", t.controls}, {"done", done}, {"ok", true}};
}

json op_lock(PropertyOpTarget& t) {
  const json locked = lock_camera_controls(t.device, t.controls);
  for (const auto& [name, value] : locked.items()) {
    // Only numeric results change the cache; other entries are just passed on in the reply.
    if (!value.is_number() || !t.controls.contains(name)) continue;
    t.controls[name]["value"] = value;
    t.controls[name]["auto"] = false;
  }
  return json{{"controls", t.controls}, {"locked", locked}, {"ok", true}};
}

json op_unlock(PropertyOpTarget& t) {
  const json unlocked = unlock_camera_controls(t.device, t.controls);
  for (const auto& [name, value] : unlocked.items())
    if (value == true && t.controls.contains(name)) t.controls[name]["auto"] = true;
  return json{{"controls", t.controls}, {"ok", true}, {"unlocked", unlocked}};
}

}  // namespace

json run_property_op(PropertyOpTarget& t, const json& request) {
  // An exception in the middle of a set leaves the earlier properties applied, though the reply
  // then carries only the error.
  try {
    const std::string op = request.value("op", std::string());
    if (op == "info") {
      json reply = t.info;
      reply["controls"] = t.controls;
      reply["measured_fps"] = t.measured_fps;
      return reply;
    }
    if (op == "set") return op_set(t, request);
    if (op == "lock") return op_lock(t);
    if (op == "unlock") return op_unlock(t);
    return json{{"error", "UNKNOWN_OP"}, {"ok", false}};
  } catch (const std::exception& e) {
    return json{{"error", e.what()}, {"ok", false}};
  }
}

}  // namespace arwk
