// Change mask of two gray frames, exported for the session layer and used by
// arwk::change_mask.

#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"

namespace {

constexpr int kMedianAperture = 5;
constexpr double kDiffThreshold = 16.0;  // strictly greater counts as a change
constexpr int kBorderPx = 8;
constexpr int kMinPixels = 24;  // early stop and smallest kept component

// Median (aperture 5) of |after − before| above 16, then the border cleared. The median of
// 25 values exceeds 16 exactly when 13 or more of them do, so the filter is a count of
// changed pixels per 5 × 5 window. A pixel that survives the border clearing has its whole
// window inside the frame, so the median's border replication never matters and only the
// inner pixels are computed. The frames are read in full before m is written, so m may
// share a frame's buffer.
void thresholded_median(const cv::Mat& b, const cv::Mat& a, cv::Mat& m) {
  const int rows = m.rows - 2 * kBorderPx;
  const int cols = m.cols - 2 * kBorderPx;
  if (rows <= 0 || cols <= 0) {
    m.setTo(0);
    return;
  }
  constexpr int kHalf = kMedianAperture / 2;
  constexpr int kMajority = kMedianAperture * kMedianAperture / 2 + 1;
  // Changed pixels (0 or 1) of the inner part and the half window around it.
  const cv::Rect reach(kBorderPx - kHalf, kBorderPx - kHalf, cols + 2 * kHalf, rows + 2 * kHalf);
  cv::Mat changed;
  cv::absdiff(a(reach), b(reach), changed);
  cv::threshold(changed, changed, kDiffThreshold, 1, cv::THRESH_BINARY);
  cv::Mat column_sum = changed.rowRange(0, rows).clone();
  for (int dy = 1; dy < kMedianAperture; ++dy)
    cv::add(column_sum, changed.rowRange(dy, dy + rows), column_sum);
  cv::Mat window_sum = column_sum.colRange(0, cols).clone();
  for (int dx = 1; dx < kMedianAperture; ++dx)
    cv::add(window_sum, column_sum.colRange(dx, dx + cols), window_sum);
  m.setTo(0);
  cv::Mat inner = m(cv::Rect(kBorderPx, kBorderPx, cols, rows));
  cv::threshold(window_sum, inner, kMajority - 1, 255, cv::THRESH_BINARY);
}

// Writes the change mask into out; out doubles as the thresholded median while the
// components are labelled.
void direct_mask(const cv::Mat& b, const cv::Mat& a, cv::Mat& out) {
  thresholded_median(b, a, out);
  if (cv::countNonZero(out) < kMinPixels) {
    out.setTo(0);
    return;
  }
  const cv::Rect box = cv::boundingRect(out);
  cv::Mat roi = out(box);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(roi, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> keep(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= kMinPixels) keep[static_cast<size_t>(i)] = 255;
  for (int y = 0; y < box.height; ++y) {
    const int* lab = labels.ptr<int>(y);
    uint8_t* dst = roi.ptr<uint8_t>(y);
    for (int x = 0; x < box.width; ++x) dst[x] = keep[static_cast<size_t>(lab[x])];
  }
}

}  // namespace

extern "C" ARWK_EXPORT int arwk_direct_mask(const uint8_t* before, const uint8_t* after,
                                            uint8_t* out_mask, int width, int height,
                                            int before_stride, int after_stride) {
  // The pointers come from outside the library: refuse what would read or write out of
  // bounds instead of handing it to the image library.
  if (before == nullptr || after == nullptr || out_mask == nullptr) return 1;
  if (width <= 0 || height <= 0) return 1;
  if (before_stride == 0) before_stride = width;
  if (after_stride == 0) after_stride = width;
  if (before_stride < width || after_stride < width) return 1;
  try {
    const cv::Mat b(height, width, CV_8UC1, const_cast<uint8_t*>(before),
                    static_cast<size_t>(before_stride));
    const cv::Mat a(height, width, CV_8UC1, const_cast<uint8_t*>(after),
                    static_cast<size_t>(after_stride));
    cv::Mat out(height, width, CV_8UC1, out_mask);
    direct_mask(b, a, out);
    return 0;
  } catch (...) {
    // Never leave half a mask behind.
    std::memset(out_mask, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    return 1;
  }
}
