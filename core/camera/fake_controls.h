#pragma once

#include <map>
#include <set>
#include <utility>

#include "camera/camera_device.h"

namespace arwk {

// In-memory control backend for tests: ranges, automatic modes and injected failures.
class FakeControls final : public ControlBackend {
 public:
  struct Control {
    ControlRange range;
    long value = 0;
    bool automatic = false;
    bool fail_range = false;
    bool fail_get = false;
    bool fail_set = false;
  };

  // Adds a control by its table name with the given range; value starts at the default.
  Control& add(const std::string& name, long min, long max, long def, bool can_auto, bool automatic = false);
  Control& at(const std::string& name);

  bool has_group(ControlGroup group) const override;
  bool get_range(ControlGroup group, int property, ControlRange& range) override;
  bool get(ControlGroup group, int property, long& value, long& flags) override;
  bool set(ControlGroup group, int property, long value, long flags) override;

  int set_calls = 0;

 private:
  std::map<std::pair<int, int>, Control> controls_;
  std::set<int> groups_;
};

}  // namespace arwk
