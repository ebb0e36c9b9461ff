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

// Whether the piece's pixels within kRunReachPx of `end` form a thin run through `end`.
bool thin_run_through(const PieceAt& piece, const cv::Point2d& end, json& report) {
  std::vector<cv::Point2d> near;
  const cv::Rect& box = piece.box;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
    for (int x = box.x; x < box.x + box.width; ++x)
      if (m[x] != 0 && cv::norm(cv::Point2d(x, y) - end) <= kRunReachPx) near.emplace_back(x, y);
  }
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
  const double elongation = std::sqrt(hi / lo);
  cv::Point2d axis =
      std::abs(sxy) > 1e-9 ? cv::Point2d(hi - syy, sxy) : (sxx >= syy ? cv::Point2d(1, 0) : cv::Point2d(0, 1));
  axis *= 1.0 / cv::norm(axis);
  const cv::Point2d d = end - mean;
  const double off = std::abs(d.x * axis.y - d.y * axis.x);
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
  const cv::Rect& box = piece.box;
  double ahead = -1e9;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
    for (int x = box.x; x < box.x + box.width; ++x)
      if (m[x] != 0) ahead = std::max(ahead, (cv::Point2d(x, y) - at).dot(u));
  }
  report["ahead_px"] = ahead;
  if (ahead < kMinAheadPx) {
    report["reason"] = "POINT_AT_THE_END";
    return out;
  }
  cv::Point2d sum(0, 0);
  int band = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
    for (int x = box.x; x < box.x + box.width; ++x)
      if (m[x] != 0 && (cv::Point2d(x, y) - at).dot(u) >= ahead - kEndBandPx) sum += cv::Point2d(x, y), ++band;
  }
  const cv::Point2d end = sum * (1.0 / band);
  report["across_px"] = std::abs((end - at).dot(cv::Point2d(-u.y, u.x)));
  if (report["across_px"].get<double>() > kMaxAcrossRatio * ahead &&
      !(thin_end_aside && thin_run_through(piece, end, report))) {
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

}  // namespace arwk
