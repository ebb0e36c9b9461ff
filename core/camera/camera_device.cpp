/*
 * Reads, sets, locks and unlocks camera controls by name: a table turns each name into a group and
 * property number, and the device's backend does the driver work. Opening a device must come
 * first, since without a backend reads come back empty or null and writes return false. Locking
 * and unlocking build on the single-control get and set. The two exposure functions at the end
 * convert units and touch no device.
 */
#include "camera/camera_device.h"

#include <cmath>

#include "camera/camera_list.h"

namespace arwk {

// Property numbers follow the usual webcam control numbering so that stored settings stay comparable.
const std::vector<CameraControlRow> g_camera_control_table = {
    {"zoom", ControlGroup::camera, 3},          {"focus", ControlGroup::camera, 6},
    {"exposure", ControlGroup::camera, 4},      {"pan", ControlGroup::camera, 0},
    {"tilt", ControlGroup::camera, 1},          {"white_balance", ControlGroup::amplifier, 7},
    {"brightness", ControlGroup::amplifier, 0}, {"contrast", ControlGroup::amplifier, 1},
    {"gain", ControlGroup::amplifier, 9},       {"sharpness", ControlGroup::amplifier, 4},
    {"backlight", ControlGroup::amplifier, 8},  {"powerline", ControlGroup::amplifier, 13},
};

namespace {

const CameraControlRow* find_row(const std::string& name) {
  for (const auto& row : g_camera_control_table)
    if (name == row.name) return &row;
  return nullptr;
}

// The pointer is borrowed: the device keeps ownership, and reopening it destroys the backend.
ControlBackend* backend_for(CameraDevice& device, const CameraControlRow& row) {
  if (!device.backend || !device.backend->has_group(row.group)) return nullptr;
  return device.backend.get();
}

constexpr const char* kLockableControls[] = {"exposure", "white_balance", "focus"};

}  // namespace

bool open_camera_device(CameraDevice& device, int index) {
  // Dropped before the lookup, so a failed open leaves no controls of the previous device behind.
  device.backend.reset();
  const std::string path = camera_device_path(index);
  if (path.empty()) return false;
  device.backend = open_v4l2_controls(path);
  return device.backend != nullptr;
}

json read_camera_controls(CameraDevice& device) {
  json controls = json::object();
  for (const auto& row : g_camera_control_table) {
    ControlBackend* backend = backend_for(device, row);
    if (!backend) continue;
    ControlRange range;
    // A range with min equal to max leaves nothing to adjust, so the control is left out of the
    // result.
    if (!backend->get_range(row.group, row.property, range) || range.min >= range.max) continue;
    long value = 0, flags = 0;
    // If this read fails the control is still listed, with its default as value and auto false.
    const bool got = backend->get(row.group, row.property, value, flags);
    controls[row.name] = json{{"auto", got && (flags & kControlFlagAuto) != 0},
                              {"can_auto", (range.caps & kControlFlagAuto) != 0},
                              {"default", range.def},
                              {"max", range.max},
                              {"min", range.min},
                              {"step", range.step},
                              {"value", got ? value : range.def}};
  }
  return controls;
}

json get_camera_control(CameraDevice& device, const std::string& name) {
  const CameraControlRow* row = find_row(name);
  // The nullptr becomes a JSON null, which callers test with is_null.
  if (!row) return nullptr;
  ControlBackend* backend = backend_for(device, *row);
  if (!backend) return nullptr;
  long value = 0, flags = 0;
  if (!backend->get(row->group, row->property, value, flags)) return nullptr;
  return json{{"auto", (flags & kControlFlagAuto) != 0}, {"value", value}};
}

bool set_camera_control(CameraDevice& device, const std::string& name, std::optional<long> value,
                        std::optional<bool> automatic) {
  const CameraControlRow* row = find_row(name);
  if (!row) return false;
  ControlBackend* backend = backend_for(device, *row);
  if (!backend) return false;
  // The backend takes value and mode together, so the current state fills in whichever the caller
  // left out; if it can't be read, nothing is written.
  long current = 0, flags = 0;
  if (!backend->get(row->group, row->property, current, flags)) return false;
  const bool make_auto = automatic ? *automatic : (flags & kControlFlagAuto) != 0;
  return backend->set(row->group, row->property, value ? *value : current,
                      make_auto ? kControlFlagAuto : kControlFlagManual);
}

json lock_camera_controls(CameraDevice& device, const json& controls) {
  json locked = json::object();
  for (const char* name : kLockableControls) {
    if (!controls.contains(name)) continue;
    const json state = get_camera_control(device, name);
    if (state.is_null()) continue;
    // Freezes the value the device reports now, not the one in controls, which only selects the
    // names.
    const long value = state["value"].get<long>();
    if (set_camera_control(device, name, value, false))
      locked[name] = value;
    else
      locked[name] = "FAILED";
  }
  return locked;
}

json unlock_camera_controls(CameraDevice& device, const json& controls) {
  json unlocked = json::object();
  for (const char* name : kLockableControls) {
    if (!controls.contains(name)) continue;
    // Needs entries shaped like those of read_camera_controls: at() throws when can_auto is
    // absent.
    if (controls.at(name).at("can_auto").get<bool>())
      unlocked[name] = set_camera_control(device, name, std::nullopt, true);
  }
  return unlocked;
}

bool show_camera_settings(CameraDevice&, void*) { return false; }

// V4L2 exposure is in 100 us steps; the core's unit is the integer log2 of seconds.
long exposure_log2_from_v4l2(long units) {
  // Units below 1 count as 1, as log2 of zero or less has no finite value; 1 unit gives -13.
  const double seconds = static_cast<double>(units < 1 ? 1 : units) * 1e-4;
  return std::lround(std::log2(seconds));
}

long exposure_v4l2_from_log2(long log2_seconds) {
  const double units = std::ldexp(1.0, static_cast<int>(log2_seconds)) / 1e-4;
  // Results are held to 1 … 1e9 units: -6 gives 156.25, so 156, which converts back to -6, but -14
  // gives 0.61, so 1, which converts back to -13.
  if (units < 1.0) return 1;
  if (units > 1e9) return 1000000000L;
  return std::lround(units);
}

}  // namespace arwk
