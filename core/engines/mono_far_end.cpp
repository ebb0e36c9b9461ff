/*
 * Finds a change's far end in two passes over its pixels: the first measures the largest reach
 * from the point, the second averages the pixels close to that reach, so one stray edge pixel does
 * not decide alone.
 */
#include "engines/mono_far_end.h"

#include <cmath>

namespace arwk {
namespace {

constexpr double kEndBandPx = 2.0;

}  // namespace

FarEnd mono_far_end_of_change(const cv::Mat& piece, const cv::Point2d& at, const cv::Point2d& way) {
  FarEnd out;
  if (piece.empty() || piece.type() != CV_8UC1) return out;
  // The default zero vector falls below 0.5 and selects plain distance.
  const bool along = std::hypot(way.x, way.y) > 0.5;
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (int y = 0; y < piece.rows; ++y) {
    const uchar* row = piece.ptr<uchar>(y);
    for (int x = 0; x < piece.cols; ++x)
      if (row[x] != 0) {
        any = true;
        const double q = along ? (x - at.x) * way.x + (y - at.y) * way.y : std::hypot(x - at.x, y - at.y);
        lo = std::min(lo, q);
        hi = std::max(hi, q);
      }
  }
  if (!any) return out;
  // With lo -12 and hi 5 the far end lies against `way`, at 12 px; a tie goes along it.
  const double sign = hi >= -lo ? 1.0 : -1.0;
  const double far = sign > 0 ? hi : -lo;
  const auto reach = [&](int x, int y) {
    return along ? sign * ((x - at.x) * way.x + (y - at.y) * way.y) : std::hypot(x - at.x, y - at.y);
  };
  cv::Point2d sum(0, 0);
  int count = 0;
  for (int y = 0; y < piece.rows; ++y) {
    const uchar* row = piece.ptr<uchar>(y);
    for (int x = 0; x < piece.cols; ++x)
      if (row[x] != 0 && reach(x, y) >= far - kEndBandPx) {
        sum += cv::Point2d(x, y);
        ++count;
      }
  }
  // The farthest pixel itself passes the band test, so count is at least 1.
  out.px = sum * (1.0 / count);
  out.span_px = far;
  out.found = true;
  return out;
}

}  // namespace arwk
