// Per-frame work of the capture thread on a rendered 1920 x 1080 board: the width limit to
// 1280, then rotation, digital zoom and an 8-frame average on top.

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "camera/capture.h"
#include "scene/scene.h"

namespace {

const cv::Mat& board_frame() {
  static const cv::Mat frame = [] {
    arwk::scene::SceneSetup setup = arwk::scene::make_sequence("empty", {.cameras = 1, .size = {1920, 1080}, .seed = 5});
    setup.frame_count = 1;
    return arwk::scene::Scene(std::move(setup)).render(0, 0);
  }();
  return frame;
}

// Arguments: rotation, zoom in percent, denoise frames.
void BM_ShapeFrame(benchmark::State& state) {
  arwk::FrameShaper shaper(1280, static_cast<int>(state.range(0)));
  const double zoom = state.range(1) / 100.0;
  const int denoise = static_cast<int>(state.range(2));
  const cv::Mat& source = board_frame();
  for (auto _ : state) {
    cv::Mat frame = shaper.shape(source, zoom, denoise);
    benchmark::DoNotOptimize(frame.data);
  }
}
BENCHMARK(BM_ShapeFrame)
    ->ArgNames({"rotation", "zoom_pct", "denoise"})
    ->Args({0, 100, 1})
    ->Args({90, 100, 1})
    ->Args({0, 200, 1})
    ->Args({0, 100, 8})
    ->Args({90, 200, 8})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
