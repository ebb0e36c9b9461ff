// Ten minutes of an empty board through the one-camera engine call: rendered frames of the
// real mix reused with fresh sensor noise, a slow drift of the light and the steps of an
// auto exposure. No throw may come of it.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "brisk_core.h"
#include "engines/tests/engine_requests.h"
#include "scene/scene.h"

namespace arwk {
namespace {

using json = nlohmann::json;

constexpr double kMinutes = 10.0;
constexpr double kFps = 10.0;
constexpr int kRenderedFrames = 12;
constexpr double kNoiseSigma = 2.0;

// Gain of the frame at time t: a slow drift of ±8 % with a period of three minutes, and
// an auto exposure that steps by 5–15 % over 3–10 frames every 20–60 s and back 5–15 s
// later.
class LightCourse {
 public:
  explicit LightCourse(uint64_t seed) : rng_(seed) {}
  double gain(double t) {
    if (t >= next_step_) {
      from_ = level_;
      to_ = stepped_ ? 1.0 : 1.0 + (rng_.uniform(0, 2) ? 1.0 : -1.0) * rng_.uniform(0.05, 0.15);
      ramp_start_ = t;
      ramp_s_ = rng_.uniform(3, 11) / kFps;
      next_step_ = t + (stepped_ ? rng_.uniform(20.0, 60.0) : rng_.uniform(5.0, 15.0));
      stepped_ = !stepped_;
    }
    const double a = std::min(1.0, (t - ramp_start_) / ramp_s_);
    level_ = from_ + a * (to_ - from_);
    return level_ * (1.0 + 0.08 * std::sin(2.0 * CV_PI * t / 180.0));
  }

 private:
  cv::RNG rng_;
  double level_ = 1.0, from_ = 1.0, to_ = 1.0;
  double ramp_start_ = 0.0, ramp_s_ = 0.3;
  double next_step_ = 10.0;
  bool stepped_ = false;
};

TEST(MonoEmptyBoard, TenMinutesOfNoiseDriftAndAutoExposureMakeNoThrow) {
  scene::SetOptions options;
  options.mix = scene::Mix::real;
  options.size = {640, 360};
  options.throw_sequences = 0;
  options.bounce_sequences = 0;
  options.empty_sequences = 1;
  scene::SceneSetup setup = scene::make_sequence_set(options).at(0);
  setup.frame_count = kRenderedFrames;
  const scene::Scene scene(std::move(setup));
  std::vector<cv::Mat> rendered;
  for (int f = 0; f < kRenderedFrames; ++f) rendered.push_back(scene.render(f, 0));

  // One noise field twice the frame's size; each frame adds a window of it at random.
  cv::Mat noise(rendered[0].rows * 2, rendered[0].cols * 2, CV_16SC3);
  cv::RNG rng(21);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, kNoiseSigma);

  Engine1 engine;
  const json armed = engine.call({{"command", "arm"}, {"calibration", calibration_of(scene.homography(0, 0))}},
                                 rendered[0]);
  ASSERT_EQ(armed.value("status", ""), "READY") << armed.dump();

  LightCourse light(7);
  std::map<std::string, int> statuses;
  int throws = 0;
  double lowest = 1.0, highest = 1.0;
  cv::Mat frame, base;
  const int frames = static_cast<int>(kMinutes * 60.0 * kFps);
  for (int i = 1; i <= frames; ++i) {
    const double t = i / kFps;
    const double gain = light.gain(t);
    lowest = std::min(lowest, gain);
    highest = std::max(highest, gain);
    rendered[static_cast<size_t>(rng.uniform(0, kRenderedFrames))].convertTo(base, CV_16SC3, gain);
    const cv::Rect window(rng.uniform(0, rendered[0].cols), rng.uniform(0, rendered[0].rows), rendered[0].cols,
                          rendered[0].rows);
    cv::add(base, noise(window), base);
    base.convertTo(frame, CV_8UC3);
    const json reply = engine.call({{"command", "detect"}, {"time", t}, {"epoch", 1}}, frame);
    std::string status = reply.value("status", "");
    if (reply.contains("reason")) status += "/" + reply.value("reason", "");
    ++statuses[status];
    if (!reply.value("entries", json::array()).empty()) {
      ++throws;
      ADD_FAILURE() << "throw at " << t << " s: " << reply.dump().substr(0, 400);
      break;
    }
  }
  for (const auto& [status, count] : statuses) {
    std::cout << status << " x" << count << "\n";
    EXPECT_NE(status.rfind("ERROR", 0), 0u) << status;
  }
  std::cout << "gain " << lowest << " .. " << highest << "\n";
  EXPECT_EQ(throws, 0);
  // The course went through the drift both ways.
  EXPECT_LT(lowest, 0.93);
  EXPECT_GT(highest, 1.07);
}

}  // namespace
}  // namespace arwk
