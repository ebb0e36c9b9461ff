#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json_points.h"

namespace arwk {

// Which of the two control groups carries a control: the camera's own controls
// (zoom, focus, exposure, pan, tilt) or the image amplifier (white balance, brightness, ...).
enum class ControlGroup { camera, amplifier };

constexpr long kControlFlagAuto = 0x1;
constexpr long kControlFlagManual = 0x2;

struct ControlRange {
  long min = 0;
  long max = 0;
  long step = 0;
  long def = 0;
  long caps = 0;  // kControlFlagAuto when the control can run automatically
};

// The driver side of the camera controls. Properties are the numbers of
// g_camera_control_table; exposure is in log2 of seconds.
class ControlBackend {
 public:
  virtual ~ControlBackend() = default;
  virtual bool has_group(ControlGroup group) const = 0;
  virtual bool get_range(ControlGroup group, int property, ControlRange& range) = 0;
  virtual bool get(ControlGroup group, int property, long& value, long& flags) = 0;
  virtual bool set(ControlGroup group, int property, long value, long flags) = 0;
};

struct CameraControlRow {
  const char* name;
  ControlGroup group;
  int property;
};

extern const std::vector<CameraControlRow> g_camera_control_table;

// Handle of one opened device; an empty backend means no controls (test sources).
struct CameraDevice {
  std::unique_ptr<ControlBackend> backend;
};

// Binds the device at a list position; false when there is none.
bool open_camera_device(CameraDevice& device, int index);

json read_camera_controls(CameraDevice& device);
json get_camera_control(CameraDevice& device, const std::string& name);
bool set_camera_control(CameraDevice& device, const std::string& name, std::optional<long> value,
                        std::optional<bool> automatic);
json lock_camera_controls(CameraDevice& device, const json& controls);
json unlock_camera_controls(CameraDevice& device, const json& controls);

// Linux drivers have no settings dialog of their own: always false.
bool show_camera_settings(CameraDevice& device, void* parent_window);

// Exposure conversion between V4L2's 100 us steps and log2 of seconds.
long exposure_log2_from_v4l2(long units);
long exposure_v4l2_from_log2(long log2_seconds);

// Controls of a V4L2 device node through its ioctls; null when the node cannot be opened.
std::unique_ptr<ControlBackend> open_v4l2_controls(const std::string& device_path);

}  // namespace arwk
