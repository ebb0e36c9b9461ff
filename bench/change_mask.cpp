// Change mask timings on a 1280 × 720 gray pair: a still board (noise only) and a pair
// with a new dart.

#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"
#include "observation/change_mask.h"
#include "observation/masks.h"

namespace {

// Every fixture, mask and engine call here uses this size. The drawings centre on (640, 360) with
// a radius of 330, so the disc ends 30 px short of the top and bottom edges.
const cv::Size kFrame(1280, 720);

cv::Mat textured_board() {
  cv::Mat frame(kFrame, CV_8UC1, cv::Scalar(90));
  cv::circle(frame, {640, 360}, 330, cv::Scalar(40), -1);
  // Spokes 18° apart; i = 5 gives 90° and ends at (640, 690), straight below the centre.
  for (int i = 0; i < 20; ++i) {
    const double a = i * CV_PI / 10;
    cv::line(frame, {640, 360}, {640 + int(330 * std::cos(a)), 360 + int(330 * std::sin(a))},
             cv::Scalar(170), 2);
  }
  for (int r : {20, 45, 190, 210, 310, 330}) cv::circle(frame, {640, 360}, r, cv::Scalar(170), 2);
  return frame;
}

// The result depends on the seed alone for a given frame and sigma, so runs are repeatable. The
// two frames of a pair need different seeds, or their noise would cancel in the difference.
cv::Mat with_noise(const cv::Mat& frame, int seed, double sigma) {
  // Signed 16-bit, because about half of the noise values are negative and an unsigned type would
  // clip them to 0.
  cv::Mat noise(frame.size(), CV_16SC1);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
  cv::Mat out;
  frame.convertTo(out, CV_16SC1);
  out += noise;
  // Converting back saturates to 0..255 instead of wrapping round.
  out.convertTo(out, CV_8UC1);
  return out;
}

struct Pair {
  cv::Mat before, after;
};

// Sensor noise of sigma/10 gray levels per frame: at 1.5 no pixel pair differs by more
// than 16 (the quick answer); at 3.0 some hundred isolated pixels do.
Pair still_pair(int64_t sigma_tenths) {
  const cv::Mat board = textured_board();
  // Benchmark arguments are integers, hence tenths: 15 becomes 1.5.
  const double sigma = sigma_tenths / 10.0;
  return {with_noise(board, 1, sigma), with_noise(board, 2, sigma)};
}

Pair dart_pair() {
  const cv::Mat board = textured_board();
  // A deep copy; plain assignment would share the pixels and draw the dart into the "before" frame
  // too.
  cv::Mat with_dart = board.clone();
  // The dart changes pixels both ways: 230 is brighter than the disc's 40, the flight's 10 is
  // darker.
  cv::line(with_dart, {700, 300}, {860, 200}, cv::Scalar(230), 7);     // barrel and shaft
  cv::fillConvexPoly(with_dart, std::vector<cv::Point>{{860, 200}, {930, 150}, {900, 220}},
                     cv::Scalar(10));                                   // flight
  return {with_noise(board, 1, 3.0), with_noise(with_dart, 2, 3.0)};
}

void BM_ChangeMaskStill(benchmark::State& state) {
  const Pair p = still_pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(arwk::change_mask(p.before, p.after));
}
BENCHMARK(BM_ChangeMaskStill)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_ChangeMaskDart(benchmark::State& state) {
  const Pair p = dart_pair();
  for (auto _ : state) benchmark::DoNotOptimize(arwk::change_mask(p.before, p.after));
  // Computed once more after the timed loop, so counting does not enter the timing.
  state.counters["changed_px"] = cv::countNonZero(arwk::change_mask(p.before, p.after));
}
BENCHMARK(BM_ChangeMaskDart)->Unit(benchmark::kMillisecond);

void BM_DirectMaskDart(benchmark::State& state) {
  const Pair p = dart_pair();
  // Allocated once and reused by each call. The call takes bare pointers and no row step, so the
  // rows must lie back to back, as they do in a freshly allocated cv::Mat.
  cv::Mat out(kFrame, CV_8UC1);
  for (auto _ : state) {
    const int rc = arwk_direct_mask(p.before.data, p.after.data, out.data, kFrame.width,
                                    kFrame.height, 0, 0);
    benchmark::DoNotOptimize(rc);
  }
  state.counters["changed_px"] = cv::countNonZero(out);
}
BENCHMARK(BM_DirectMaskDart)->Unit(benchmark::kMillisecond);

void BM_DirectMaskStill(benchmark::State& state) {
  const Pair p = still_pair(state.range(0));
  cv::Mat out(kFrame, CV_8UC1);
  for (auto _ : state) {
    const int rc = arwk_direct_mask(p.before.data, p.after.data, out.data, kFrame.width,
                                    kFrame.height, 0, 0);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_DirectMaskStill)->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_MasksDart(benchmark::State& state) {
  const Pair p = dart_pair();
  const cv::Mat empty = cv::Mat::zeros(kFrame, CV_8UC1);
  // Prepared ahead of the loop, so that only building the Masks is timed.
  const cv::Mat mask = arwk::change_mask(p.before, p.after);
  for (auto _ : state) benchmark::DoNotOptimize(arwk::Masks(empty, mask, 3));
}
BENCHMARK(BM_MasksDart)->Unit(benchmark::kMillisecond);

}  // namespace

// The engine runs the image library single-threaded inside each call; so does this.
int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; whatever is left over ends the run with an
  // error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
