// One-camera engine detect calls on rendered webcam frames: a still board, a frame with a
// new dart, and whole sequences (three darts and the hand) frame by frame.

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "brisk_core.h"
#include "scene/scene.h"

namespace {

using json = nlohmann::json;
namespace as = arwk::scene;

json descriptor(const cv::Mat& image) {
  return {{"width", image.cols},
          {"height", image.rows},
          {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
          {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

class Mono {
 public:
  Mono() : engine_(arwk_create()) {}
  ~Mono() { arwk_destroy(engine_); }
  json arm(const cv::Mat& frame, const cv::Matx33d& h) {
    json rows = json::array();
    for (int i = 0; i < 3; ++i) rows.push_back({h(i, 0), h(i, 1), h(i, 2)});
    return call({{"command", "arm"}, {"calibration", rows}}, frame);
  }
  json detect(const cv::Mat& frame, double time) { return call({{"command", "detect"}, {"time", time}, {"epoch", 1}}, frame); }

 private:
  json call(json request, const cv::Mat& frame) {
    request["images"] = json::array({descriptor(frame)});
    return json::parse(arwk_call(engine_, request.dump().c_str()));
  }
  ArwkEngine* engine_;
};

// A webcam 640 mm from the board, 32 degrees from below; a dart in the treble 20 from frame 1.
as::SceneSetup board(cv::Size size, int frames) {
  as::SceneSetup s;
  s.name = "bench";
  s.cameras = {as::webcam(size, 640.0, 32.0, 180.0, 62.0)};
  s.effects = as::Effects::webcam();
  as::Dart d;
  d.tip_mm = {0.0, -102.0};
  d.tilt_deg = 12.0;
  d.land_frame = 1;
  s.darts = {d};
  s.frame_count = frames;
  return s;
}

// The empty board again and again, each frame with its own noise: the unchanged path.
void BM_DetectStillBoard(benchmark::State& state) {
  const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  as::SceneSetup s = board(size, 9);
  s.darts.clear();
  const as::Scene scene(s);
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 9; ++f) frames.push_back(scene.render(f, 0));
  Mono mono;
  if (mono.arm(frames[0], scene.homography(0, 0)).value("status", "") != "READY") {
    state.SkipWithError("arm refused");
    return;
  }
  int i = 0;
  std::string status;
  for (auto _ : state) {
    ++i;
    status = mono.detect(frames[1 + i % 8], i / 30.0).value("status", "");
  }
  state.SetLabel(status);
}

// The frame on which a new dart is judged, against a freshly armed empty board: the dart has
// stood still since its landing 0.2 s earlier (arming and the earlier frames are not timed).
void BM_DetectNewDart(benchmark::State& state) {
  const cv::Size size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const as::Scene scene(board(size, 2));
  const cv::Mat empty = scene.render(0, 0), dart = scene.render(1, 0);
  const cv::Matx33d h = scene.homography(0, 0);
  Mono mono;
  std::string status;
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    mono.arm(empty, h);
    mono.detect(empty, 1.0);
    mono.detect(dart, 1.0 + 1.0 / 30.0);
    state.ResumeTiming();
    const json reply = mono.detect(dart, 1.2);
    status = reply.value("status", "");
    state.PauseTiming();
    ms.push_back(reply.value("processMs", 0.0));
    state.ResumeTiming();
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[static_cast<size_t>(0.99 * (ms.size() - 1))];
  }
  state.SetLabel(status);
}

// A round of the accuracy set (three darts one after another, then the hand), every
// frame through the engine; frames per second of engine time.
void BM_SequenceThroughput(benchmark::State& state) {
  as::SetOptions o;
  o.mix = as::Mix::classic;
  o.size = {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  o.throw_sequences = 1;
  o.rounds_per_sequence = 1;
  o.bounce_sequences = 0;
  o.empty_sequences = 0;
  const as::Scene scene(as::make_sequence_set(o).at(0));
  std::vector<cv::Mat> frames;
  for (int f = 0; f < scene.frame_count(); ++f) frames.push_back(scene.render(f, 0));
  const cv::Matx33d h = scene.homography(0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    Mono mono;
    mono.arm(frames[0], h);
    state.ResumeTiming();
    for (size_t f = 1; f < frames.size(); ++f) benchmark::DoNotOptimize(mono.detect(frames[f], f / 30.0));
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames.size() - 1), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_DetectStillBoard)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectNewDart)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceThroughput)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
