/*
 * Runs one camera or test source on its own thread: it opens the source, waits for a first frame,
 * answers the job's promise and then loops over read, shape and publish. Property requests are
 * taken from the session's queue between frames, so the capture object is driven from this one
 * thread. The loop ends when the control block is closed, its generation moves on or frames stay
 * away too long. The session is reached only through Link::with_session. Exceptions become a
 * failed open result plus a lost event, and the done flag is stored last.
 */
#include "camera/capture.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "camera/camera_list.h"
#include "camera/property_ops.h"
#include "engine/clock.h"
#include "session/core_log.h"
#include "session/event_queue.h"
#include "session/session.h"

namespace arwk {

namespace {

// Linux refuses thread names longer than 15 characters; this one has 13.
constexpr const char* kCaptureThreadName = "arwks-capture";
constexpr double kFirstFrameWaitS = 6.0;
constexpr double kFirstFrameRetryS = 0.05;
constexpr double kRateCheckS = 1.5;
constexpr double kStalledAfterS = 2.5;
constexpr double kLostAfterS = 8.0;
// Reads that fail at once are spaced by the pause below, so 400 of them take about 8 s, the same
// span as kLostAfterS.
constexpr int kFailedReadsMax = 400;
constexpr double kFailedReadPauseS = 0.02;
constexpr double kTestStallReadS = 1.0;
// The window closes when the count exceeds this, so at the 30th frame.
constexpr int kRateWindowFrames = 29;
constexpr double kRateWindowS = 3.0;
constexpr double kZoomMax = 4.0;
constexpr double kZoomCropAbove = 1.01;
constexpr int kZoomCropMinPx = 16;
constexpr int kDenoiseMax = 8;
// Pauses on the clock are taken in real steps this short, so that a test clock can move.
constexpr double kClockStepMaxS = 0.002;

// Guards both hooks. They are copied under the lock and called after it is released, so a hook may
// itself call the setters without deadlock.
std::mutex g_hooks_mutex;
LiveCaptureOpener g_live_opener;
std::function<std::thread(CaptureJob)> g_thread_starter;

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The defaults stand for keys that the request leaves out. At most one of images and file is
// filled, and either one makes the open a test source.
struct OpenParams {
  int index = 0;
  int width = 1280;
  int height = 720;
  int fps = 30;
  int rotation = 0;
  std::string backend = "dshow";
  int msmf_index = 0;
  bool mjpg = true;
  double digital_zoom = 1.0;
  int denoise = 1;
  double min_fps = 0.0;
  std::vector<std::string> images;
  std::optional<std::string> file;
  double hold_s = 1.5;
  bool loop = false;
  std::optional<double> stall_after_s;

