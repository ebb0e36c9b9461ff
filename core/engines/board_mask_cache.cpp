/*
 * Turns a board circle into a filled image mask through a homography, and keeps recent masks per
 * thread so that repeated calls with the same inputs skip the projection and fill. Callers get a
 * clone each time, so drawing on the result can't alter the cached mask.
 */
#include "engines/board_mask_cache.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace arwk {

namespace {

constexpr size_t kCacheEntries = 12;
constexpr int kCirclePoints = 180;

struct BoardMaskCacheEntry {
  int width = 0;
  int height = 0;
  Matrix3 homography{};
  double radius_mm = 0.0;
  cv::Mat mask;  // never handed out, only clones of it
};

// Being per thread, the cache and its counter need no lock, but each thread builds its own masks.
thread_local std::vector<BoardMaskCacheEntry> t_cache;
thread_local uint64_t t_built = 0;

// Compares exactly, without tolerance. A NaN never equals itself, so a key holding one is never
// found again.
bool matches(const BoardMaskCacheEntry& e, cv::Size size, const Matrix3& h, double radius_mm) {
  if (e.width != size.width || e.height != size.height || !(e.radius_mm == radius_mm)) return false;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      if (!(e.homography[i][j] == h[i][j])) return false;
  return true;
}

int round_away(double v) { return static_cast<int>(std::lround(v)); }

cv::Mat build_mask(cv::Size size, const Matrix3& h, double radius_mm) {
  std::vector<cv::Point> polygon;
  polygon.reserve(kCirclePoints);
  for (const auto& [x, y] : circle_points(radius_mm, kCirclePoints)) {
    const double u = h[0][0] * x + h[0][1] * y + h[0][2];
    const double v = h[1][0] * x + h[1][1] * y + h[1][2];
    const double w = h[2][0] * x + h[2][1] * y + h[2][2];
    // Runs before the empty-size check below, so a bad homography throws for an empty image too.
    if (!std::isfinite(w) || std::abs(w) < 1e-10) throw std::runtime_error("Projection at infinity");
    const double px = u / w;
    const double py = v / w;
    // Far-off vertices are clamped into the int range; the fill clips to the image anyway.
    constexpr double kLimit = 1 << 28;
    // std::clamp would pass a NaN through, and rounding that has no defined result, so non-finite
    // coordinates become 0.
    polygon.emplace_back(round_away(std::isfinite(px) ? std::clamp(px, -kLimit, kLimit) : 0.0),
                         round_away(std::isfinite(py) ? std::clamp(py, -kLimit, kLimit) : 0.0));
  }
  cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
  if (!mask.empty()) {
    const cv::Point* points = polygon.data();
    const int count = static_cast<int>(polygon.size());
    cv::fillPoly(mask, &points, &count, 1, cv::Scalar(255), cv::LINE_8, 0);
  }
  return mask;
}

}  // namespace

cv::Mat project_board_mask(cv::Size size, const Matrix3& board_to_image, double radius_mm) {
  for (const auto& entry : t_cache)
    if (matches(entry, size, board_to_image, radius_mm)) return entry.mask.clone();
  // Building comes first: if it throws, cache and counter are unchanged.
  cv::Mat mask = build_mask(size, board_to_image, radius_mm);
  ++t_built;
  // Drops the entry added earliest; hits don't move an entry back, so a thirteenth key evicts the
  // first even if it was just used.
  if (t_cache.size() >= kCacheEntries) t_cache.erase(t_cache.begin());
  t_cache.push_back({size.width, size.height, board_to_image, radius_mm, mask});
  return mask.clone();
}

uint64_t board_masks_built_in_thread() { return t_built; }

}  // namespace arwk
