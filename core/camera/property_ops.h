#pragma once

#include <atomic>
#include <functional>

#include "camera/camera_device.h"

namespace arwk {

// What one property operation works on; owned by the capture thread.
struct PropertyOpTarget {
  CameraDevice& device;
  // The capture handle's own property set (OpenCV property id, value); may be empty.
  std::function<bool(int, double)> capture_set;
  const json& info;
  json& controls;  // the working control table
  double measured_fps = 0.0;
  std::atomic<int>& denoise;
  std::atomic<double>& digital_zoom;
};

// Runs one camera property operation ("info", "set", "lock", "unlock") and returns its
// reply; errors become {"error":..., "ok":false}. Never throws.
json run_property_op(PropertyOpTarget& target, const json& request);

}  // namespace arwk
