// Time of one "calibrate" command (colour method, image up) on one core: rendered 1280×720
// webcam views with the smoother and the real-strength grain, views of the realistic mix, the
// real board photographs at the engine's working scale (when ../shared/realboard is there), and
// whole 1920×1080 frames through the engine's call (reduced copy, then the frame's wires).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"
#include "calibration/calibrate.h"
#include "scene/scene.h"

namespace {

cv::Mat board_view(double off_normal_deg, double sisal_strength) {
  arwk::scene::SceneSetup spec;
  spec.cameras = {arwk::scene::webcam({1280, 720}, 700.0, off_normal_deg, 180.0)};
  spec.effects = arwk::scene::Effects::webcam();
  spec.board.sisal_strength = sisal_strength;
  return arwk::scene::Scene(spec).render(0, 0);
}

void calibrate_loop(benchmark::State& state, const cv::Mat& image) {
  cv::setNumThreads(1);
  const nlohmann::json request{{"up_deg", -90.0}};
  for (auto _ : state) {
    nlohmann::json reply = arwk::calibrate_board(image, request);
    if (!reply.value("accepted", false)) state.SkipWithError("calibration not accepted");
    benchmark::DoNotOptimize(reply);
  }
}

// Args: degrees off the board's axis, grain strength in hundredths.
void BM_CalibrateColourMethod(benchmark::State& state) {
  calibrate_loop(state, board_view(static_cast<double>(state.range(0)), state.range(1) / 100.0));
}
BENCHMARK(BM_CalibrateColourMethod)
    ->Args({30, 25})
    ->Args({55, 25})
    ->Args({30, 100})
    ->Args({55, 100})
    ->Unit(benchmark::kMillisecond);

// Arg: sequence of the realistic mix's default set, first frame: 0 (throws_00, red brick wall:
// the alternating beds' outline), 2 (throws_02, wood wall: the first candidate), 6 (throws_06,
// plaster wall: the wire homography from the ring and the bull).
void BM_CalibrateRealisticMix(benchmark::State& state) {
  const std::vector<arwk::scene::SceneSetup> set = arwk::scene::make_sequence_set({.mix = arwk::scene::Mix::real});
  calibrate_loop(state, arwk::scene::Scene(set.at(static_cast<size_t>(state.range(0)))).render(0, 0));
}
BENCHMARK(BM_CalibrateRealisticMix)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

// Arg: photograph 1..8, reduced to 720 rows as the engine does.
void BM_CalibrateRealBoard(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(ARWK_BENCH_SOURCE_DIR) / ".." / "shared" / "realboard" /
                                     ("board_b" + std::to_string(state.range(0)) + ".jpg");
  cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
  if (image.empty()) {
    state.SkipWithError("real board photographs not found");
    for (auto _ : state) {
    }
    return;
  }
  const double s = 720.0 / image.rows;
  cv::resize(image, image, cv::Size(static_cast<int>(std::lround(image.cols * s)), 720), 0, 0, cv::INTER_AREA);
  calibrate_loop(state, image);
}
BENCHMARK(BM_CalibrateRealBoard)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

// One "calibrate" of the whole frame through the engine's call, as the application gives it:
// calibrated on the copy of at most 720 rows, then on the frame's own wires.
void engine_loop(benchmark::State& state, const cv::Mat& frame) {
  const nlohmann::json request{{"command", "calibrate"},
                               {"up_deg", -90.0},
                               {"images", nlohmann::json::array({{{"width", frame.cols},
                                                                  {"height", frame.rows},
                                                                  {"length", static_cast<uint64_t>(frame.total() * frame.elemSize())},
                                                                  {"pointer", reinterpret_cast<uintptr_t>(frame.data)}}})}};
  const std::string text = request.dump();
  ArwkEngine* engine = arwk_create();
  for (auto _ : state) {
    const nlohmann::json reply = nlohmann::json::parse(arwk_call(engine, text.c_str()));
    if (!reply.value("accepted", false)) state.SkipWithError("calibration not accepted");
    benchmark::DoNotOptimize(reply);
  }
  arwk_destroy(engine);
}

// Args: degrees off the board's axis, grain strength in hundredths; a 1920×1080 frame.
void BM_CalibrateFullHdFrame(benchmark::State& state) {
  arwk::scene::SceneSetup spec;
  spec.cameras = {arwk::scene::webcam({1920, 1080}, 700.0, static_cast<double>(state.range(0)), 180.0)};
  spec.effects = arwk::scene::Effects::webcam();
  spec.board.sisal_strength = state.range(1) / 100.0;
  engine_loop(state, arwk::scene::Scene(spec).render(0, 0));
}
BENCHMARK(BM_CalibrateFullHdFrame)->Args({30, 100})->Args({55, 100})->Unit(benchmark::kMillisecond);

// Arg: seed of a 1920×1080 view of the realistic mix under a ring light: 527 (48° off, the
// double ring at 88 % of the frame height, k1 −0.2: the lens term), 539 (35°, 55 %).
void BM_CalibrateFullHdRealisticView(benchmark::State& state) {
  arwk::scene::SceneSetup spec;
  spec.seed = static_cast<std::uint64_t>(state.range(0));
  spec.cameras = {arwk::scene::real_webcam({1920, 1080}, spec.seed)};
  spec.board = arwk::scene::real_board(spec.seed);
  spec.effects = arwk::scene::real_effects(spec.seed);
  spec.light.kind = arwk::scene::LightKind::ring;
  spec.light.shadow_per_lamp = true;
  engine_loop(state, arwk::scene::Scene(spec).render(0, 0));
}
BENCHMARK(BM_CalibrateFullHdRealisticView)->Arg(527)->Arg(539)->Unit(benchmark::kMillisecond);

// Arg: photograph 1..8, whole (1280×960).
void BM_CalibrateRealBoardFrame(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::path(ARWK_BENCH_SOURCE_DIR) / ".." / "shared" / "realboard" /
                                     ("board_b" + std::to_string(state.range(0)) + ".jpg");
  const cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
  if (image.empty()) {
    state.SkipWithError("real board photographs not found");
    for (auto _ : state) {
    }
    return;
  }
  engine_loop(state, image);
}
BENCHMARK(BM_CalibrateRealBoardFrame)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
