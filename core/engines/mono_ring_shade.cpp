#include "engines/mono_ring_shade.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engines/mono_tip_refine.h"

namespace arwk {

namespace {

// A ring: its largest channel this bright, and this much of it above the smallest.
constexpr double kRingMinBed = 60.0;
constexpr double kRingMinSaturation = 0.35;
// A ring keeps its hue when it lost no more colour than a shade of its lightness would, to
// within these levels and this share of the colour kept (its weak channels are noisy); it is
// shaded below kShadedRatio of its largest channel, untouched up to kUntouchedRatio (no more of
// the shadow: a way beside the dart's), and no shadow is deeper than kDeepestRatio.
constexpr double kKeptColourLevels = 8.0;
constexpr double kKeptColourShare = 0.15;
constexpr double kShadedRatio = 0.93;
constexpr double kUntouchedRatio = 1.07;
constexpr double kDeepestRatio = 0.3;
// The way up the dart: how far, how far past the ring the tip may lie, the wires' holes in
// the ring's run, the least ring samples (a near-level dart's shadow lies along the ring), all
// of them shaded, none greyed or lit (the point or barrel over the ring).
constexpr double kReachMm = 40.0;
constexpr double kPastRingMm = 4.0, kPastRingMinPx = 3.0;
constexpr int kRingHolePx = 3;
constexpr int kMinRingSamples = 10;
// The shadow's ratio on the ring, within these (a lighter shade is the blur about a point, a
// deeper one a dark barrel's blur); the samples past the run that, with the run's holes, must
// hold fewer of the ring untouched; the near bed in the same shadow: its channels' ratios
// (where bright enough to mean something) this near the ring's shade and one another, across
// holes of a wire's blurred edge.
constexpr double kMinShade = 0.65, kMaxShade = 0.85;
constexpr int kOffRingPx = 8;
constexpr int kMaxUntouchedPx = 2;
constexpr int kNearHolePx = 2;
constexpr double kSameShade = 0.08;
constexpr double kShadeSpread = 0.06;
constexpr int kMinChannel = 28;
constexpr double kMinMovePx = 3.0;
// The tip so found lies on the dart's change, within this far.
constexpr int kOnDartPx = 3;
// The dart's change that tells which way is up, and the lines that may give the axis.
constexpr double kMassReachPx = 200.0;
constexpr double kMinMassPx = 3.0;
constexpr double kLineMinCos = 0.87;  // 30 degrees

enum class Ring { kNone, kShaded, kUntouched, kDart };

struct Sample {
  cv::Vec3d ref, cur;  // the current at the reference's exposure
  bool inside = false;
};

Sample sample_at(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  Sample s;
  if (x < 0 || y < 0 || x >= reference.cols || y >= reference.rows) return s;
  const cv::Vec3b r = reference.at<cv::Vec3b>(y, x), c = current.at<cv::Vec3b>(y, x);
  for (int k = 0; k < 3; ++k) s.ref[k] = r[k], s.cur[k] = gain * c[k];
  s.inside = true;
  return s;
}

// The sample on a ring, and how the ring looks there; `ratio` its largest channel's.
Ring ring_at(const Sample& s, double& ratio) {
  if (!s.inside) return Ring::kNone;
  const int k = static_cast<int>(std::max_element(&s.ref[0], &s.ref[0] + 3) - &s.ref[0]);
  const double r_max = s.ref[k], r_min = std::min({s.ref[0], s.ref[1], s.ref[2]});
  if (r_max < kRingMinBed || r_max - r_min < kRingMinSaturation * r_max) return Ring::kNone;
  const double c_max = std::max({s.cur[0], s.cur[1], s.cur[2]}), c_min = std::min({s.cur[0], s.cur[1], s.cur[2]});
  ratio = s.cur[k] / r_max;
  const double colour = (r_max - r_min) * ratio;
  const bool kept = s.cur[k] >= c_max && colour - (c_max - c_min) <= kKeptColourLevels + kKeptColourShare * colour;
  if (!kept || ratio < kDeepestRatio || ratio > kUntouchedRatio) return Ring::kDart;
  return ratio <= kShadedRatio ? Ring::kShaded : Ring::kUntouched;
}

// Whether a sample off the rings is its bed darkened by about `shade`.
bool in_shade(const Sample& s, double shade) {
  if (!s.inside) return false;
  double lo = 1e9, hi = -1e9;
  int n = 0;
  for (int k = 0; k < 3; ++k) {
    if (s.ref[k] < kMinChannel) continue;
    const double q = s.cur[k] / s.ref[k];
    lo = std::min(lo, q), hi = std::max(hi, q), ++n;
  }
  if (n == 0) return false;
  return hi - lo <= kShadeSpread && std::abs(0.5 * (lo + hi) - shade) <= kSameShade;
}

}  // namespace

TipOffShade mono_tip_off_the_shaded_ring(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                         const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                         const std::vector<cv::Point2d>& dart_lines) {
  TipOffShade out{tip, {{"applied", false}}};
  json& report = out.report;
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3 || dart.size() != reference_bgr.size() || !(px_per_mm > 0.0)) {
    report["reason"] = "NO_IMAGES";
    return out;
  }
  const std::optional<cv::Point2d> mass = mono_mask_mean(dart, tip, kMassReachPx);
  if (!mass || cv::norm(*mass - tip) < kMinMassPx) {
    report["reason"] = "NO_WAY_UP";
    return out;
  }
  cv::Point2d u = (*mass - tip) * (1.0 / cv::norm(*mass - tip));
  double best = kLineMinCos;
  for (const cv::Point2d& l : dart_lines) {
    const double len = cv::norm(l);
    if (!(len > 1e-9)) continue;
    const double c = l.dot(u) / len;
    if (std::abs(c) > best) {
      best = std::abs(c);
      u = l * ((c > 0 ? 1.0 : -1.0) / len);
    }
  }

