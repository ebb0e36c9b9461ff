// Rendering speed of the scene fixture: one 1280x720 frame with darts (board cached).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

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

// A 1280x720 frame of the real mix with every effect on (board, walls, lens distortion,
// soft focus, auto exposure, impact shake, noise, JPEG), three darts and the hand, on one
// core; the board view is rendered once per camera pose and kept.
void BM_SceneFrameRealAllEffects(benchmark::State& state) {
  as::SetOptions o;
  o.mix = as::Mix::real;
  o.throw_sequences = 1;
  o.bounce_sequences = 0;
  o.empty_sequences = 0;
  as::SceneSetup setup = as::make_sequence_set(o).at(0);
  setup.effects.jitter_px = 0.3;
  const as::Scene scene(setup);
  const int previous = cv::getNumThreads();
  cv::setNumThreads(1);
  // A frame with the hand in front of the darts, auto exposure stepping.
  int frame = 0;
  for (int f = 0; f < scene.frame_count(); ++f)
    if (scene.darts_on_board(f).size() == 3) frame = f + 3;
  scene.render(frame, 0);
  for (auto _ : state) benchmark::DoNotOptimize(scene.render(frame, 0));
  cv::setNumThreads(previous);
}

// The same scene's frame of a dart landing (impact shake, landing blur).
void BM_SceneFrameRealLanding(benchmark::State& state) {
  as::SetOptions o;
  o.mix = as::Mix::real;
  o.throw_sequences = 1;
  o.bounce_sequences = 0;
  o.empty_sequences = 0;
  const as::Scene scene(as::make_sequence_set(o).at(0));
  const int previous = cv::getNumThreads();
  cv::setNumThreads(1);
  const int frame = scene.setup().darts.at(1).land_frame;
  scene.render(frame, 0);
  for (auto _ : state) benchmark::DoNotOptimize(scene.render(frame, 0));
  cv::setNumThreads(previous);
}

}  // namespace

BENCHMARK(BM_SceneFrameRealAllEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameRealLanding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameWebcam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameRig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBoardFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
