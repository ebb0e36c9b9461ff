/*
 * Stateless helpers for plane geometry and masks: they project points through 3×3 matrices, invert
 * those matrices, sample circles, interpolate percentiles and find the box around a mask's set
 * pixels. A singular matrix is not reported when it is inverted but when a point is projected
 * through the result, since W is then 0. For boxes, mask_bounds picks between the library's scan
 * and set_pixel_bounds, which narrows each row from both ends with first_set and last_set.
 */
#include "engine/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace arwk {

Point2d project_point(const Matrix3& m, double x, double y) {
  const double X = m[0][0] * x + m[0][1] * y + m[0][2];
  const double Y = m[1][0] * x + m[1][1] * y + m[1][2];
  const double W = m[2][0] * x + m[2][1] * y + m[2][2];
  if (!std::isfinite(W) || std::abs(W) < 1e-10) throw std::runtime_error("Projection at infinity");
  return {X / W, Y / W};
}

Matrix3 invert_or_zero(const Matrix3& m) {
  Matrix3 adj{};
  adj[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  adj[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  adj[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  adj[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  adj[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  adj[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  adj[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  adj[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  adj[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // Expands along the first row, reusing the first column of the adjugate, which already holds
  // those cofactors with their signs.
  const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
  Matrix3 inv{};
  if (det == 0.0) return inv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = adj[i][j] / det;
  return inv;
}

std::vector<Point2d> circle_points(double radius_mm, int count) {
  std::vector<Point2d> points;
  if (count < 1) return points;
  points.reserve(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j) {
    // The angle stops one step short of a full turn, so the first point is not repeated: a count
    // of 4 gives 0, 90, 180 and 270 degrees.
    const double theta = 2.0 * M_PI * j / count;
    points.emplace_back(radius_mm * std::cos(theta), radius_mm * std::sin(theta));
  }
  return points;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // For four values and p = 50, pos is 1.5, so the result lies halfway between the second and
  // third sorted values.
  const double pos = (static_cast<double>(values.size()) - 1.0) * p / 100.0;
  const size_t lo = static_cast<size_t>(std::floor(pos));
  // At p = 100 lo is already the last index; the clamp keeps hi from reading past the end.
  const size_t hi = std::min(lo + 1, values.size() - 1);
  const double frac = pos - static_cast<double>(lo);
  return values[lo] + (values[hi] - values[lo]) * frac;
}

namespace {

// Whether any of the 32 bytes from p is set.
bool any_of_32(const uchar* p) {
  uint64_t w[4];
  // Copying lets p have any alignment, which a direct 64-bit read would not allow.
  std::memcpy(w, p, 32);
  return (w[0] | w[1] | w[2] | w[3]) != 0;
}

// Index of the first set byte of a row, or -1.
int first_set(const uchar* p, int n) {
  int x = 0;
  while (x + 32 <= n && !any_of_32(p + x)) x += 32;
  // With n = 45 and only byte 41 set, the 32-byte skip stops at 32, this loop passes 32 to 39, and
  // the byte loop finds 41.
  for (; x + 8 <= n; x += 8) {
    uint64_t w;
    std::memcpy(&w, p + x, 8);
    if (w != 0)
      for (int k = 0; k < 8; ++k)
        if (p[x + k] != 0) return x + k;
  }
  for (; x < n; ++x)
    if (p[x] != 0) return x;
  return -1;
}

// Index of the last set byte of a row, or -1.
int last_set(const uchar* p, int n) {
  // x is an exclusive end: the bytes from x onwards are known to be zero, so the candidates start
  // at x - 1.
  int x = n;
  while (x - 32 >= 0 && !any_of_32(p + x - 32)) x -= 32;
  for (; x - 8 >= 0; x -= 8) {
    uint64_t w;
    std::memcpy(&w, p + x - 8, 8);
    if (w != 0)
      for (int k = 1; k <= 8; ++k)
        if (p[x - k] != 0) return x - k;
  }
  for (; x > 0; --x)
    if (p[x - 1] != 0) return x - 1;
  return -1;
}

}  // namespace

cv::Rect mask_bounds(const cv::Mat& mask) {
  // The library's scan misses pixels of narrow rows that do not start on four bytes: those
  // masks keep it, so that both give the same box.
  const bool aligned = reinterpret_cast<uintptr_t>(mask.data) % 4 == 0 && mask.step[0] % 4 == 0;
  if (mask.type() != CV_8UC1 || mask.dims != 2 || !aligned) return cv::boundingRect(mask);
  return set_pixel_bounds(mask);
}

cv::Rect set_pixel_bounds(const cv::Mat& mask) {
  if (mask.type() != CV_8UC1 || mask.dims != 2) return cv::boundingRect(mask);
  int top = -1, bottom = -1, left = mask.cols, right = -1;
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* row = mask.ptr<uchar>(y);
    const int first = first_set(row, mask.cols);
    // Skipping blank rows also guarantees that last_set below finds a byte and never returns -1.
    if (first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last_set(row, mask.cols));
  }
  if (top < 0) return cv::Rect();
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

cv::Mat to_gray(const cv::Mat& image) {
  if (image.channels() > 1) {
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    return gray;
  }
  // The returned header shares its pixels with the input, so writing into it would change the
  // caller's image.
  return image;
}

cv::Matx33d to_matx(const Matrix3& m) {
  cv::Matx33d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m[i][j];
  return r;
}

Matrix3 from_matx(const cv::Matx33d& m) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m(i, j);
  return r;
}

}  // namespace arwk
