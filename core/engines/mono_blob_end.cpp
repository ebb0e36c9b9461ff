#include "engines/mono_blob_end.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engines/mono_tip_reach.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kReachPx = 8.0;      // the point lies on or next to its piece,
constexpr double kMinAheadPx = 12.0;  // whose end lies this far ahead of it
constexpr double kMaxAcrossRatio = 0.5;  // and no farther across than this of that
constexpr double kEndBandPx = 1.0;
// An end aside still holds the tip when the change within this of it is a run this many times
// as long as wide, with the end on its axis.
constexpr double kRunReachPx = 24.0;
constexpr double kRunMinElongation = 2.5;
constexpr double kRunOffAxisPx = 5.0;

}  // namespace

PieceAt mono_piece_at(const cv::Mat& change, const cv::Point2d& at, double reach_px) {
  PieceAt out;
  const int r = static_cast<int>(reach_px);
  const cv::Rect near = cv::Rect(static_cast<int>(std::lround(at.x)) - r, static_cast<int>(std::lround(at.y)) - r,
                                 2 * r + 1, 2 * r + 1) &
                        cv::Rect(0, 0, change.cols, change.rows);
  if (near.empty()) return out;
  cv::Point seed(-1, -1);
  double best = reach_px;
  for (int y = near.y; y < near.y + near.height; ++y)
    for (int x = near.x; x < near.x + near.width; ++x) {
      const double d = std::hypot(x - at.x, y - at.y);
      if (change.at<uchar>(y, x) != 0 && d <= best) best = d, seed = cv::Point(x, y);
    }
  if (seed.x < 0) return out;
  // The fill only marks the mask (shifted by one pixel); the change itself is left alone.
  out.mask = cv::Mat::zeros(change.rows + 2, change.cols + 2, CV_8U);
  cv::floodFill(change, out.mask, seed, 255, &out.box, 0, 0, 8 | cv::FLOODFILL_MASK_ONLY | (255 << 8));
  out.found = true;
  return out;
}

namespace {

// The piece's pixels, row by row.
std::vector<cv::Point2d> piece_pixels(const PieceAt& piece) {
  std::vector<cv::Point2d> pixels;
  const cv::Rect& box = piece.box;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
    for (int x = box.x; x < box.x + box.width; ++x)
      if (m[x] != 0) pixels.emplace_back(x, y);
  }
  return pixels;
}

// The mean of the pixels within kEndBandPx of the farthest along `v` from `origin`; `ahead` is
// that farthest reach.
cv::Point2d end_along(const std::vector<cv::Point2d>& pixels, const cv::Point2d& origin, const cv::Point2d& v,
                      double& ahead) {
  ahead = -1e9;
  for (const cv::Point2d& p : pixels) ahead = std::max(ahead, (p - origin).dot(v));
  cv::Point2d sum(0, 0);
  int band = 0;
  for (const cv::Point2d& p : pixels)
    if ((p - origin).dot(v) >= ahead - kEndBandPx) sum += p, ++band;
  return sum * (1.0 / band);
}

// The spread across (sd, px) and the elongation of the pixels within `reach_px` of `end`, and
// how far `end` lies off their axis; false with fewer than 3 pixels.
bool run_at(const std::vector<cv::Point2d>& pixels, const cv::Point2d& end, double reach_px, double& width,
            double& elongation, double& off) {
  std::vector<cv::Point2d> near;
  for (const cv::Point2d& p : pixels)
    if (cv::norm(p - end) <= reach_px) near.push_back(p);
  if (near.size() < 3) return false;
  cv::Point2d mean(0, 0);
  for (const cv::Point2d& q : near) mean += q;
  mean *= 1.0 / static_cast<double>(near.size());
  double sxx = 0, syy = 0, sxy = 0;
  for (const cv::Point2d& q : near) {
    const cv::Point2d d = q - mean;
    sxx += d.x * d.x, syy += d.y * d.y, sxy += d.x * d.y;
  }
  const double half = 0.5 * (sxx + syy), det = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
  const double hi = half + det, lo = std::max(half - det, 1e-9);
  elongation = std::sqrt(hi / lo);
  width = std::sqrt(lo / static_cast<double>(near.size()));
  cv::Point2d axis =
      std::abs(sxy) > 1e-9 ? cv::Point2d(hi - syy, sxy) : (sxx >= syy ? cv::Point2d(1, 0) : cv::Point2d(0, 1));
  axis *= 1.0 / cv::norm(axis);
  const cv::Point2d d = end - mean;
  off = std::abs(d.x * axis.y - d.y * axis.x);
  return true;
}

// Whether the piece's pixels within kRunReachPx of `end` form a thin run through `end`.
bool thin_run_through(const std::vector<cv::Point2d>& pixels, const cv::Point2d& end, json& report) {
  double width = 0.0, elongation = 0.0, off = 0.0;
  if (!run_at(pixels, end, kRunReachPx, width, elongation, off)) return false;
  report["run_elongation"] = elongation;
  report["run_off_axis_px"] = off;
  return elongation >= kRunMinElongation && off <= kRunOffAxisPx;
}

}  // namespace

