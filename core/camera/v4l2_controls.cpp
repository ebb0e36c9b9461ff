/*
 * Drives a camera's controls through V4L2 ioctls on its device node. Callers name a control by
 * group and property number; a fixed table turns that pair into V4L2 control ids, and exposure is
 * converted between log2 seconds and the driver's 100 µs steps on the way in and out. The backend
 * object owns the file descriptor from opening to destruction, and a failed ioctl comes back as
 * false.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "camera/camera_device.h"

namespace arwk {

namespace {

// The property number identifies a control only together with its group: 0 is pan for the camera
// and brightness for the amplifier.
struct V4l2Control {
  ControlGroup group;
  int property;
  std::uint32_t cid;
  std::uint32_t auto_cid;  // 0: no automatic mode
};

constexpr V4l2Control kControls[] = {
    {ControlGroup::camera, 3, V4L2_CID_ZOOM_ABSOLUTE, 0},
    {ControlGroup::camera, 6, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
    {ControlGroup::camera, 4, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO},
    {ControlGroup::camera, 0, V4L2_CID_PAN_ABSOLUTE, 0},
    {ControlGroup::camera, 1, V4L2_CID_TILT_ABSOLUTE, 0},
    {ControlGroup::amplifier, 7, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    {ControlGroup::amplifier, 0, V4L2_CID_BRIGHTNESS, 0},
    {ControlGroup::amplifier, 1, V4L2_CID_CONTRAST, 0},
    {ControlGroup::amplifier, 9, V4L2_CID_GAIN, 0},
    {ControlGroup::amplifier, 4, V4L2_CID_SHARPNESS, 0},
    {ControlGroup::amplifier, 8, V4L2_CID_BACKLIGHT_COMPENSATION, 0},
    {ControlGroup::amplifier, 13, V4L2_CID_POWER_LINE_FREQUENCY, 0},
};

// A signal can interrupt an ioctl before it has done its work; that case is retried, and other
// errors are returned to the caller.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

class V4l2Controls final : public ControlBackend {
 public:
  explicit V4l2Controls(int fd) : fd_(fd) {
    // Probes the whole table once; one usable control is enough for its group to count as present.
    for (const auto& c : kControls) {
      v4l2_queryctrl q{};
      if (query(c.cid, q)) (c.group == ControlGroup::camera ? camera_ : amplifier_) = true;
    }
  }
  ~V4l2Controls() override { close(fd_); }

  bool has_group(ControlGroup group) const override {
    return group == ControlGroup::camera ? camera_ : amplifier_;
  }

  bool get_range(ControlGroup group, int property, ControlRange& range) override {
    const V4l2Control* c = find(group, property);
    v4l2_queryctrl q{};
    if (!c || !query(c->cid, q)) return false;
    v4l2_queryctrl qa{};
    // The answer in qa is not used; the query just tells whether the driver has the automatic
    // switch.
    range.caps = c->auto_cid && query(c->auto_cid, qa) ? kControlFlagAuto | kControlFlagManual : kControlFlagManual;
    // A driver range of 3 to 10000 steps becomes -12 to 0. The driver's own step is linear and
    // means nothing on a log2 scale, so the step is 1.
    if (c->cid == V4L2_CID_EXPOSURE_ABSOLUTE) {
      range.min = exposure_log2_from_v4l2(q.minimum);
      range.max = exposure_log2_from_v4l2(q.maximum);
      range.def = exposure_log2_from_v4l2(q.default_value);
      range.step = 1;
    } else {
      range.min = q.minimum;
      range.max = q.maximum;
      range.def = q.default_value;
      range.step = q.step;
    }
    return true;
  }

  bool get(ControlGroup group, int property, long& value, long& flags) override {
    const V4l2Control* c = find(group, property);
    if (!c) return false;
    v4l2_control ctrl{};
    ctrl.id = c->cid;
    if (xioctl(fd_, VIDIOC_G_CTRL, &ctrl) != 0) return false;
    value = c->cid == V4L2_CID_EXPOSURE_ABSOLUTE ? exposure_log2_from_v4l2(ctrl.value) : ctrl.value;
    flags = kControlFlagManual;
    if (c->auto_cid) {
      v4l2_control a{};
      a.id = c->auto_cid;
      if (xioctl(fd_, VIDIOC_G_CTRL, &a) == 0) {
        // The exposure mode is a menu in which V4L2_EXPOSURE_AUTO is 0 and manual is 1, so the
        // nonzero test used for the other switches would read it backwards.
        const bool on = c->auto_cid == V4L2_CID_EXPOSURE_AUTO
                            ? a.value == V4L2_EXPOSURE_AUTO || a.value == V4L2_EXPOSURE_APERTURE_PRIORITY
                            : a.value != 0;
        if (on) flags = kControlFlagAuto;
      }
    }
    return true;
  }

  bool set(ControlGroup group, int property, long value, long flags) override {
    const V4l2Control* c = find(group, property);
    if (!c) return false;
    // Automatic mode ignores the value. Drivers differ in which automatic exposure modes they
    // offer, so two are tried in turn.
    if (flags & kControlFlagAuto) {
      if (!c->auto_cid) return false;
      if (c->auto_cid == V4L2_CID_EXPOSURE_AUTO)
        return write(c->auto_cid, V4L2_EXPOSURE_APERTURE_PRIORITY) || write(c->auto_cid, V4L2_EXPOSURE_AUTO);
      return write(c->auto_cid, 1);
    }
    // The mode goes first because drivers commonly refuse or ignore a manual value while automatic
    // mode is running.
    if (c->auto_cid && !write(c->auto_cid, c->auto_cid == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0))
      return false;
    long raw = c->cid == V4L2_CID_EXPOSURE_ABSOLUTE ? exposure_v4l2_from_log2(value) : value;
    // Clamping follows the conversion because the limits are in driver units: -20 converts to 1
    // step and is raised to 3 if that is the minimum. Without a range the value goes out
    // unchanged.
    v4l2_queryctrl q{};
    if (query(c->cid, q)) raw = raw < q.minimum ? q.minimum : (raw > q.maximum ? q.maximum : raw);
    return write(c->cid, raw);
  }

 private:
  static const V4l2Control* find(ControlGroup group, int property) {
    for (const auto& c : kControls)
      if (c.group == group && c.property == property) return &c;
    return nullptr;
  }
  bool query(std::uint32_t cid, v4l2_queryctrl& q) const {
    q.id = cid;
    // A control the driver lists but marks disabled counts as absent.
    return xioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED);
  }
  bool write(std::uint32_t cid, long value) {
    v4l2_control ctrl{};
    ctrl.id = cid;
    ctrl.value = static_cast<std::int32_t>(value);
    return xioctl(fd_, VIDIOC_S_CTRL, &ctrl) == 0;
  }

  int fd_;
  bool camera_ = false;
  bool amplifier_ = false;
};

}  // namespace

std::unique_ptr<ControlBackend> open_v4l2_controls(const std::string& device_path) {
  // O_CLOEXEC keeps the descriptor out of child processes. On success it passes to the new object,
  // which closes it.
  const int fd = open(device_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<V4l2Controls>(fd);
}

}  // namespace arwk
