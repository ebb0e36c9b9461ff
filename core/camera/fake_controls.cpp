/*
 * Keeps camera controls in memory and answers the backend calls from them, translating names to
 * group and property through the shared control table. A test adds controls first and may then set
 * their failure flags to make range, read or write calls fail.
 */
#include "camera/fake_controls.h"

#include <stdexcept>

namespace arwk {

namespace {
std::pair<int, int> key_of(const std::string& name) {
  for (const auto& row : g_camera_control_table)
    if (name == row.name) return {static_cast<int>(row.group), row.property};
  throw std::invalid_argument("unknown control " + name);
}
}  // namespace

FakeControls::Control& FakeControls::add(const std::string& name, long min, long max, long def, bool can_auto,
                                         bool automatic) {
  const auto key = key_of(name);
  groups_.insert(key.first);
  // Adding a name again resets range, value and mode but keeps its failure flags.
  Control& c = controls_[key];
  c.range = ControlRange{min, max, 1, def, can_auto ? kControlFlagAuto | kControlFlagManual : kControlFlagManual};
  c.value = def;
  c.automatic = automatic;
  return c;
}

// Throws std::invalid_argument for a name outside the table and std::out_of_range for one that was
// not added.
FakeControls::Control& FakeControls::at(const std::string& name) { return controls_.at(key_of(name)); }

bool FakeControls::has_group(ControlGroup group) const { return groups_.count(static_cast<int>(group)) != 0; }

bool FakeControls::get_range(ControlGroup group, int property, ControlRange& range) {
  auto it = controls_.find({static_cast<int>(group), property});
  if (it == controls_.end() || it->second.fail_range) return false;
  range = it->second.range;
  return true;
}

bool FakeControls::get(ControlGroup group, int property, long& value, long& flags) {
  auto it = controls_.find({static_cast<int>(group), property});
  if (it == controls_.end() || it->second.fail_get) return false;
  value = it->second.value;
  flags = it->second.automatic ? kControlFlagAuto : kControlFlagManual;
  return true;
}

bool FakeControls::set(ControlGroup group, int property, long value, long flags) {
  // Counted before the checks, so refused calls count too.
  ++set_calls;
  auto it = controls_.find({static_cast<int>(group), property});
  if (it == controls_.end() || it->second.fail_set) return false;
  Control& c = it->second;
  if ((flags & kControlFlagAuto) && !(c.range.caps & kControlFlagAuto)) return false;
  // The bounds are inclusive and also apply when automatic mode is requested: with 0 to 255, 255
  // is taken and 256 refused, leaving value and mode unchanged.
  if (value < c.range.min || value > c.range.max) return false;
  c.value = value;
  c.automatic = (flags & kControlFlagAuto) != 0;
  return true;
}

}  // namespace arwk