BlobEnd mono_tip_at_the_blobs_end_along_the_normal(const cv::Mat& change, const cv::Point2d& at,
                                                   const Vector3& image_normal, bool thin_end_aside) {
  BlobEnd out{at, {{"applied", false}}};
  json& report = out.report;
  if (change.empty() || change.type() != CV_8UC1 || !std::isfinite(at.x) || !std::isfinite(at.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  cv::Point2d u;
  if (!mono_normal_direction_at(image_normal, at, report, u)) return out;
  const PieceAt piece = mono_piece_at(change, at, kReachPx);
  if (!piece.found) {
    report["reason"] = "NO_PIECE_AT_THE_POINT";
    return out;
  }
  const std::vector<cv::Point2d> pixels = piece_pixels(piece);
  double ahead = 0.0;
  const cv::Point2d end = end_along(pixels, at, u, ahead);
  report["ahead_px"] = ahead;
  if (ahead < kMinAheadPx) {
    report["reason"] = "POINT_AT_THE_END";
    return out;
  }
  report["across_px"] = std::abs((end - at).dot(cv::Point2d(-u.y, u.x)));
  if (report["across_px"].get<double>() > kMaxAcrossRatio * ahead &&
      !(thin_end_aside && thin_run_through(pixels, end, report))) {
    report["reason"] = "END_ASIDE";
    return out;
  }
  out.tip = end;
  report["applied"] = true;
  report["reason"] = "END_ALONG_THE_NORMAL";
  report["from_px"] = {at.x, at.y};
  report["to_px"] = {out.tip.x, out.tip.y};
  return out;
}

namespace {

constexpr int kThinEndDirections = 48;
constexpr double kThinEndSameEndPx = 4.0;
constexpr double kThinEndMinFromPx = 30.0;  // an end this far from the point at least,
constexpr double kThinEndRunReachPx = 10.0;  // where the change within this of it
constexpr double kThinEndMinElongation = 2.2;  // is a run this many times as long as wide
constexpr double kThinEndMaxWidthPx = 1.5;     // and no wider (sd across) than a steel point;
constexpr double kThinEndPointMinWidthPx = 2.0;  // the change about the point is wider

}  // namespace

BlobEnd mono_tip_at_the_compact_changes_thin_end(const cv::Mat& change, const cv::Point2d& at) {
  BlobEnd out{at, {{"applied", false}}};
  json& report = out.report;
  if (change.empty() || change.type() != CV_8UC1 || !std::isfinite(at.x) || !std::isfinite(at.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const PieceAt piece = mono_piece_at(change, at, kReachPx);
  if (!piece.found) {
    report["reason"] = "NO_PIECE_AT_THE_POINT";
    return out;
  }
  const std::vector<cv::Point2d> pixels = piece_pixels(piece);
  double width = 0.0, elongation = 0.0, off = 0.0;
  if (run_at(pixels, at, kThinEndRunReachPx, width, elongation, off)) {
    report["point_width_px"] = width;
    if (width < kThinEndPointMinWidthPx) {
      report["reason"] = "POINT_ON_A_THIN_RUN";
      return out;
    }
  }
  cv::Point2d mean(0, 0);
  for (const cv::Point2d& p : pixels) mean += p;
  mean *= 1.0 / static_cast<double>(pixels.size());
  std::vector<cv::Point2d> ends;
  int best = -1;
  double best_width = kThinEndMaxWidthPx;
  for (int k = 0; k < kThinEndDirections; ++k) {
    const double a = 2.0 * CV_PI * k / kThinEndDirections;
    double ahead = 0.0;
    const cv::Point2d end = end_along(pixels, mean, cv::Point2d(std::cos(a), std::sin(a)), ahead);
    bool known = false;
    for (const cv::Point2d& e : ends) known = known || cv::norm(end - e) < kThinEndSameEndPx;
    if (known) continue;
    ends.push_back(end);
    if (cv::norm(end - at) < kThinEndMinFromPx || !run_at(pixels, end, kThinEndRunReachPx, width, elongation, off))
      continue;
    if (elongation >= kThinEndMinElongation && off <= kRunOffAxisPx && width <= best_width) {
      best_width = width;
      best = static_cast<int>(ends.size()) - 1;
    }
  }
  report["ends"] = ends.size();
  if (best < 0) {
    report["reason"] = "NO_THIN_END";
    return out;
  }
  out.tip = ends[static_cast<size_t>(best)];
  report["applied"] = true;
  report["reason"] = "THIN_END";
  report["width_px"] = best_width;
  report["from_px"] = {at.x, at.y};
  report["to_px"] = {out.tip.x, out.tip.y};
  return out;
}

}  // namespace arwk
