/*
 * Refines a tip by reading the absolute difference of two frames along the axis through it. The
 * tip is first projected onto the axis, then a profile is sampled on both sides of that foot
 * point. Its two ends give a plateau and a background level, and the point where the profile falls
 * through their mean becomes the new tip. Each early exit returns the given tip with a reason in
 * the report.
 */
#include "observation/axis_profile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/geometry.h"

namespace arwk {
namespace {

constexpr double kProfileReachPx = 10.0;
constexpr double kProfileStepPx = 0.25;
constexpr double kSideStartPx = 3.0;  // plateau and background are read beyond ±3 px
constexpr double kMinContrastStep = 12.0;

}  // namespace

double pixel_at_clamped(const cv::Mat& image, int row, int col) {
  if (image.empty()) return 0.0;  // nothing to clamp to
  row = std::clamp(row, 0, image.rows - 1);
  col = std::clamp(col, 0, image.cols - 1);
  return static_cast<double>(image.at<uchar>(row, col));
}

double sample_bilinear(const cv::Mat& image, const cv::Point2d& p) {
  // Floor rather than truncation keeps the weights within 0 to 1 for negative positions: x = -0.25
  // gives column -1 and weight 0.75.
  const double fx0 = std::floor(p.x), fy0 = std::floor(p.y);
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  const double fx = p.x - fx0, fy = p.y - fy0;
  const double top = (1.0 - fx) * pixel_at_clamped(image, y0, x0) + fx * pixel_at_clamped(image, y0, x0 + 1);
  const double bottom =
      (1.0 - fx) * pixel_at_clamped(image, y0 + 1, x0) + fx * pixel_at_clamped(image, y0 + 1, x0 + 1);
  return top * (1.0 - fy) + bottom * fy;
}

TipRefinement refine_tip_half_maximum(const cv::Mat& first, const cv::Mat& second, const json& axis,
                                      const cv::Point2d& tip, double max_shift_px) {
  const auto [ox, oy] = point_from_json(axis.at("origin_px"));
  const auto [dx, dy] = point_from_json(axis.at("direction_xy"));
  TipRefinement result{tip, json::object()};
  json& report = result.report;
  report["applied"] = false;
  report["method"] = "AXIS_PROJECTED_HALF_MAXIMUM";
  report["shift_px"] = 0;

  const double length = std::hypot(dx, dy);
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(length >= 1e-9)) {
    report["reason"] = "INVALID_AXIS";
    return result;
  }
  cv::Point2d u(dx / length, dy / length);
  const cv::Point2d origin(ox, oy);
  double s = (tip - origin).dot(u);
  // Orients u from the axis origin towards the tip, whatever sign the record has. Negative t then
  // lies on the origin's side and positive t beyond the tip, which the two side medians rely on.
  if (s < 0) {
    u = -u;
    s = -s;
  }
  const cv::Point2d foot = origin + s * u;
  const double lateral = cv::norm(tip - foot);

  std::vector<double> ts, values;
  for (double t = -kProfileReachPx; t <= kProfileReachPx + 1e-9; t += kProfileStepPx) {
    const cv::Point2d q = foot + t * u;
    // The margin of one pixel keeps the neighbours used by the interpolation inside the image, so
    // no repeated border value enters the profile.
    if (q.x < 1 || q.x > first.cols - 2 || q.y < 1 || q.y > first.rows - 2) {
      report["reason"] = "PROFILE_OUTSIDE_IMAGE";
      report["lateral_px"] = lateral;
      return result;
    }
    ts.push_back(t);
    values.push_back(std::abs(sample_bilinear(second, q) - sample_bilinear(first, q)));
  }

  std::vector<double> dart_side, beyond;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i] <= -kSideStartPx) dart_side.push_back(values[i]);
    if (ts[i] >= kSideStartPx) beyond.push_back(values[i]);
  }
  const double plateau = percentile(std::move(dart_side), 50);
  const double background = percentile(std::move(beyond), 50);
  report["lateral_px"] = lateral;
  report["plateau"] = plateau;
  report["background"] = background;
  if (plateau - background < kMinContrastStep) {
    report["reason"] = "NO_CONTRAST_STEP";
    return result;
  }

  // The first fall through the half level is taken, starting at -3 px so that dips within the
  // plateau zone do not count.
  const double half = (plateau + background) / 2.0;
  size_t crossing = ts.size();
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    if (ts[i] < -kSideStartPx) continue;
    if (values[i] >= half && values[i + 1] < half) {
      crossing = i;
      break;
    }
  }
  if (crossing == ts.size()) {
    report["reason"] = "NO_HALF_MAXIMUM_CROSSING";
    return result;
  }

  const double drop = std::max(values[crossing] - values[crossing + 1], 1e-6);
  // Linear interpolation between the two samples: with values 30 and 20 and half level 25, the
  // crossing lies 0.125 px after the first.
  const double t_star = ts[crossing] + kProfileStepPx * (values[crossing] - half) / drop;
  const cv::Point2d h = foot + t_star * u;
  // Measured from the given tip, not from the foot, so the sideways move onto the axis counts
  // towards the limit as well.
  const double shift = cv::norm(h - tip);
  report["shift_px"] = shift;
  if (shift <= max_shift_px) {
    report["applied"] = true;
    report["along_axis_px"] = t_star;
    report["reason"] = "HALF_MAXIMUM_ALONG_AXIS";
    result.tip = h;
  } else {
    report["reason"] = "SHIFT_EXCEEDS_LIMIT";
  }
  return result;
}

}  // namespace arwk
