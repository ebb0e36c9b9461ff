#include "observation/change_mask.h"

#include <algorithm>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "brisk_core.h"

namespace arwk {

namespace {
// A largest difference of at most this is no change, so the filtering is skipped.
constexpr double kQuietMaxDiff = 16.0;
constexpr int kStripRows = 32;

// Whether some pixel pair differs by more than `limit`; strip by strip, so a changed frame
// stops early and the difference never needs a frame-sized buffer.
bool differs_by_more_than(const cv::Mat& a, const cv::Mat& b, double limit) {
  cv::Mat strip;
  for (int y = 0; y < a.rows; y += kStripRows) {
    const cv::Range rows(y, std::min(a.rows, y + kStripRows));
    cv::absdiff(a.rowRange(rows), b.rowRange(rows), strip);
    double largest = 0.0;
    cv::minMaxLoc(strip, nullptr, &largest);
    if (largest > limit) return true;
  }
  return false;
}

}  // namespace

cv::Mat change_mask(const cv::Mat& before, const cv::Mat& after) {
  CV_Assert(before.dims <= 2 && after.dims <= 2);
  if (before.rows != after.rows || before.cols != after.cols || before.type() != CV_8UC1 ||
      after.type() != CV_8UC1)
    throw std::runtime_error("Camera resolution changed");
  if (!differs_by_more_than(before, after, kQuietMaxDiff))
    return cv::Mat::zeros(before.size(), CV_8UC1);

  cv::Mat out(before.size(), CV_8UC1);
  const int rc = arwk_direct_mask(before.data, after.data, out.data, before.cols, before.rows,
                                  static_cast<int>(before.step[0]),
                                  static_cast<int>(after.step[0]));
  if (rc != 0) throw std::runtime_error("Native mask allocation failed");
  return out;
}

cv::Mat median_blur(const cv::Mat& image, int k) {
  cv::Mat out;
  cv::medianBlur(image, out, k);
  return out;
}

cv::Mat binary_threshold(const cv::Mat& image, double t) {
  cv::Mat out;
  cv::threshold(image, out, t, 255, cv::THRESH_BINARY);
  return out;
}

}  // namespace arwk