  bool test_source() const { return !images.empty() || file.has_value(); }
};

// An integer key: a fraction is cut off; a number beyond int is refused before the conversion.
int read_int(const json& r, const char* key, int fallback) {
  if (!r.contains(key)) return fallback;
  const json& value = r.at(key);
  if (!value.is_number()) return value.get<int>();
  const double v = std::trunc(value.get<double>());
  // The range test is negated so that NaN, which fails both comparisons, is refused too. 29.97 has
  // become 29 by now, while 3e9 throws.
  if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
    throw std::out_of_range(std::string("number out of range for ") + key);
  return static_cast<int>(v);
}

// A key of the wrong JSON type raises the library's type error: an error of the open.
OpenParams read_params(const json& r) {
  OpenParams p;
  p.index = read_int(r, "index", p.index);
  p.width = read_int(r, "width", p.width);
  p.height = read_int(r, "height", p.height);
  p.fps = read_int(r, "fps", p.fps);
  p.rotation = read_int(r, "rotation", p.rotation);
  p.backend = r.value("backend", p.backend);
  // Falls back to the index read above, so index must be read first.
  p.msmf_index = read_int(r, "msmf_index", p.index);
  p.mjpg = r.value("mjpg", p.mjpg);
  p.digital_zoom = r.value("digital_zoom", p.digital_zoom);
  p.denoise = read_int(r, "denoise", p.denoise);
  p.min_fps = r.value("min_fps", p.min_fps);
  // A non-empty images array wins over file; an empty one falls through to it.
  if (r.contains("images") && r["images"].is_array() && !r["images"].empty()) {
    for (const json& path : r["images"]) p.images.push_back(path.get<std::string>());
  } else if (r.contains("file")) {
    p.file = r["file"].get<std::string>();
  }
  p.hold_s = r.value("hold_s", p.hold_s);
  // Needs p.file to be settled: by default a video file loops, while an image list stops at its
  // last image.
  p.loop = r.value("loop", p.file.has_value());
  if (r.contains("stall_after_s")) p.stall_after_s = r["stall_after_s"].get<double>();
  return p;
}

// OpenCV's capture: a video file through FFMPEG or a device node through V4L2.
class OpenCvCapture final : public LiveCapture {
 public:
  // A list index of -1 marks a source without controls. An empty path leaves the capture closed,
  // which is_open then reports as a failed open.
  OpenCvCapture(const std::string& path, int api, int list_index) : list_index_(list_index) {
    if (!path.empty()) capture_.open(path, api);
  }
  bool is_open() const override { return capture_.isOpened(); }
  bool set(int property, double value) override { return capture_.set(property, value); }
  double get(int property) const override { return capture_.get(property); }
  bool read(cv::Mat& frame) override { return capture_.read(frame); }
  std::string backend_name() const override { return capture_.getBackendName(); }
  bool open_controls(CameraDevice& device) override { return list_index_ >= 0 && open_camera_device(device, list_index_); }

 private:
  cv::VideoCapture capture_;
  int list_index_;
};

std::unique_ptr<LiveCapture> open_live(int list_index) {
  LiveCaptureOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    opener = g_live_opener;
  }
  if (opener) return opener(list_index);
  // Devices are opened by their node, as list positions skip metadata nodes.
  const std::string node = list_index >= 0 ? camera_device_path(list_index) : std::string();
  return std::make_unique<OpenCvCapture>(node, cv::CAP_V4L2, list_index);
}

// Properties arrive as doubles. NaN, negative values and anything from 2^32 up give 0, because
// converting them to a 32-bit integer would be undefined; fourcc_text turns 0 into an empty text.
std::uint32_t fourcc_of(double value) {
  if (!(value >= 0.0 && value < 4294967296.0)) return 0;
  return static_cast<std::uint32_t>(value);
}

// The thread's view of its session: it checks only the shared control block, and reaches
// the session only under the block's mutex while its generation is current.
class Link {
 public:
  // Keeps a plain reference to the control block, so the job, whose shared pointer keeps the block
  // alive, must outlive the link.
  explicit Link(const CaptureJob& job) : control_(*job.control), generation_(job.generation) {}
  // Taken without the mutex, this is a cheap hint for leaving loops early; with_session repeats it
  // under the mutex before the session is touched.
  bool current() const { return control_.open.load() && control_.generation.load() == generation_; }
  template <class F>
  bool with_session(F&& f) {
    // The mutex stays held while f runs, so f should be short and must not call with_session or
    // post, which would lock the same non-recursive mutex again. Returns false, without running f,
    // once the thread is outdated or the session is gone.
    std::lock_guard<std::mutex> lock(control_.mutex);
    if (!current() || control_.session == nullptr) return false;
    f(*control_.session);
    return true;
  }
  void post(const json& event) {
    with_session([&](Session& session) { post_event(session, compact(event), false); });
  }
  CaptureControl& control() { return control_; }

 private:
  CaptureControl& control_;
  const std::uint64_t generation_;
};

// Waits until the clock reaches `until`; ends early once the thread is no longer current.
void pause_until(const Link& link, double until) {
  for (double now = steady_seconds(); now < until && link.current(); now = steady_seconds())
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(until - now, kClockStepMaxS)));
}

void give_result(const CaptureJob& job, json result) {
  try {
    job.result->set_value(std::move(result));
  } catch (const std::future_error&) {
    // The first open result counts; later ones are dropped.
  }
}

