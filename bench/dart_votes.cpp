// Cost of the dart votes of one 1280 x 720 view: a new dart's change mask, with and
// without the half-maximum tip refinement, and the quick answer for an empty mask.

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "observation/change_mask.h"
#include "observation/dart_votes.h"
#include "observation/view_geometry.h"

namespace {

// 1.5 px per mm with a slight tilt: a 510-px board in the middle of the frame.
const arwk::Matrix3 kView{{{1.5, 0.05, 640}, {-0.03, 1.45, 360}, {0.00002, 0.0001, 1}}};

struct Inputs {
  cv::Mat reference, current, mask;
};

// A textured board area and, in the current frame, a dart: point, barrel, shaft and flight.
Inputs dart_inputs() {
  Inputs in;
  in.reference = cv::Mat(720, 1280, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(in.reference, cv::RNG::UNIFORM, 90, 110);
  cv::GaussianBlur(in.reference, in.reference, cv::Size(5, 5), 1.5);
  in.current = in.reference.clone();
  const cv::Point tip(700, 430), barrel(680, 360), shaft(668, 300), flight(655, 240);
  cv::line(in.current, tip, barrel, cv::Scalar(190), 3);
  cv::line(in.current, barrel, shaft, cv::Scalar(170), 10);
  cv::line(in.current, shaft, flight, cv::Scalar(40), 5);
  const std::vector<cv::Point> wing = {{668, 300}, {630, 220}, {690, 215}};
  cv::fillConvexPoly(in.current, wing, cv::Scalar(30));
  in.mask = arwk::change_mask(in.reference, in.current);
  return in;
}

void BM_VoteDartInView1280x720(benchmark::State& state) {
  const Inputs in = dart_inputs();
  const bool refine = state.range(0) != 0;
  const cv::Mat none;
  const arwk::NormalVanishingPoint vp = arwk::estimate_camera_from_homography(kView, in.mask.size());
  size_t votes = 0;
  for (auto _ : state) {
    const arwk::json result = arwk::vote_dart_in_view(in.mask, kView, refine ? in.reference : none,
                                                      refine ? in.current : none, vp, 1);
    votes = result["votes"].size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["votes"] = static_cast<double>(votes);
}
BENCHMARK(BM_VoteDartInView1280x720)->Arg(1)->Arg(0)->ArgName("refine")->Unit(benchmark::kMicrosecond);

void BM_VoteDartInViewEmptyMask1280x720(benchmark::State& state) {
  const cv::Mat mask = cv::Mat::zeros(720, 1280, CV_8UC1);
  for (auto _ : state)
    benchmark::DoNotOptimize(arwk::vote_dart_in_view(mask, kView, cv::Mat(), cv::Mat(), {0, 0, 0}, 1));
}
BENCHMARK(BM_VoteDartInViewEmptyMask1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
