#include "engines/mono_shadow_barrel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engines/mono_tip_reach.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kReachPx = 8.0;              // the piece starts this near the point,
constexpr int kMinPiecePx = 12;               // of this many pixels at least,
constexpr double kMaxReachBoardShare = 0.25;  // within this of the board's image height,
constexpr double kMinElongation = 3.0;        // long for its width,
constexpr double kMaxTurnDeg = 30.0;          // along the normal's image direction,
constexpr double kMinAheadPx = 12.0;          // its far end this far ahead of the point
constexpr double kMaxAcrossRatio = 0.5;       // and no farther across than this of that
constexpr double kMinBehindPx = 16.0;         // the change at the point reaches back this far,
constexpr double kMaxBehindShare = 1.0;       // and no farther than the piece reaches on
constexpr double kTipBandPx = 1.0;

}  // namespace

ShadowBarrel mono_tip_on_barrel_in_shadow(const cv::Mat& change, const cv::Mat& shadow, const cv::Point2d& at,
                                          const Matrix3& board_to_image, const Vector3& image_normal) {
  ShadowBarrel out{at, {{"applied", false}}};
  json& report = out.report;
  const double h = board_image_height_px(board_to_image);
  if (shadow.empty() || shadow.type() != CV_8UC1 || !(h > 0.0) || !std::isfinite(at.x) || !std::isfinite(at.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  cv::Point2d u;
  if (!mono_normal_direction_at(image_normal, at, report, u)) return out;
  const cv::Point2d n(-u.y, u.x);
  const int r = static_cast<int>(std::ceil(kMaxReachBoardShare * h));
  const cv::Rect box = cv::Rect(static_cast<int>(std::lround(at.x)) - r, static_cast<int>(std::lround(at.y)) - r,
                                2 * r + 1, 2 * r + 1) &
                       cv::Rect(0, 0, shadow.cols, shadow.rows);
  if (box.empty()) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(shadow(box), labels, stats, centroids, 8, CV_32S);
  std::vector<double> near(static_cast<size_t>(count), 1e9), ahead(static_cast<size_t>(count), -1e9);
  std::vector<cv::Point2d> far(static_cast<size_t>(count));
  for (int y = 0; y < box.height; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < box.width; ++x) {
      if (l[x] == 0) continue;
      const size_t k = static_cast<size_t>(l[x]);
      const cv::Point2d p(x + box.x, y + box.y);
      near[k] = std::min(near[k], cv::norm(p - at));
      const double t = (p - at).dot(u);
      if (t > ahead[k]) ahead[k] = t, far[k] = p;
    }
  }
  const double min_cos = std::cos(kMaxTurnDeg * CV_PI / 180.0);
  int best = 0;
  for (int i = 1; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (stats.at<int>(i, cv::CC_STAT_AREA) < kMinPiecePx || near[k] > kReachPx || ahead[k] < kMinAheadPx) continue;
    if (std::abs((far[k] - at).dot(n)) > kMaxAcrossRatio * ahead[k]) continue;
    const cv::Moments m = cv::moments(labels == i, true);
    const double cxx = m.mu20 / m.m00, cyy = m.mu02 / m.m00, cxy = m.mu11 / m.m00;
    const double half = 0.5 * (cxx + cyy), spread = std::sqrt(0.25 * (cxx - cyy) * (cxx - cyy) + cxy * cxy);
    if (!(half - spread > 0.0) || std::sqrt((half + spread) / (half - spread)) < kMinElongation) continue;
    const double angle = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
    if (std::abs(std::cos(angle) * u.x + std::sin(angle) * u.y) < min_cos) continue;
    if (best == 0 || ahead[k] > ahead[static_cast<size_t>(best)]) best = i;
  }
  if (best == 0) {
    report["reason"] = "NO_PIECE_AHEAD";
    return out;
  }
  const size_t b = static_cast<size_t>(best);
  // The change the eyes stopped on is a flight's: it reaches back from the point, yet no
  // farther than the barrel reaches on (a dart's whole change behind its tip, with its shadow
  // cast on ahead, does).
  double behind = 0.0;
  if (change.size() == shadow.size() && change.type() == CV_8UC1) {
    cv::Mat own_labels;
    cv::connectedComponents(change(box), own_labels, 8, CV_32S);
    int own = 0;
    double nearest = kReachPx;
    for (int y = 0; y < box.height; ++y) {
      const int* l = own_labels.ptr<int>(y);
      for (int x = 0; x < box.width; ++x) {
        const double d = cv::norm(cv::Point2d(x + box.x, y + box.y) - at);
        if (l[x] != 0 && d <= nearest) nearest = d, own = l[x];
      }
    }
    for (int y = 0; y < box.height && own != 0; ++y) {
      const int* l = own_labels.ptr<int>(y);
      for (int x = 0; x < box.width; ++x)
        if (l[x] == own) behind = std::max(behind, -(cv::Point2d(x + box.x, y + box.y) - at).dot(u));
    }
  }
  report["behind_px"] = behind;
  report["ahead_px"] = ahead[b];
  if (behind < kMinBehindPx || behind > kMaxBehindShare * ahead[b]) {
    report["reason"] = "DART_BEHIND_THE_POINT";
    return out;
  }
  cv::Point2d sum(0, 0);
  int band = 0;
  for (int y = 0; y < box.height; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < box.width; ++x) {
      const cv::Point2d p(x + box.x, y + box.y);
      if (l[x] == best && (p - at).dot(u) >= ahead[b] - kTipBandPx) sum += p, ++band;
    }
  }
  out.tip = sum * (1.0 / band);
  report["applied"] = true;
  report["reason"] = "BARREL_IN_SHADOW";
  report["piece_px"] = stats.at<int>(best, cv::CC_STAT_AREA);
  report["from_px"] = {at.x, at.y};
  report["to_px"] = {out.tip.x, out.tip.y};
  return out;
}

}  // namespace arwk