// The opened source and its pacing state. Either images or capture is filled, and params must
// outlive this object because it is held by reference. start is the zero point for image holds and
// the test stall; due and interval pace test sources, as a live device sets its own pace.
struct Source {
  const OpenParams& params;
  std::vector<cv::Mat> images;
  std::unique_ptr<LiveCapture> capture;
  double start = 0.0;
  double due = 0.0;
  double interval = 1.0;

  bool live() const { return !params.test_source(); }
};

bool read_frame(Source& s, const Link& link, cv::Mat& frame) {
  const OpenParams& p = s.params;
  if (s.live()) return s.capture->read(frame);
  if (s.due > steady_seconds()) pause_until(link, s.due);
  const double now = steady_seconds();
  // Moves the deadline on by one interval but leaves it at most one interval behind now, so a long
  // delay is not followed by a burst of catch-up reads. At 25 fps a deadline of 10.00 read at
  // 10.01 becomes 10.04; read at 11.00 it becomes 10.96.
  s.due = std::max(now - s.interval, s.due + s.interval);
  // Imitates a hanging device: past this time each read blocks for about a second and then fails.
  if (p.stall_after_s && now - s.start > *p.stall_after_s) {
    pause_until(link, now + kTestStallReadS);
    return false;
  }
  if (!s.images.empty()) {
    const std::size_t n = s.images.size();
    // The image follows from elapsed time, not from a frame count. With a hold of 1.5 s, 4 s after
    // the start give k = 2, the third image; with just two images, looping shows the first again
    // and otherwise the last one stays.
    const double k = std::floor((now - s.start) / p.hold_s);
    // A hold of zero or less counts as past the end.
    const std::size_t i = k >= 0.0 && k < 1e15 ? static_cast<std::size_t>(k) : (k < 0.0 ? 0 : n);
    // The clone keeps later steps and holders of the published frame off the stored image, as
    // copying a cv::Mat shares its pixels.
    frame = (i >= n && !p.loop) ? s.images.back().clone() : s.images[i % n].clone();
    return true;
  }
  bool ok = s.capture->read(frame);
  if (!ok && p.loop) {
    // At the end of the file it rewinds and tries once more; a second failure is handed on as a
    // failed read.
    s.capture->set(cv::CAP_PROP_POS_FRAMES, 0);
    ok = s.capture->read(frame);
  }
  return ok && !frame.empty();
}

// With a limit of 1280, widths up to 1344 pass unchanged, so slightly wider frames are spared a
// resampling, while 1920x1080 becomes 1280x720. The height is kept at 1 or more so that a very
// flat frame can still be resized.
cv::Size limited_size(cv::Size size, int limit_width) {
  if (limit_width < 1 || size.width <= 21 * limit_width / 20) return size;
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(size.height) * limit_width / size.width)));
  return {limit_width, h};
}

void log_line(const char* format, double value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  write_core_log(text);
}

// NaN and infinity print as 0, since std::llround has no defined result for them.
std::string int_text(double v) { return std::to_string(std::isfinite(v) ? std::llround(v) : 0LL); }

// Carries out the queued property operations against this thread's camera.
void run_camera_ops(Link& link, Source& s, CameraDevice& device, const json& info, json& controls,
                    double measured_fps) {
  // The queue is swapped out under its mutex and worked off with no lock held, so a slow driver
  // does not block those who add operations. If the thread is outdated, the swap does not happen
  // and the queue is left as it was.
  std::deque<std::shared_ptr<Core::Op>> taken;
  link.with_session([&](Session& session) {
    std::lock_guard<std::mutex> lock(session.op_mutex);
    taken.swap(session.ops);
  });
  for (const auto& op : taken) {
    std::function<bool(int, double)> capture_set;
    // Image sources have no capture, so the function stays empty, and set_one_control tests for
    // that before using it.
    if (s.capture) capture_set = [&s](int property, double value) { return s.capture->set(property, value); };
    PropertyOpTarget target{device, capture_set, info, controls, measured_fps,
                            link.control().denoise, link.control().digital_zoom};
    json reply = run_property_op(target, op->request);
    // A promise that already has a value throws; the late reply is dropped so that one operation
    // cannot end the capture.
    try {
      op->reply.set_value(std::move(reply));
    } catch (const std::future_error&) {
    }
  }
}

