// Cost of one engine call at the interface (parse, image checks and wrapping, routing,
// reply) and of scoring a board point.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "calibration/scoring.h"
#include "engine/engine.h"

namespace {

void BM_EngineCallScopeWithThreeFullHdImages(benchmark::State& state) {
  arwk::Engine engine;
  // The request carries only this frame's address, so the frame must outlive the loop. All three
  // entries point at the same pixels.
  const cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(0));
  arwk::json images = arwk::json::array();
  for (int i = 0; i < 3; ++i)
    images.push_back({{"width", frame.cols},
                      {"height", frame.rows},
                      {"length", static_cast<uint64_t>(frame.total() * 3)},
                      {"pointer", reinterpret_cast<uintptr_t>(frame.data)}});
  // Serialised once: the loop times parsing the text but not building it.
  const std::string request =
      arwk::json{{"images", images}, {"command", "scope"}, {"ignore_surround", false}}.dump();
  for (auto _ : state) benchmark::DoNotOptimize(arwk::call_engine(engine, request.c_str()));
}
BENCHMARK(BM_EngineCallScopeWithThreeFullHdImages);

void BM_ScoreBoardPoint(benchmark::State& state) {
  double x = -150.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(arwk::score_board_point(x, 42.0, 3.0));
    // Sweeps x from -150 in steps of 0.7 until it passes 150, then starts again, so successive
    // calls score different points of the line y = 42.
    x = x > 150.0 ? -150.0 : x + 0.7;
  }
}
BENCHMARK(BM_ScoreBoardPoint);

}  // namespace

BENCHMARK_MAIN();
