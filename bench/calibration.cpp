// Time of one "calibrate" command (colour method, image up) on a rendered 1280×720 webcam view.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "calibration/calibrate.h"
#include "scene/scene.h"

namespace {

cv::Mat board_view(double off_normal_deg) {
  arwk::scene::SceneSetup spec;
  spec.cameras = {arwk::scene::webcam({1280, 720}, 700.0, off_normal_deg, 180.0)};
  spec.effects = arwk::scene::Effects::webcam();
  spec.board.sisal_strength = 0.25;  // the smoother grain of the calibration tests
  return arwk::scene::Scene(spec).render(0, 0);
}

void BM_CalibrateColourMethod(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat image = board_view(static_cast<double>(state.range(0)));
  const nlohmann::json request{{"up_deg", -90.0}};
  for (auto _ : state) {
    nlohmann::json reply = arwk::calibrate_board(image, request);
    if (!reply.value("accepted", false)) state.SkipWithError("calibration not accepted");
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CalibrateColourMethod)->Arg(30)->Arg(55)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
