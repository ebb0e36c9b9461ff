#include "engines/mono_tip_shadow_end.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace arwk {

namespace {

constexpr double kStepPx = 0.5;
constexpr double kCoreHalfPx = 1.0;
// The point's level is the median of the core from kPointFromPx to kPointToPx further up.
constexpr double kPointFromPx = 2.0, kPointToPx = 10.0;
// The least difference of the point's level from the bed's for the point to show plainly,
// and the least for one sample to weigh at all.
constexpr double kMinContrast = 40.0;
constexpr double kMinSampleContrast = 15.0;
// Share of the way from the bed's level to the point's: above kAtTipShare at the tip the point
// is there; the point begins where two samples reach kPointShare.
constexpr double kAtTipShare = 0.3;
constexpr double kPointShare = 0.5;
constexpr double kMaxMoveMm = 5.0;
constexpr double kMinMovePx = 1.0;
// Between the tip and the point the current image is darker than the reference by this much on
// average, and nowhere lighter by more than kMaxLighter.
constexpr double kMinDarkening = 3.0;
constexpr double kMaxLighter = 8.0;

// Mean of the channels over the core across the line at `p`, nearest pixels; none outside.
std::optional<double> core_level(const cv::Mat& bgr, double scale, const cv::Point2d& p, const cv::Point2d& across) {
  double sum = 0.0;
  int n = 0;
  for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kStepPx, ++n) {
    const cv::Point2d q = p + t * across;
    const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
    if (x < 0 || y < 0 || x >= bgr.cols || y >= bgr.rows) return std::nullopt;
    const cv::Vec3b c = bgr.at<cv::Vec3b>(y, x);
    sum += scale * (c[0] + c[1] + c[2]) / 3.0;
  }
  return sum / n;
}

}  // namespace

TipOffShadow mono_tip_off_the_points_shadow(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                            const cv::Point2d& tip, const cv::Point2d& axis, double px_per_mm) {
  TipOffShadow out{tip, {{"applied", false}}};
  json& report = out.report;
  const double len = cv::norm(axis);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3 || !(len > 0.0) || !(px_per_mm > 0.0) ||
      !(std::isfinite(tip.x) && std::isfinite(tip.y))) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const cv::Point2d u = axis * (1.0 / len), n(-u.y, u.x);
  const auto ref_at = [&](double s) { return core_level(reference_bgr, 1.0, tip + s * u, n); };
  const auto cur_at = [&](double s) { return core_level(current_bgr, gain, tip + s * u, n); };
  const auto point_level = [&](double s) -> std::optional<double> {
    std::vector<double> v;
    for (double t = s + kPointFromPx; t <= s + kPointToPx + 1e-9; t += kStepPx) {
      const std::optional<double> c = cur_at(t);
      if (!c) return std::nullopt;
      v.push_back(*c);
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };

  const double reach = kMaxMoveMm * px_per_mm;
  std::optional<double> rise;
  for (double s = 0.0; s <= reach + 1e-9; s += kStepPx) {
    const std::optional<double> point = point_level(s), c = cur_at(s), f = ref_at(s);
    const std::optional<double> c2 = cur_at(s + kStepPx), f2 = ref_at(s + kStepPx);
    if (!point || !c || !f || !c2 || !f2) {
      report["reason"] = "OUTSIDE_IMAGE";
      return out;
    }
    if (std::abs(*point - *f) < kMinContrast) {
      report["reason"] = "BED_HIDES_THE_POINT";
      return out;
    }
    const double share = (*c - *f) / (*point - *f);
    const bool next_weighs = std::abs(*point - *f2) >= kMinSampleContrast;
    if (share >= kPointShare && (!next_weighs || (*c2 - *f2) / (*point - *f2) >= kPointShare)) {
      rise = s;
      break;
    }
    if (s == 0.0 && share > kAtTipShare) {
      report["reason"] = "POINT_AT_THE_TIP";
      return out;
    }
  }
  if (!rise) {
    report["reason"] = "NO_POINT_NEAR";
    return out;
  }
  if (*rise < kMinMovePx) {
    report["reason"] = "POINT_AT_THE_TIP";
    return out;
  }
  double darker = 0.0, lighter = 0.0;
  int count = 0;
  for (double s = 0.0; s < *rise - 1e-9; s += kStepPx, ++count) {
    const double d = *ref_at(s) - *cur_at(s);
    darker += d;
    lighter = std::max(lighter, -d);
  }
  darker /= std::max(count, 1);
  report["darkening"] = darker;
  if (darker < kMinDarkening || lighter > kMaxLighter) {
    report["reason"] = "NO_SHADOW_BEFORE_THE_POINT";
    return out;
  }
  out.tip = tip + *rise * u;
  report["applied"] = true;
  report["reason"] = "OFF_THE_SHADOW";
  report["moved_px"] = *rise;
  return out;
}

}  // namespace arwk
