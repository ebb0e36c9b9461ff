#include "engines/mono_tip_point_ahead.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engines/mono_tip_refine.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

// The steel point's exposed length, in mm.
constexpr double kPointMm = 25.0;
// Up the axis from kWidthFromMm to kWidthToMm the change is a barrel's width at least; at
// kFrontMm up it is still kFrontShare of it.
constexpr double kWidthFromMm = 1.5, kWidthToMm = 5.0, kWidthStepMm = 0.5;
constexpr double kBarrelMinWidthMm = 6.0;
constexpr double kBarrelMinWidthPx = 4.0;
constexpr double kFrontMm = 0.5;
constexpr double kFrontShare = 0.6;
constexpr double kAcrossReachMm = 8.0;
constexpr double kStepPx = 0.5;
constexpr double kAxisHalfPx = 1.0;
// Ahead of the stop, kAheadFromMm to kAheadToMm down the axis, the change is at most
// kAheadShare of the barrel's width.
constexpr double kAheadFromMm = 0.5, kAheadToMm = 4.0;
constexpr double kAheadShare = 0.5;
// The normal's foot lies down the axis, within this angle of it.
constexpr double kMaxOffAxisDeg = 30.0;
constexpr double kMassReachPx = 200.0;
constexpr double kMinMassUpPx = 8.0;

bool on_mask(const cv::Mat& mask, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  return x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uchar>(y, x) != 0;
}

// Width in px of the mask's run across the axis through c (n across), starting within
// kAxisHalfPx of it; 0 when the axis misses the mask there.
double width_across(const cv::Mat& mask, const cv::Point2d& c, const cv::Point2d& n, double reach) {
  const auto changed = [&](const cv::Point2d& p) { return on_mask(mask, p); };
  std::optional<double> start;
  for (double t = 0.0; t <= kAxisHalfPx + 1e-9 && !start; t += kStepPx) {
    if (changed(c + t * n)) start = t;
    else if (changed(c - t * n)) start = -t;
  }
  if (!start) return 0.0;
  double hi = *start, lo = *start;
  while (hi + kStepPx <= reach && changed(c + (hi + kStepPx) * n)) hi += kStepPx;
  while (lo - kStepPx >= -reach && changed(c + (lo - kStepPx) * n)) lo -= kStepPx;
  return hi - lo + kStepPx;
}

double scale_px_per_mm(const Matrix3& board_to_image, const Point2d& at) {
  const Point2d p = project_point(board_to_image, at.first, at.second);
  const Point2d x = project_point(board_to_image, at.first + 1.0, at.second);
  const Point2d y = project_point(board_to_image, at.first, at.second + 1.0);
  return 0.5 * (std::hypot(x.first - p.first, x.second - p.second) + std::hypot(y.first - p.first, y.second - p.second));
}

}  // namespace

TipPointAhead mono_tip_point_ahead_of_barrel(const cv::Mat& dart, const cv::Point2d& tip, const cv::Point2d& up,
                                             const Matrix3& board_to_image, cv::Size image_size) {
  TipPointAhead out{tip, {{"applied", false}}};
  json& report = out.report;
  if (dart.empty() || dart.type() != CV_8UC1) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const Point2d at = project_point(invert_or_zero(board_to_image), tip.x, tip.y);
  const double ppm = scale_px_per_mm(board_to_image, at);
  if (!(ppm > 0.0) || !std::isfinite(ppm)) {
    report["reason"] = "NO_SCALE";
    return out;
  }
  cv::Point2d u = up;
  if (!(cv::norm(u) > 0.0)) {
    const std::optional<cv::Point2d> mass = mono_mask_mean(dart, tip, kMassReachPx);
    if (!mass || cv::norm(*mass - tip) < kMinMassUpPx) {
      report["reason"] = "NO_AXIS";
      return out;
    }
    u = *mass - tip;
  }
  u *= 1.0 / cv::norm(u);
  const cv::Point2d n(-u.y, u.x);
  // A barrel's width up the axis, kept to the stop.
  std::vector<double> widths;
  for (double mm = kWidthFromMm; mm <= kWidthToMm + 1e-9; mm += kWidthStepMm)
    widths.push_back(width_across(dart, tip + mm * ppm * u, n, kAcrossReachMm * ppm));
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  const double width = widths[widths.size() / 2];
  const double front = width_across(dart, tip + kFrontMm * ppm * u, n, kAcrossReachMm * ppm);
  report["width_mm"] = width / ppm;
  report["front_mm"] = front / ppm;
  if (width < kBarrelMinWidthPx || width < kBarrelMinWidthMm * ppm) {
    report["reason"] = "NO_BARREL_UP_THE_AXIS";
    return out;
  }
  if (front < kFrontShare * width) {
    report["reason"] = "NARROWS_TO_THE_STOP";
    return out;
  }
  // The change narrows sharply at the stop: ahead of it, at most a thin point's.
  std::vector<double> ahead;
  for (double mm = kAheadFromMm; mm <= kAheadToMm + 1e-9; mm += kWidthStepMm)
    ahead.push_back(width_across(dart, tip - mm * ppm * u, n, kAcrossReachMm * ppm));
  std::nth_element(ahead.begin(), ahead.begin() + ahead.size() / 2, ahead.end());
  report["ahead_mm"] = ahead[ahead.size() / 2] / ppm;
  if (ahead[ahead.size() / 2] > kAheadShare * width) {
    report["reason"] = "WIDE_AHEAD";
    return out;
  }
  // The front's foot on the board through the guessed camera, set back on the axis.
  const Matrix3 front_plane = face_homography(board_to_image, image_size, -kPointMm);
  if (front_plane == board_to_image) {
    report["reason"] = "NO_CAMERA";
    return out;
  }
  const Point2d foot = project_point(invert_or_zero(front_plane), tip.x, tip.y);
  const Point2d foot_px = project_point(board_to_image, foot.first, foot.second);
  const cv::Point2d d(foot_px.first - tip.x, foot_px.second - tip.y);
  const double along = -d.dot(u), len = cv::norm(d);
  report["foot_px"] = {foot_px.first, foot_px.second};
  if (!std::isfinite(along) || !(along > 0.0) || along < len * std::cos(kMaxOffAxisDeg * CV_PI / 180.0)) {
    report["reason"] = "FOOT_OFF_THE_AXIS";
    return out;
  }
  out.tip = tip - along * u;
  report["applied"] = true;
  report["reason"] = "POINT_AHEAD_OF_THE_BARREL";
  report["moved_px"] = along;
  report["to_px"] = {out.tip.x, out.tip.y};
  return out;
}

}  // namespace arwk