// The control mutex is taken first, then the frame and record mutexes one after the other. Code
// that holds one of the session's mutexes must not go on to lock the control mutex, or the two
// threads could deadlock.
void publish(Link& link, const cv::Mat& frame, double t, std::uint64_t number) {
  link.with_session([&](Session& session) {
    {
      std::lock_guard<std::mutex> lock(session.frame_mutex);
      // This shares the pixels instead of copying them, so the frame must not be written to after
      // this point.
      session.current_frame = frame;
      session.current_frame_time = t;
      session.current_frame_number = number;
    }
    session.last_frame_time = t;
    {
      std::lock_guard<std::mutex> lock(session.record_mutex);
      // Frames of another size than the recording are skipped, because a video file keeps the size
      // it was opened with.
      if (session.video_writer && session.video_writer->isOpened() &&
          session.video_size == std::make_pair(frame.cols, frame.rows))
        session.video_writer->write(frame);
    }
    publish_pending_frame(session, frame, t, number);
  });
}

void capture_loop(Link& link, Source& s, CameraDevice& device, const json& info) {
  const bool live = s.live();
  // A working copy that the property operations keep up to date, while info stays as it was at the
  // open.
  json controls = info["controls"];
  // The width limit applies to live cameras; test sources keep their own size.
  FrameShaper shaper(live ? s.params.width : 0, s.params.rotation);
  std::uint64_t number = 0;
  double last_good = steady_seconds();
  double window_start = last_good;
  double measured = 0.0;
  int window_count = 0;
  int failed = 0;
  bool stalled = false;
  bool rate_logged = false;
  while (link.current()) {
    run_camera_ops(link, s, device, info, controls, measured);
    cv::Mat frame;
    // A read that reports success but delivers an empty frame counts as failed as well.
    if (!read_frame(s, link, frame) || frame.empty()) {
      const double now = steady_seconds();
      const double silent = now - last_good;
      ++failed;
      // The flag makes this event go out once per silence; the next good frame clears it and posts
      // resumed.
      if (silent > kStalledAfterS && !stalled && link.current()) {
        stalled = true;
        link.post(json{{"type", "camera"}, {"state", "stalled"}, {"silent_s", silent}});
      }
      // Slowly failing reads run into the time limit, quickly failing ones into the count. Going
      // on needs both to be within bounds.
      if (silent <= kLostAfterS && failed <= kFailedReadsMax) {
        pause_until(link, now + kFailedReadPauseS);
        continue;
      }
      link.post(json{{"type", "camera"}, {"state", "lost"}, {"error", "CAMERA_NO_FRAMES"}, {"silent_s", silent}});
      write_core_log("camera delivers no frames any more - given up");
      break;
    }
    failed = 0;
    last_good = steady_seconds();
    if (stalled) {
      stalled = false;
      link.post(json{{"type", "camera"}, {"state", "resumed"}});
    }
    // The read may have blocked for long, so the thread checks again before it spends time on
    // shaping.
    if (!link.current()) break;
    // Zoom and denoise are loaded anew for each frame, so a change takes effect without reopening
    // the camera.
    frame = shaper.shape(std::move(frame), link.control().digital_zoom.load(), link.control().denoise.load());
    const double t = steady_seconds();
    ++number;
    if (!link.current()) break;
    ++window_count;
    // Fast sources close the window by count: 30 frames in 1.0 s give 30.0. Slow ones close it by
    // time: 6 frames in 3.2 s give about 1.9. The lower bound on the divisor avoids a division by
    // zero when the clock has not moved.
    if (window_count > kRateWindowFrames || (t - window_start > kRateWindowS && window_count > 0)) {
      measured = window_count / std::max(t - window_start, 0.001);
      if (live && !rate_logged) {
        log_line("  measured %.1f fps", measured);
        rate_logged = true;
      }
      window_start = t;
      window_count = 0;
    }
    publish(link, frame, t, number);
  }
  // The capture is released before closed is posted, so the event does not go out while this
  // object still holds the device.
  s.capture.reset();
  // Runs only while this thread is still current, so that a thread replaced by a newer open cannot
  // wipe the state of its successor.
  link.with_session([&](Session& session) {
    session.camera_index = -1;
    {
      std::lock_guard<std::mutex> lock(session.frame_mutex);
      session.current_frame = cv::Mat();
      session.current_frame_time = 0.0;
      session.current_frame_number = 0;
    }
    post_event(session, compact(json{{"type", "camera"}, {"state", "closed"}}), false);
  });
}

