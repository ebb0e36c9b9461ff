#pragma once

#include <functional>
#include <string>

#include "engine/json_points.h"

namespace arwk {

// The V4L2 capture devices under a sysfs class folder, in node-number order:
// {"index", "msmf_index" (the same list position), "name", "path"}. A node that is
// not a capture device (metadata nodes of the same webcam) is left out.
json list_v4l2_cameras(const std::string& sysfs_root = "/sys/class/video4linux",
                       const std::string& dev_root = "/dev",
                       const std::function<bool(const std::string&)>& is_capture = {});

// Device node of the camera at a list position; empty when there is none.
std::string camera_device_path(int index);

}  // namespace arwk
