#pragma once

// Rendered board sequences for the motion gate and registration tests, and a bridge on
// the scripted engine armed on one of their frames, driven by a fake clock.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "engine/clock.h"
#include "scene/scene.h"
#include "scripted_engine.h"
#include "session/engine_bridge.h"

namespace gate_scene {

using json = nlohmann::json;
namespace as = arwk::scene;

// One scene whose frames are rendered once per test program.
class Rendered {
 public:
  explicit Rendered(as::SceneSetup setup) : scene_(std::move(setup)) {}
  const cv::Mat& frame(int k) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(k);
    if (it == frames_.end()) it = frames_.emplace(k, scene_.render(k, 0)).first;
    return it->second;
  }
  arwk::Matrix3 h(int k) const { return arwk::from_matx(scene_.homography(k, 0)); }
  const as::Scene& scene() const { return scene_; }

 private:
  as::Scene scene_;
  std::mutex mutex_;
  std::map<int, cv::Mat> frames_;
};

// A named sequence of one 1280 × 720 webcam with its effects.
inline Rendered& sequence(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Rendered>> all;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = all[name];
  if (!slot) slot = std::make_unique<Rendered>(as::make_sequence(name));
  return *slot;
}

inline std::string h_text(const arwk::Matrix3& h) { return arwk::matrix3_to_json(h).dump(); }

// The session's clock, moved by the test: one frame period per step.
class FakeClock {
 public:
  explicit FakeClock(double start = 100.0) : now_(std::make_shared<std::atomic<double>>(start)) {
    auto now = now_;
    arwk::set_steady_clock_for_test([now] { return now->load(); });
  }
  ~FakeClock() { arwk::set_steady_clock_for_test({}); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
  void advance(double seconds) { now_->store(now_->load() + seconds); }

 private:
  std::shared_ptr<std::atomic<double>> now_;
};

// A bridge on the scripted engine, armed at 30 fps on a frame with the scene's homography.
class ArmedBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::reset();
    scripted::set_reply([](const json&) { return json{{"status", "READY"}}; });
    bridge = std::make_unique<arwk::EngineBridge>(scripted::api());
  }
  void TearDown() override { bridge.reset(); }

  void arm_on(Rendered& r, int frame, int fps = 30) {
    bridge->detect_step(r.frame(frame), arwk::steady_seconds());
    arwk::ArmOptions options;
    options.fps = fps;
    const json reply = json::parse(bridge->arm(h_text(r.h(frame)), options));
    ASSERT_EQ(reply["status"], "READY");
    ASSERT_TRUE(bridge->armed);
  }

  // One frame a frame period after the last one; the step as JSON.
  json step(const cv::Mat& frame, double period = 1.0 / 30.0) {
    clock.advance(period);
    return json::parse(bridge->detect_step(frame, arwk::steady_seconds()).text);
  }

  FakeClock clock;
  std::unique_ptr<arwk::EngineBridge> bridge;
};

}  // namespace gate_scene