// Each early return gives a result first, because the opener waits on that promise. The order is
// open, request a format, wait for a first frame, measure the rate, bind the controls, report,
// then loop.
void open_camera(const CaptureJob& job, Link& link) {
  const OpenParams p = read_params(job.request);
  CaptureControl& control = link.control();
  // NaN is tested apart because std::clamp would let it through.
  control.digital_zoom = std::isnan(p.digital_zoom) ? 1.0 : std::clamp(p.digital_zoom, 1.0, kZoomMax);
  control.denoise = std::clamp(p.denoise, 1, kDenoiseMax);

  Source s{p, {}, {}, 0.0, 0.0, 1.0};
  const bool live = s.live();
  const int device_index = p.backend == "msmf" ? p.msmf_index : p.index;
  if (!p.images.empty()) {
    for (const std::string& path : p.images) {
      cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
      // Unreadable images are left out; the open fails only if none remains.
      if (!image.empty()) s.images.push_back(image);
    }
  } else if (p.file) {
    s.capture = std::make_unique<OpenCvCapture>(*p.file, cv::CAP_FFMPEG, -1);
  } else {
    write_core_log("open camera " + std::to_string(device_index) + " backend=" + p.backend +
                   " mjpg=" + (p.mjpg ? "1" : "0") + " " + std::to_string(p.width) + "x" + std::to_string(p.height));
    s.capture = open_live(device_index);
    write_core_log(std::string("  opened=") + (s.capture && s.capture->is_open() ? "yes" : "no"));
  }
  if (p.images.empty() ? !(s.capture && s.capture->is_open()) : s.images.empty()) {
    give_result(job, json{{"ok", false}, {"error", "CAMERA_OPEN_FAILED"}});
    return;
  }

  // A deadline of now lets the first test frame come without delay.
  s.start = s.due = steady_seconds();
  // A rate of zero or less counts as 1 fps, which also avoids a division by zero.
  s.interval = 1.0 / std::max(1, p.fps);

  if (live) {
    // These are requests that a driver may adjust or refuse, so the values in effect are read back
    // for the log.
    s.capture->set(cv::CAP_PROP_FPS, p.fps);
    s.capture->set(cv::CAP_PROP_FRAME_WIDTH, p.width);
    s.capture->set(cv::CAP_PROP_FRAME_HEIGHT, p.height);
    // Both Windows back-end names map to V4L2; only the "dshow" path asked for MJPG there.
    if (p.backend != "msmf" && p.mjpg) s.capture->set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    write_core_log("  format " + fourcc_text(fourcc_of(s.capture->get(cv::CAP_PROP_FOURCC))) + " " +
                   int_text(s.capture->get(cv::CAP_PROP_FRAME_WIDTH)) + "x" +
                   int_text(s.capture->get(cv::CAP_PROP_FRAME_HEIGHT)) + " @" +
                   int_text(s.capture->get(cv::CAP_PROP_FPS)));
  }

  cv::Mat first;
  // The limit is tested between reads, so a blocking read can run past it.
  const double first_until = steady_seconds() + kFirstFrameWaitS;
  while (link.current() && steady_seconds() < first_until) {
    cv::Mat frame;
    if (read_frame(s, link, frame) && !frame.empty()) {
      // Only the size of this frame is used further on; it is not published.
      first = frame;
      break;
    }
    pause_until(link, steady_seconds() + kFirstFrameRetryS);
  }
  if (live)
    write_core_log("  first frame: " +
                   (first.empty() ? std::string("none") : std::to_string(first.cols) + "x" + std::to_string(first.rows)));
  if (first.empty()) {
    give_result(job, json{{"ok", false}, {"error", "CAMERA_NO_FRAMES"}});
    return;
  }

  double open_fps = 0.0;
  CameraDevice device;
  bool has_controls = false;
  if (live) {
    const double t0 = steady_seconds();
    int count = 0;
    // Reads without pausing, so the device sets the pace: 45 frames in 1.5 s give 30 fps.
    while (link.current() && steady_seconds() - t0 < kRateCheckS) {
      cv::Mat frame;
      if (s.capture->read(frame) && !frame.empty()) ++count;
    }
    open_fps = count / std::max(steady_seconds() - t0, 0.1);
    log_line("  frame rate %.1f fps", open_fps);
    // The default minimum of 0 lets any measured rate pass.
    if (open_fps < p.min_fps) {
      give_result(job, json{{"ok", false}, {"error", "CAMERA_TOO_SLOW"}, {"fps", open_fps}});
      return;
    }
    has_controls = s.capture->open_controls(device);
    write_core_log(std::string("  controls=") + (has_controls ? "yes" : "no"));
  }

  // The same calculation as in FrameShaper, so the reported size matches the frames that follow:
  // 1920x1080 with a limit of 1280 and a turn of 90 is reported as 720x1280.
  cv::Size size = limited_size(first.size(), live ? p.width : 0);
  // Only turned frames swap their sides.
  if (p.rotation == 90 || p.rotation == 270) std::swap(size.width, size.height);
  // Image sources have no capture object, so their entries come from the request or from fixed
  // texts.
  const json info{{"ok", true},
                  {"open", true},
                  {"index", p.index},
                  {"width", size.width},
                  {"height", size.height},
                  {"fps", s.images.empty() ? s.capture->get(cv::CAP_PROP_FPS) : static_cast<double>(p.fps)},
                  {"backend", s.images.empty() ? s.capture->backend_name() : std::string("IMAGES")},
                  {"test_source", !live},
                  {"open_fps", open_fps},
                  {"fourcc", s.images.empty() ? fourcc_text(fourcc_of(s.capture->get(cv::CAP_PROP_FOURCC))) : ""},
                  {"rotation", p.rotation},
                  {"controls", has_controls ? read_camera_controls(device) : json::object()}};
  // Set before the result is given, so that a caller woken by the result already finds the index
  // in place. Test sources keep -1.
  link.with_session([&](Session& session) { session.camera_index = live ? p.index : -1; });
  give_result(job, info);
  link.post(json{{"type", "camera"}, {"state", "open"}, {"info", info}});
  capture_loop(link, s, device, info);
}

