// Change mask of two gray frames, exported for the session layer and used by
// arwk::change_mask.

#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"
#include "engine/geometry.h"

namespace {

constexpr int kMedianAperture = 5;
constexpr int kDiffThreshold = 16;  // strictly greater counts as a change
constexpr int kBorderPx = 8;
constexpr int kMinPixels = 24;  // early stop and smallest kept component

bool overlap(const cv::Mat& x, const cv::Mat& y) { return x.datastart < y.dataend && y.datastart < x.dataend; }

// Median (aperture 5) of |after − before| above 16, then the border cleared. The median of
// 25 values exceeds 16 exactly when 13 or more of them do, so the filter is a count of
// changed pixels per 5 × 5 window. A pixel that survives the border clearing has its whole
// window inside the frame, so the median's border replication never matters and only the
// inner pixels are computed. One pass over the rows: the changed flags of the last five
// rows and their column sums are kept. An output sharing a frame's buffer is written once
// both frames have been read.
void thresholded_median(const cv::Mat& b, const cv::Mat& a, cv::Mat& m) {
  const int rows = m.rows - 2 * kBorderPx;
  const int cols = m.cols - 2 * kBorderPx;
  if (rows <= 0 || cols <= 0) {
    m.setTo(0);
    return;
  }
  constexpr int kHalf = kMedianAperture / 2;
  constexpr int kMajority = kMedianAperture * kMedianAperture / 2 + 1;
  const int width = cols + 2 * kHalf;
  const int x0 = kBorderPx - kHalf, y0 = kBorderPx - kHalf;
  thread_local std::vector<uint8_t> flags, column;
  thread_local cv::Mat scratch;
  flags.assign(static_cast<size_t>(kMedianAperture) * width, 0);
  column.assign(static_cast<size_t>(width), 0);
  const bool shared = overlap(m, a) || overlap(m, b);
  const cv::Rect inner_box(kBorderPx, kBorderPx, cols, rows);
  if (shared) scratch.create(rows, cols, CV_8UC1);
  cv::Mat inner = shared ? scratch : m(inner_box);
  uint8_t* sum = column.data();
  const int lanes = cv::v_uint8::nlanes;
  const cv::v_uint8 limit = cv::vx_setall_u8(kDiffThreshold), one = cv::vx_setall_u8(1),
                    majority = cv::vx_setall_u8(kMajority - 1);
  for (int r = 0; r < rows + kMedianAperture - 1; ++r) {
    uint8_t* f = flags.data() + static_cast<size_t>(r % kMedianAperture) * width;
    const uint8_t* pa = a.ptr<uint8_t>(y0 + r) + x0;
    const uint8_t* pb = b.ptr<uint8_t>(y0 + r) + x0;
    // Column sums take the new row's flags in and the flags of five rows up out (never
    // below zero, never above five).
    int x = 0;
    for (; x + lanes <= width; x += lanes) {
      const cv::v_uint8 v = (cv::v_absdiff(cv::vx_load(pa + x), cv::vx_load(pb + x)) > limit) & one;
      cv::v_store(sum + x, cv::vx_load(sum + x) - cv::vx_load(f + x) + v);
      cv::v_store(f + x, v);
    }
    for (; x < width; ++x) {
      const uint8_t v = (pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]) > kDiffThreshold ? 1 : 0;
      sum[x] = static_cast<uint8_t>(sum[x] - f[x] + v);
      f[x] = v;
    }
    if (r < kMedianAperture - 1) continue;
    uint8_t* o = inner.ptr<uint8_t>(r - (kMedianAperture - 1));
    x = 0;
    for (; x + lanes <= cols; x += lanes) {
      const cv::v_uint8 s5 = cv::vx_load(sum + x) + cv::vx_load(sum + x + 1) + cv::vx_load(sum + x + 2) +
                             cv::vx_load(sum + x + 3) + cv::vx_load(sum + x + 4);
      cv::v_store(o + x, s5 > majority);
    }
    for (; x < cols; ++x) {
      const int s5 = sum[x] + sum[x + 1] + sum[x + 2] + sum[x + 3] + sum[x + 4];
      o[x] = s5 >= kMajority ? 255 : 0;
    }
  }
  if (shared) {
    m.setTo(0);
    scratch.copyTo(m(inner_box));
    return;
  }
  m.rowRange(0, kBorderPx).setTo(0);
  m.rowRange(m.rows - kBorderPx, m.rows).setTo(0);
  m(cv::Rect(0, kBorderPx, kBorderPx, rows)).setTo(0);
  m(cv::Rect(m.cols - kBorderPx, kBorderPx, kBorderPx, rows)).setTo(0);
}

// Writes the change mask into out; out doubles as the thresholded median while the
// components are labelled.
void direct_mask(const cv::Mat& b, const cv::Mat& a, cv::Mat& out) {
  thresholded_median(b, a, out);
  if (cv::countNonZero(out) < kMinPixels) {
    out.setTo(0);
    return;
  }
  const cv::Rect box = arwk::mask_bounds(out);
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
