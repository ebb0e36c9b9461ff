/*
 * Turns the video entries of a sysfs class folder into a JSON camera list and maps a list position
 * back to a device node. Entries are gathered first, sorted by number and then probed one by one,
 * so positions count only the nodes that pass. Nothing is cached: a lookup by position scans and
 * probes again, so the same position can mean another device after one is plugged in or removed.
 */
#include "camera/camera_list.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace arwk {

namespace {

namespace fs = std::filesystem;

bool node_captures(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability cap{};
  const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  close(fd);
  if (!ok) return false;
  // The capabilities field covers the whole physical device, device_caps just this node; without
  // the switch a webcam's metadata node would pass as a capture node.
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

std::string read_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

json list_v4l2_cameras(const std::string& sysfs_root, const std::string& dev_root,
                       const std::function<bool(const std::string&)>& is_capture) {
  std::vector<std::pair<long, std::string>> nodes;
  std::error_code ec;
  for (fs::directory_iterator it(sysfs_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.rfind("video", 0) != 0 || entry.size() == 5) continue;
    const std::string digits = entry.substr(5);
    // Nine digits at most keep std::stol in range even where long has 32 bits.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 9)
      continue;
    nodes.emplace_back(std::stol(digits), entry);
  }
  // Sorting by number puts video2 before video10, which a text sort would reverse.
  std::sort(nodes.begin(), nodes.end());
  json list = json::array();
  for (const auto& [number, entry] : nodes) {
    const std::string path = dev_root + "/" + entry;
    if (!(is_capture ? is_capture(path) : node_captures(path))) continue;
    const int position = static_cast<int>(list.size());
    list.push_back(json{{"index", position},
                        {"msmf_index", position},
                        {"name", read_line(fs::path(sysfs_root) / entry / "name")},
                        {"path", path}});
  }
  return list;
}

std::string camera_device_path(int index) {
  if (index < 0) return {};
  const json list = list_v4l2_cameras();
  if (index >= static_cast<int>(list.size())) return {};
  return list[index]["path"].get<std::string>();
}

}  // namespace arwk
