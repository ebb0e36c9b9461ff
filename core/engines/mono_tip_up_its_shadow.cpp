#include "engines/mono_tip_up_its_shadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engines/path_switches.h"

namespace arwk {
namespace {

constexpr int kReachPx = 100;
constexpr int kAcrossPx = 2;
constexpr int kHalfWindowPx = 6;
constexpr double kMinSpread = 8.0;       // grey levels of the reference over a window
constexpr double kKeepsCorrelation = 0.85;
constexpr double kHidesCorrelation = 0.6;
constexpr double kMaxShadeRatio = 0.85;  // the window's mean, current over reference
constexpr int kStartRunPx = 12;          // windows keeping the grain from the tip on
constexpr int kMinUpPx = 24;
constexpr int kMaxGapPx = 3;
constexpr double kMinRise = 0.5;
// A walk that does not find the point: the way from the tip may be the shadow alone, darkened
// (under kDarkRatio of the reference) or on the change with gaps of up to kMaxGapPx, that ends
// where the steel point, as light as the bed and no change, begins. The way on keeps off the
// change for kBeyondPx, undarkened (kLeftRatio) but for kMaxBeyondDarkPx steps; the run is
// kMinRunPx or longer (a shorter one may be a dark point), darkened over kMinDarkShare of it, and
// keeps the grain in twice as many windows as it hides it.
constexpr const char* kShadowsEndPath = "MONO_TIP_AT_ITS_SHADOWS_END_UP_THE_WAY";
constexpr double kDarkRatio = 0.8;
constexpr double kLeftRatio = 0.7;
constexpr int kBeyondPx = 20;
constexpr int kMaxBeyondDarkPx = 2;
constexpr int kMinRunPx = 20;
constexpr double kMinDarkShare = 0.6;

double grey(const cv::Vec3b& v) { return (v[0] + v[1] + v[2]) / 3.0; }

}  // namespace

TipUpItsShadow mono_tip_up_its_shadow_keeping_the_grain(const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                                        double gain, const cv::Mat& change, const cv::Point2d& tip,
                                                        const cv::Point2d& up) {
  TipUpItsShadow out{tip, {{"applied", false}}};
  json& report = out.report;
  const double len = cv::norm(up);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || change.size() != reference_bgr.size() ||
      reference_bgr.type() != CV_8UC3 || current_bgr.type() != CV_8UC3 || change.type() != CV_8UC1 || !(len > 0.0) ||
      !std::isfinite(tip.x) || !std::isfinite(tip.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const cv::Point2d u = up * (1.0 / len), n(-u.y, u.x);
  if (-u.y < kMinRise) {
    report["reason"] = "NOT_RISING";
    return out;
  }
  const cv::Rect frame(0, 0, reference_bgr.cols, reference_bgr.rows);
  // The darkest pixel across the way at each step, from half a window before the tip on.
  struct Sample {
    bool inside = false, on_change = false;
    double ref = 0.0, cur = 0.0;
    cv::Point2d at;
  };
  std::vector<Sample> way;
  for (int t = -kHalfWindowPx; t <= kReachPx + kHalfWindowPx; ++t) {
    Sample best;
    double darkest = 1e9;
    for (int c = -kAcrossPx; c <= kAcrossPx; ++c) {
      const cv::Point2d p = tip + t * u + c * n;
      const cv::Point q(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
      if (!frame.contains(q)) continue;
      const double r = grey(reference_bgr.at<cv::Vec3b>(q)), k = gain * grey(current_bgr.at<cv::Vec3b>(q));
      const double ratio = k / std::max(1.0, r);
      if (ratio >= darkest) continue;
      darkest = ratio;
      best = {true, change.at<uchar>(q) != 0, r, k, cv::Point2d(q.x, q.y)};
    }
    way.push_back(best);
  }
  // The window about step `t`: 1 keeps the grain, -1 hides it, 0 cannot tell (2 where the bed
  // spreads too little to tell).
  const auto judge = [&](int t) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int m = 0;
    for (int k = t - kHalfWindowPx; k <= t + kHalfWindowPx; ++k) {
      const Sample& s = way[static_cast<size_t>(k + kHalfWindowPx)];
      if (!s.inside) return 0;
      sx += s.ref, sy += s.cur, sxx += s.ref * s.ref, syy += s.cur * s.cur, sxy += s.ref * s.cur, ++m;
    }
    const double mx = sx / m, my = sy / m, vx = sxx / m - mx * mx, vy = syy / m - my * my, cov = sxy / m - mx * my;
    if (vx < kMinSpread * kMinSpread || !(vy > 0.0)) return 2;
    const double corr = cov / std::sqrt(vx * vy);
    if (corr >= kKeepsCorrelation && my <= kMaxShadeRatio * mx) return 1;
    if (corr < kHidesCorrelation) return -1;
    return 0;
  };
  const auto walk = [&]() -> const char* {
    // The way starts on the shadow: each window keeps the grain or is too flat to tell, a third
    // of them at least keep it.
    int keeps = 0;
    for (int t = 0; t < kStartRunPx; ++t) {
      const int j = judge(t);
      keeps += j == 1;
      if ((j != 1 && j != 2) || (t + 1 == kStartRunPx && 3 * keeps < kStartRunPx)) return "NOT_ON_A_SHADOW";
    }
    int gap = 0;
    for (int t = kStartRunPx; t <= kReachPx; ++t) {
      const Sample& s = way[static_cast<size_t>(t + kHalfWindowPx)];
      gap = s.on_change ? 0 : gap + 1;
      if (gap > kMaxGapPx) return "OFF_THE_CHANGE";
      if (judge(t) != -1) continue;
      const int at = t + kHalfWindowPx;
      if (at < kMinUpPx) return "TOO_NEAR";
      out.tip = way[static_cast<size_t>(at + kHalfWindowPx)].at;
      report["applied"] = true;
      report["up_px"] = at;
      return "POINT_HIDES_THE_GRAIN";
    }
    return "NO_POINT_FOUND";
  };
  report["reason"] = walk();
  if (report["applied"].get<bool>() || !path_enabled(kShadowsEndPath)) return out;
  const auto sample = [&](int t) -> const Sample& { return way[static_cast<size_t>(t + kHalfWindowPx)]; };
  const auto darkened = [&](int t, double ratio) {
    const Sample& s = sample(t);
    return s.inside && s.cur < ratio * std::max(1.0, s.ref);
  };
  int last = -1;
  for (int t = 0; t <= kReachPx && t - last <= kMaxGapPx; ++t)
    if (sample(t).on_change || darkened(t, kDarkRatio)) last = t;
  const int end = last + 1;
  if (end < kMinRunPx || end + kBeyondPx > kReachPx + 1) return out;
  int beyond_dark = 0;
  for (int t = end; t < end + kBeyondPx; ++t) {
    if (!sample(t).inside || sample(t).on_change) return out;
    beyond_dark += darkened(t, kLeftRatio);
  }
  if (beyond_dark > kMaxBeyondDarkPx) return out;
  int dark = 0, keeps = 0, hides = 0;
  for (int t = 0; t < end; ++t) {
    dark += darkened(t, kDarkRatio);
    const int j = judge(t);
    keeps += j == 1, hides += j == -1;
  }
  if (dark < kMinDarkShare * end || 2 * hides > keeps) return out;
  out.tip = tip + end * u;
  report["applied"] = true;
  report["shadows_end"] = true;
  report["up_px"] = end;
  return out;
}

}  // namespace arwk
