// Rendering speed of the scene fixture: one 1280x720 frame with darts (board cached).
#include <benchmark/benchmark.h>

#include "scene/scene.h"

namespace as = arwk::scene;

namespace {

void run(benchmark::State& state, const as::SceneSetup& setup, int frame) {
  as::Scene scene(setup);
  scene.render(frame, 0);  // the board of each camera is rendered once and kept
  for (auto _ : state) benchmark::DoNotOptimize(scene.render(frame, 0));
}

void BM_SceneFrameClean(benchmark::State& state) {
  as::SequenceOptions o;
  o.effects = false;
  run(state, as::make_sequence("darts", o), 70);
}

void BM_SceneFrameWebcam(benchmark::State& state) { run(state, as::make_sequence("darts", {}), 70); }

void BM_SceneFrameHand(benchmark::State& state) { run(state, as::make_sequence("darts", {}), 95); }

void BM_SceneFrameRig(benchmark::State& state) {
  as::SequenceOptions o;
  o.cameras = 3;
  run(state, as::make_sequence("darts", o), 70);
}

// The board view of a new camera pose (views of known poses are shared).
void BM_SceneBoardFirstFrame(benchmark::State& state) {
  as::SceneSetup setup = as::make_sequence("empty", {});
  double distance = 640.0;
  for (auto _ : state) {
    distance += 0.01;
    setup.cameras[0] = as::webcam({1280, 720}, distance, 32.0, 180.0, 62.0);
    as::Scene scene(setup);
    benchmark::DoNotOptimize(scene.render(0, 0));
  }
}

}  // namespace

BENCHMARK(BM_SceneFrameClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameWebcam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameRig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBoardFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
