// Change mask of two gray frames, exported for the session layer and used by
// arwk::change_mask.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"

namespace {

constexpr int kMedianAperture = 5;
constexpr double kDiffThreshold = 16.0;  // strictly greater counts as a change
constexpr int kBorderPx = 8;
constexpr int kMinPixels = 24;  // early stop and smallest kept component

int direct_mask(const uint8_t* before, const uint8_t* after, uint8_t* out_mask, int width,
                int height, int before_stride, int after_stride) {
  const cv::Mat b(height, width, CV_8UC1, const_cast<uint8_t*>(before),
                  static_cast<size_t>(before_stride));
  const cv::Mat a(height, width, CV_8UC1, const_cast<uint8_t*>(after),
                  static_cast<size_t>(after_stride));
  cv::Mat out(height, width, CV_8UC1, out_mask);

  cv::Mat diff;
  cv::absdiff(a, b, diff);
  cv::Mat filtered;
  cv::medianBlur(diff, filtered, kMedianAperture);
  cv::Mat m;
  cv::threshold(filtered, m, kDiffThreshold, 255, cv::THRESH_BINARY);

  const int bh = std::min(height, kBorderPx);
  const int bw = std::min(width, kBorderPx);
  m.rowRange(0, bh).setTo(0);
  m.rowRange(height - bh, height).setTo(0);
  m.colRange(0, bw).setTo(0);
  m.colRange(width - bw, width).setTo(0);

  out.setTo(0);
  if (cv::countNonZero(m) < kMinPixels) return 0;

  const cv::Rect box = cv::boundingRect(m);
  const cv::Mat roi = m(box);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(roi, labels, stats, centroids, 8, CV_32S);
  std::vector<uint8_t> keep(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= kMinPixels) keep[static_cast<size_t>(i)] = 255;

  cv::Mat out_roi = out(box);
  for (int y = 0; y < box.height; ++y) {
    const int* lab = labels.ptr<int>(y);
    uint8_t* dst = out_roi.ptr<uint8_t>(y);
    for (int x = 0; x < box.width; ++x) dst[x] = keep[static_cast<size_t>(lab[x])];
  }
  return 0;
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
    return direct_mask(before, after, out_mask, width, height, before_stride, after_stride);
  } catch (...) {
    return 1;
  }
}
