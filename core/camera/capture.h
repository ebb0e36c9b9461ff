#pragma once

// The capture thread of an open camera: opens a V4L2 device or a test source (an image
// folder or a video file), hands back the open result, then publishes shaped frames to
// its session until a close, a newer open or a camera that gives up ends it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "camera/camera_device.h"
#include "engine/json_points.h"

namespace arwk {

struct CaptureControl;

// What one capture thread owns.
struct CaptureJob {
  std::shared_ptr<CaptureControl> control;
  json request;                                // the "open" request
  std::shared_ptr<std::promise<json>> result;  // the open result; only the first value counts
  std::uint64_t generation = 0;                // the control's generation at this open
  std::shared_ptr<std::atomic<bool>> done;     // set as the thread's last act
};

// The thread's body; never throws.
void capture_thread_main(CaptureJob job);

// Starts the capture thread; throws std::system_error when it cannot be started.
std::thread start_capture_thread(CaptureJob job);

// A camera device as the capture thread drives it: OpenCV's V4L2 capture of a list
// position, with that device's controls.
class LiveCapture {
 public:
  virtual ~LiveCapture() = default;
  virtual bool is_open() const = 0;
  virtual bool set(int property, double value) = 0;
  virtual double get(int property) const = 0;
  virtual bool read(cv::Mat& frame) = 0;
  virtual std::string backend_name() const = 0;
  // Binds the controls of the same device; false when it has none.
  virtual bool open_controls(CameraDevice& device) = 0;
};

using LiveCaptureOpener = std::function<std::unique_ptr<LiveCapture>(int index)>;

// Replaces how devices are opened (a fake camera in tests); empty restores V4L2.
void set_live_capture_opener_for_test(LiveCaptureOpener opener);

// Replaces how the capture thread is started; empty restores std::thread.
void set_capture_thread_starter_for_test(std::function<std::thread(CaptureJob)> starter);

// Brings each captured frame into the core's one form: 8-bit BGR, no wider than the limit
// (frames wider than 21/20 of it are scaled down to it; 0: no limit), turned clockwise by 90,
// 180 or 270 degrees, digitally zoomed, averaged over the last `denoise` frames, contiguous.
class FrameShaper {
 public:
  FrameShaper(int limit_width, int rotation);
  cv::Mat shape(cv::Mat frame, double zoom, int denoise);

 private:
  static cv::Mat zoomed(const cv::Mat& frame, double zoom);
  cv::Mat averaged(const cv::Mat& frame, int n);

  int limit_width_;
  int rotation_;
  std::deque<cv::Mat> history_;
};

// A FOURCC code as text: its bytes from the lowest up, stopping at a zero byte; bytes
// outside 32..126 become '?'.
std::string fourcc_text(std::uint32_t code);

}  // namespace arwk
