// Board registration and motion gate timings on rendered 1280 × 720 webcam frames: one
// registration of a steady and of a knocked camera (warp included), the reference taken
// at arm, and one gate step of the detect step (quarter and half copies and the gate).

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "scene/scene.h"
#include "session/engine_bridge.h"

namespace {

namespace as = arwk::scene;

struct Frames {
  cv::Mat first, still, knocked;
  arwk::Matrix3 h;
};

// The empty board, a later frame of it, and the same camera knocked by 2.5 × 1.5 px.
const Frames& frames() {
  static const Frames f = [] {
    as::SceneSetup setup = as::make_sequence("empty");
    setup.frame_count = 3;
    setup.effects.bumps = {{2, 0, {2.5, 1.5}, 0.0}};
    const as::Scene scene(setup);
    return Frames{scene.render(0, 0), scene.render(1, 0), scene.render(2, 0), arwk::from_matx(scene.homography(0, 0))};
  }();
  return f;
}

ArwkEngine* no_engine() {
  static char token;
  return reinterpret_cast<ArwkEngine*>(&token);
}
const char* ready(ArwkEngine*, const char*) { return R"({"status":"READY"})"; }
void keep(ArwkEngine*) {}

arwk::EngineBridge& armed_bridge() {
  static arwk::EngineBridge bridge(arwk::EngineApi{no_engine, ready, keep});
  static const bool once = [] {
    bridge.calibration = frames().h;
    bridge.reset_registration(frames().first);
    return true;
  }();
  (void)once;
  return bridge;
}

void BM_RegisterSteady(benchmark::State& state) {
  arwk::EngineBridge& bridge = armed_bridge();
  arwk::json record;
  for (auto _ : state) benchmark::DoNotOptimize(bridge.register_frame(frames().still, record));
  state.SetLabel(record["reason"].get<std::string>());
}
BENCHMARK(BM_RegisterSteady)->Unit(benchmark::kMillisecond);

void BM_RegisterKnocked(benchmark::State& state) {
  arwk::EngineBridge& bridge = armed_bridge();
  arwk::json record;
  for (auto _ : state) benchmark::DoNotOptimize(bridge.register_frame(frames().knocked, record));
  state.SetLabel(record["applied"].get<bool>() ? "applied" : record["reason"].get<std::string>());
}
BENCHMARK(BM_RegisterKnocked)->Unit(benchmark::kMillisecond);

void BM_RegistrationReference(benchmark::State& state) {
  arwk::EngineBridge& bridge = armed_bridge();
  for (auto _ : state) bridge.reset_registration(frames().first);
  state.counters["features"] = static_cast<double>(bridge.reference_features.size());
}
BENCHMARK(BM_RegistrationReference)->Unit(benchmark::kMillisecond);

// One gate step as the detect step runs it on a frame that is not sent.
void BM_GateStep(benchmark::State& state) {
  arwk::MotionState gate(30);
  gate.calibration = frames().h;
  const cv::Mat* pair[] = {&frames().first, &frames().still};
  double t = 0.0;
  int k = 0;
  for (auto _ : state) {
    const cv::Mat& frame = *pair[k++ % 2];
    cv::Mat quarter, half, half_gray;
    cv::resize(frame, quarter, arwk::quarter_size_of(frame.size()), 0, 0, cv::INTER_AREA);
    cv::resize(frame, half, arwk::half_size_of(frame.size()), 0, 0, cv::INTER_AREA);
    cv::cvtColor(half, half_gray, cv::COLOR_BGR2GRAY);
    benchmark::DoNotOptimize(gate.gate(quarter, half_gray, frame.size(), t += 1.0 / 30.0));
  }
  state.SetLabel(gate.phase);
}
BENCHMARK(BM_GateStep)->Unit(benchmark::kMicrosecond);

// Whole detect steps of a still board at 30 fps: mostly gate steps, every sixth or seventh
// a snapshot with its registration and engine call.
void BM_DetectStepStillBoard(benchmark::State& state) {
  arwk::EngineBridge bridge(arwk::EngineApi{no_engine, ready, keep});
  bridge.detect_step(frames().first, 0.0);
  arwk::ArmOptions options;
  bridge.arm(arwk::matrix3_to_json(frames().h).dump(), options);
  const cv::Mat* pair[] = {&frames().first, &frames().still};
  double t = 0.0;
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bridge.detect_step(*pair[k++ % 2], t += 1.0 / 30.0));
}
BENCHMARK(BM_DetectStepStillBoard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