// If the exception comes after a successful open, the promise is already used and give_result does
// nothing; the lost event then carries the news.
void run_capture(const CaptureJob& job, Link& link) {
  try {
    open_camera(job, link);
  } catch (const std::exception& error) {
    const std::string text = error.what();
    write_core_log("capture error: " + text);
    give_result(job, json{{"ok", false}, {"error", "CAMERA_ERROR: " + text}});
    link.post(json{{"type", "camera"}, {"state", "lost"}, {"error", "CAMERA_ERROR"}});
  }
}

}  // namespace

FrameShaper::FrameShaper(int limit_width, int rotation) : limit_width_(limit_width), rotation_(rotation) {}

// Scaling comes first so that the later steps handle fewer pixels, and averaging last so that the
// history holds frames in their final form.
cv::Mat FrameShaper::shape(cv::Mat frame, double zoom, int denoise) {
  if (frame.type() != CV_8UC3) {
    cv::Mat bgr;
    cv::cvtColor(frame, bgr, frame.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
    frame = bgr;
  }
  const cv::Size limited = limited_size(frame.size(), limit_width_);
  if (limited != frame.size()) {
    cv::Mat small;
    cv::resize(frame, small, limited, 0, 0, cv::INTER_AREA);
    frame = small;
  }
  if (rotation_ == 90 || rotation_ == 180 || rotation_ == 270) {
    cv::Mat turned;
    cv::rotate(frame, turned,
               rotation_ == 90    ? cv::ROTATE_90_CLOCKWISE
               : rotation_ == 180 ? cv::ROTATE_180
                                  : cv::ROTATE_90_COUNTERCLOCKWISE);
    frame = turned;
  }
  // Factors up to 1.01 are treated as no zoom, which saves a resampling that would only soften the
  // picture.
  if (zoom > kZoomCropAbove) frame = zoomed(frame, zoom);
  frame = averaged(frame, denoise);
  if (!frame.isContinuous()) frame = frame.clone();
  return frame;
}

// Cuts out the centre and scales it back to full size: 1280x720 at zoom 2 takes 640x360 from (320,
// 180). The crop is at least 16 pixels a side but no larger than the frame, so the rectangle stays
// inside it.
cv::Mat FrameShaper::zoomed(const cv::Mat& frame, double z) {
  const int w = frame.cols, h = frame.rows;
  const int cw = std::min(w, std::max(kZoomCropMinPx, static_cast<int>(std::lround(w / z))));
  const int ch = std::min(h, std::max(kZoomCropMinPx, static_cast<int>(std::lround(h / z))));
  cv::Mat out;
  cv::resize(frame(cv::Rect((w - cw) / 2, (h - ch) / 2, cw, ch)), out, frame.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

cv::Mat FrameShaper::averaged(const cv::Mat& frame, int n) {
  if (n < 2) {
    // Dropping the history keeps old frames from being blended in when averaging is turned on
    // again later.
    history_.clear();
    return frame;
  }
  // Frames of different sizes cannot be added up, so a size change starts the history anew.
  if (!history_.empty() && history_.back().size() != frame.size()) history_.clear();
  // The history shares pixels with the frame passed in, one more reason not to write into a shaped
  // frame.
  history_.push_back(frame);
  while (history_.size() > static_cast<std::size_t>(n)) history_.pop_front();
  if (history_.size() < 2) return frame;
  cv::Mat sum;
  // The sum is kept in floats because 8 frames of value 255 add up to 2040, far beyond 8 bits.
  // Dividing by the actual history length keeps the brightness right while the history is still
  // filling.
  history_.front().convertTo(sum, CV_32FC3);
  for (std::size_t i = 1; i < history_.size(); ++i) cv::accumulate(history_[i], sum);
  cv::Mat out;
  sum.convertTo(out, CV_8UC3, 1.0 / static_cast<double>(history_.size()));
  return out;
}

// For 0x47504A4D the bytes from the lowest up are 4D, 4A, 50, 47, which gives MJPG.
std::string fourcc_text(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const unsigned byte = (code >> (8 * i)) & 0xFFu;
    if (byte == 0) break;
    text.push_back(byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '?');
  }
  return text;
}

// Linux has no structured exceptions: the guard catches what is not a standard exception;
// a hardware fault in a driver ends the process and reaches the crash handler.
void capture_thread_main(CaptureJob job) {
  pthread_setname_np(pthread_self(), kCaptureThreadName);
  Link link(job);
  try {
    run_capture(job, link);
  } catch (...) {
    // Logging and posting can throw as well, and an exception that leaves a thread's body would
    // end the process.
    try {
      write_core_log("capture thread crashed (exception 0x00000000) - camera given up");
      give_result(job, json{{"ok", false}, {"error", "CAMERA_DRIVER_CRASHED"}});
      link.post(json{{"type", "camera"}, {"state", "lost"}, {"error", "CAMERA_DRIVER_CRASHED"}});
    } catch (...) {
    }
  }
  // Stored after the last use of the session, so whoever sees it can join the thread with hardly
  // any wait.
  job.done->store(true);
}

std::thread start_capture_thread(CaptureJob job) {
  std::function<std::thread(CaptureJob)> starter;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    starter = g_thread_starter;
  }
  if (starter) return starter(std::move(job));
  return std::thread(capture_thread_main, std::move(job));
}

// Takes effect at the next open; a capture already running keeps the one it has.
void set_live_capture_opener_for_test(LiveCaptureOpener opener) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_live_opener = std::move(opener);
}

void set_capture_thread_starter_for_test(std::function<std::thread(CaptureJob)> starter) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  g_thread_starter = std::move(starter);
}

}  // namespace arwk
