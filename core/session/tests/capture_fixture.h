#pragma once

// Capture tests: a session on the scripted engine, test sources written by the scene
// fixture into temporary folders, clocks the test controls, and a fake camera device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "camera/capture.h"
#include "camera/fake_controls.h"
#include "engine/clock.h"
#include "scene/scene.h"
#include "session/camera_requests.h"
#include "session_fixture.h"

namespace capture_test {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A folder of its own below the build's test output, removed afterwards.
struct TempDir {
  explicit TempDir(const std::string& name) {
    static std::atomic<int> serial{0};
    path = fs::path(ARWK_TEST_OUTPUT_DIR) / ("capture_" + name + "_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// The session's next event within the real-time limit, or {"type": "<timeout>"}.
inline json next_event(arwk::Session& session, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto event = arwk::take_event(session)) return json::parse(*event);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return json{{"type", "<timeout>"}};
}

// Waits for the first step of an opened source, asks for "calibrate_up" and returns its
// event (or the first event that is neither a step nor a camera event).
inline json calibrate_up_after_first_step(arwk::Session& session, std::chrono::seconds limit) {
  json event;
  do event = next_event(session, limit);
  while (event["type"] != "step" && event["type"] != "<timeout>");
  arwk::queue_command(session, {{"cmd", "calibrate_up"}});
  do event = next_event(session, limit);
  while (event["type"] == "step" || event["type"] == "camera");
  return event;
}

inline arwk::scene::Scene empty_board(cv::Size size, int frames) {
  arwk::scene::SceneSetup setup = arwk::scene::make_sequence("empty", {.cameras = 1, .size = size, .seed = 3});
  setup.frame_count = frames;
  return arwk::scene::Scene(std::move(setup));
}

// The sorted image files that the scene tool wrote into a folder.
inline json image_paths(const fs::path& dir) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".jpg" || entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return json(paths);
}

// Writes plain images of the given grey levels as PNG (lossless) and returns their paths.
inline json grey_images(const fs::path& dir, const std::vector<int>& levels, cv::Size size = {32, 24}) {
  json paths = json::array();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const fs::path p = dir / ("grey_" + std::to_string(i) + ".png");
    cv::imwrite(p.string(), cv::Mat(size, CV_8UC3, cv::Scalar::all(levels[i])));
    paths.push_back(p.string());
  }
  return paths;
}

// The session clock, replaced for one test: either standing still until the test moves it,
// or running `rate` times faster than real time; a standing clock may be started later.
class TestClock {
 public:
  static constexpr double kStart = 1000.0;
  explicit TestClock(double rate = 0.0) : rate_(rate), origin_(std::chrono::steady_clock::now()) {
    arwk::set_steady_clock_for_test([this] { return now(); });
  }
  ~TestClock() { arwk::set_steady_clock_for_test({}); }
  double now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rate_ <= 0.0) return manual_;
    return manual_ + rate_ * std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
  }
  void set(double t) {
    std::lock_guard<std::mutex> lock(mutex_);
    manual_ = t;
  }
  // From its present time on, runs `rate` times faster than real time.
  void run(double rate) {
    const double t = now();
    std::lock_guard<std::mutex> lock(mutex_);
    manual_ = t;
    rate_ = rate;
    origin_ = std::chrono::steady_clock::now();
  }

 private:
  mutable std::mutex mutex_;
  double rate_;
  std::chrono::steady_clock::time_point origin_;
  double manual_ = kStart;
};

// A camera device that delivers frames of one size at its rate on the session clock, and
// fails its reads while the clock is inside one of its dark spans.
class FakeCamera final : public arwk::LiveCapture {
 public:
  struct Setup {
    cv::Size size{1280, 720};
    double fps = 30.0;
    std::vector<std::pair<double, double>> dark;  // clock spans without frames
    std::function<std::unique_ptr<arwk::FakeControls>()> controls;
    std::atomic<int>* reads = nullptr;
  };
  explicit FakeCamera(Setup setup) : setup_(std::move(setup)), frame_(setup_.size, CV_8UC3, cv::Scalar(30, 90, 150)) {}
  bool is_open() const override { return true; }
  bool set(int property, double value) override {
    sets.emplace_back(property, value);
    return true;
  }
  double get(int property) const override {
    if (property == cv::CAP_PROP_FPS) return setup_.fps;
    if (property == cv::CAP_PROP_FRAME_WIDTH) return setup_.size.width;
    if (property == cv::CAP_PROP_FRAME_HEIGHT) return setup_.size.height;
    if (property == cv::CAP_PROP_FOURCC) return cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    return 0.0;
  }
  bool read(cv::Mat& frame) override {
    if (setup_.reads) ++*setup_.reads;
    // Paced on the session clock, as a driver delivers at its frame rate.
    const double period = 1.0 / setup_.fps;
    const double due = next_;
    double now = arwk::steady_seconds();
    while (now < due) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      now = arwk::steady_seconds();
    }
    next_ = (now - due < period ? due : now) + period;
    for (const auto& [from, to] : setup_.dark)
      if (now >= from && now < to) return false;
    frame = frame_;  // shared, as a driver buffer handed on
    return true;
  }
  std::string backend_name() const override { return "V4L2"; }
  bool open_controls(arwk::CameraDevice& device) override {
    if (!setup_.controls) return false;
    device.backend = setup_.controls();
    return true;
  }

  std::vector<std::pair<int, double>> sets;

 private:
  Setup setup_;
  cv::Mat frame_;
  double next_ = 0.0;
};

// Every device open of the test gets a fake camera (the fixture's TearDown removes it).
inline void install_fake_camera(cv::Size size, double fps = 30.0, std::vector<std::pair<double, double>> dark = {},
                                std::function<std::unique_ptr<arwk::FakeControls>()> controls = {}) {
  FakeCamera::Setup setup;
  setup.size = size;
  setup.fps = fps;
  setup.dark = std::move(dark);
  setup.controls = std::move(controls);
  arwk::set_live_capture_opener_for_test([setup](int) { return std::make_unique<FakeCamera>(setup); });
}

class CaptureSession : public ScriptedSession {
 protected:
  void TearDown() override {
    ScriptedSession::TearDown();  // the session and its capture thread go before the clock
    clock.reset();
    arwk::set_live_capture_opener_for_test({});
    arwk::set_capture_thread_starter_for_test({});
  }

  // Frozen at TestClock::kStart until set, or running `rate` times faster than real time.
  void use_clock(double rate = 0.0) { clock.emplace(rate); }

  json camera(const json& request) { return arwk::handle_camera_request(*session, request); }

  // The next camera event, skipping the worker's step events.
  json next_camera_event() {
    for (;;) {
      const std::string text = next_event();
      if (text == "<timeout>") return json{{"state", "<timeout>"}};
      json event = json::parse(text);
      if (event["type"] == "camera") return event;
    }
  }

  // Waits (real time) until the open camera has published a frame with at least the given number.
  cv::Mat wait_for_frame(std::uint64_t number) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (session->last_frame_time.load() >= 0.0) {  // -1 until this open's first frame
        std::lock_guard<std::mutex> lock(session->frame_mutex);
        if (session->current_frame_number >= number) return session->current_frame.clone();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
  }

  std::uint64_t frame_number() {
    std::lock_guard<std::mutex> lock(session->frame_mutex);
    return session->current_frame_number;
  }

  std::optional<TestClock> clock;
};

}  // namespace capture_test