  const int reach = static_cast<int>(std::lround(kReachMm * px_per_mm));
  const int past = static_cast<int>(std::lround(std::max(kPastRingMinPx, kPastRingMm * px_per_mm)));
  int t = 0;
  double ratio = 0.0;
  while (t <= past && ring_at(sample_at(reference_bgr, current_bgr, gain, tip + t * u), ratio) == Ring::kNone) ++t;
  if (t > past) {
    report["reason"] = "NOT_ON_A_RING";
    return out;
  }
  // The ring's run up the dart, across the wires' holes.
  int ring = 0, shaded = 0, lit = 0, untouched = 0, pending = 0, last = t, hole = 0;
  std::vector<double> ratios;
  for (; t <= reach && hole <= kRingHolePx; ++t) {
    const Ring r = ring_at(sample_at(reference_bgr, current_bgr, gain, tip + t * u), ratio);
    if (r == Ring::kNone || r == Ring::kUntouched) {
      ++hole;
      pending += r == Ring::kUntouched;
      continue;
    }
    hole = 0;
    untouched += pending;
    pending = 0;
    last = t;
    ++ring;
    if (r == Ring::kShaded) ++shaded, ratios.push_back(ratio);
    if (r == Ring::kDart) ++lit;
  }
  // The shadow leaves the ring with the ring itself: one that goes on untouched past it lay
  // beside the dart.
  for (int i = last + 1; i <= last + kOffRingPx; ++i)
    untouched += ring_at(sample_at(reference_bgr, current_bgr, gain, tip + i * u), ratio) == Ring::kUntouched;
  const bool off_the_ring = untouched < kMaxUntouchedPx;
  report["ring_px"] = ring;
  report["shaded_px"] = shaded;
  report["dart_px"] = lit;
  if (ring < kMinRingSamples || lit > 0) {
    report["reason"] = "RING_NOT_ONLY_SHADED";
    return out;
  }
  if (!off_the_ring) {
    report["reason"] = "SHADE_ENDS_ON_THE_RING";
    return out;
  }
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  const double shade = ratios[ratios.size() / 2];
  report["shade_ratio"] = shade;
  if (shade < kMinShade || shade > kMaxShade) {
    report["reason"] = "NOT_THE_SHADOWS_SHADE";
    return out;
  }
  // The near bed in that shadow, up to the point's own change.
  t = last + 1;
  auto near_bed_in_shade = [&](const cv::Point2d& p) {
    const Sample s = sample_at(reference_bgr, current_bgr, gain, p);
    double q = 0.0;
    return ring_at(s, q) == Ring::kNone && in_shade(s, shade);
  };
  // Across a wire's edge, where the beds' colours blur together.
  int near = 0, end = last + 1;
  for (hole = 0; t <= reach && hole <= kNearHolePx; ++t) {
    if (!near_bed_in_shade(tip + t * u)) {
      ++hole;
      continue;
    }
    hole = 0;
    ++near;
    end = t + 1;
  }
  t = end;
  const cv::Point2d to = tip + t * u;
  report["moved_px"] = t;
  report["near_px"] = near;
  if (t < kMinMovePx || t > reach) {
    report["reason"] = t > reach ? "SHADE_RUNS_ON" : "NEAR";
    return out;
  }
  bool on_dart = false;
  for (int dy = -kOnDartPx; dy <= kOnDartPx && !on_dart; ++dy)
    for (int dx = -kOnDartPx; dx <= kOnDartPx && !on_dart; ++dx) {
      const int x = static_cast<int>(std::lround(to.x)) + dx, y = static_cast<int>(std::lround(to.y)) + dy;
      on_dart = x >= 0 && y >= 0 && x < dart.cols && y < dart.rows && dart.at<uchar>(y, x) != 0;
    }
  if (!on_dart) {
    report["reason"] = "OFF_THE_DARTS_CHANGE";
    return out;
  }
  report["applied"] = true;
  report["from_px"] = point_to_json({tip.x, tip.y});
  out.tip = to;
  return out;
}

}  // namespace arwk
