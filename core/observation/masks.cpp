#include "observation/masks.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"

namespace arwk {

namespace {

// Below this many pixels the whole mask is dilated at once.
constexpr size_t kBoxMinPixels = 65536;
// A grown box covering this share of the image or more is not worth cutting out.
constexpr double kBoxMaxShare = 0.65;

cv::Mat kernel_for(int k, bool elliptic) {
  return elliptic ? cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k))
                  : cv::Mat::ones(k, k, CV_8U);
}

// The isolated constant border never adds set pixels and never reads outside the region.
cv::Mat dilate_with(const cv::Mat& mask, const cv::Mat& kernel) {
  cv::Mat out;
  cv::dilate(mask, out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
             cv::morphologyDefaultBorderValue());
  return out;
}

int64_t count(const cv::Mat& mask) { return cv::countNonZero(mask); }

// The image ready to be written at this size and type, its own buffer kept when no one
// else shares it.
void own(cv::Mat& m, cv::Size size, int type) {
  if (m.u != nullptr && m.u->refcount > 1) m.release();
  m.create(size, type);
}

// Zeroes the image outside the box (all of it for an empty box).
void clear_outside(cv::Mat& m, const cv::Rect& box) {
  if (box.empty()) {
    m.setTo(0);
    return;
  }
  m.rowRange(0, box.y).setTo(0);
  m.rowRange(box.y + box.height, m.rows).setTo(0);
  m.rowRange(box.y, box.y + box.height).colRange(0, box.x).setTo(0);
  m.rowRange(box.y, box.y + box.height).colRange(box.x + box.width, m.cols).setTo(0);
}

}  // namespace

cv::Mat dilate_mask_whole(const cv::Mat& mask, int k, bool elliptic) {
  return dilate_with(mask, kernel_for(k, elliptic));
}

cv::Mat dilate_mask(const cv::Mat& mask, int k, bool elliptic) {
  const cv::Mat kernel = kernel_for(k, elliptic);
  if (mask.type() == CV_8UC1 && mask.total() >= kBoxMinPixels) {
    cv::Rect box = mask_bounds(mask);
    if (box.area() == 0) return cv::Mat::zeros(mask.size(), mask.type());
    const int half = k / 2;
    box.x -= half;
    box.y -= half;
    box.width += 2 * half;
    box.height += 2 * half;
    box &= cv::Rect(0, 0, mask.cols, mask.rows);
    if (static_cast<double>(box.area()) < kBoxMaxShare * static_cast<double>(mask.total())) {
      cv::Mat out = cv::Mat::zeros(mask.size(), mask.type());
      dilate_with(mask(box), kernel).copyTo(out(box));
      return out;
    }
  }
  return dilate_with(mask, kernel);
}

cv::Mat dilate_mask_around(const cv::Mat& mask, int k, int margin, cv::Rect& box) {
  const cv::Rect image(0, 0, mask.cols, mask.rows);
  // Rows on four bytes, here and in a new image of the mask's width: the bounding boxes are
  // exact, and the dilation's box is the mask's grown by half the (odd) square.
  const bool exact = mask.type() == CV_8UC1 && mask.dims == 2 && k % 2 == 1 && mask.cols % 4 == 0 &&
                     reinterpret_cast<uintptr_t>(mask.data) % 4 == 0 && mask.step[0] % 4 == 0;
  const cv::Rect bounds = exact ? mask_bounds(mask) : cv::Rect();
  if (!bounds.empty()) {
    const int reach = k / 2 + margin;
    box = cv::Rect(bounds.x - reach, bounds.y - reach, bounds.width + 2 * reach, bounds.height + 2 * reach) & image;
    return dilate_with(mask(box), kernel_for(k, false));
  }
  const cv::Mat near = dilate_mask(mask, k, false);
  box = mask_bounds(near);
  box = cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) & image;
  return near(box);
}

int count_in_dilated(const cv::Mat& a, const cv::Mat& mask, int k, bool elliptic) {
  // dilate_mask's own box: nothing of the dilation lies outside it.
  if (mask.type() == CV_8UC1 && a.type() == CV_8UC1 && a.size() == mask.size() && mask.total() >= kBoxMinPixels) {
    cv::Rect box = mask_bounds(mask);
    if (box.area() == 0) return 0;
    const int half = k / 2;
    box = cv::Rect(box.x - half, box.y - half, box.width + 2 * half, box.height + 2 * half) &
          cv::Rect(0, 0, mask.cols, mask.rows);
    if (static_cast<double>(box.area()) < kBoxMaxShare * static_cast<double>(mask.total())) {
      thread_local cv::Mat both;
      cv::bitwise_and(a(box), dilate_with(mask(box), kernel_for(k, elliptic)), both);
      return cv::countNonZero(both);
    }
  }
  cv::Mat both;
  cv::bitwise_and(a, dilate_mask(mask, k, elliptic), both);
  return cv::countNonZero(both);
}

Masks::Masks(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px) {
  assign(previous_mask, current_mask, tolerance_px);
}

void Masks::assign(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px) {
  // The grown masks are only needed while the split is made: kept per thread.
  thread_local cv::Mat near_previous, near_current;
  for (cv::Mat* m : {&previous, &current, &added, &removed, &stationary}) own(*m, current_mask.size(), CV_8UC1);
  const int k = 2 * tolerance_px + 1;
  // The split is counted where it may be set.
  cv::Rect counted(0, 0, current_mask.cols, current_mask.rows);
  const bool plain = previous_mask.type() == CV_8UC1 && current_mask.type() == CV_8UC1 &&
                     previous_mask.dims == 2 && previous_mask.size() == current_mask.size();
  if (plain) {
    // Outside both masks' boxes grown by the tolerance every image of the split is empty.
    const cv::Rect frame(0, 0, current_mask.cols, current_mask.rows);
    const cv::Rect from = set_pixel_bounds(previous_mask), to = set_pixel_bounds(current_mask);
    const cv::Rect both = from.empty() ? to : to.empty() ? from : (from | to);
    const int half = k / 2;
    const auto grown = [&](const cv::Rect& r) {
      return cv::Rect(r.x - half, r.y - half, r.width + 2 * half, r.height + 2 * half) & frame;
    };
    const cv::Rect box = both.empty() ? cv::Rect() : grown(both);
    for (cv::Mat* m : {&previous, &current, &added, &removed, &stationary}) clear_outside(*m, box);
    counted = box;
    if (!box.empty()) {
      cv::Mat p = previous(box), c = current(box);
      cv::compare(previous_mask(box), 0, p, cv::CMP_GT);
      cv::compare(current_mask(box), 0, c, cv::CMP_GT);
      const cv::Mat kernel = kernel_for(k, true);
      // Each mask is dilated about its own set pixels only.
      const auto dilate_in_box = [&](const cv::Mat& mask, const cv::Rect& bounds, cv::Mat& near) {
        own(near, box.size(), CV_8UC1);
        near.setTo(0);
        if (bounds.empty()) return;
        const cv::Rect r = grown(bounds);
        cv::Mat out = near(r - box.tl());
        cv::dilate(mask(r), out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
                   cv::morphologyDefaultBorderValue());
      };
      dilate_in_box(previous, from, near_previous);
      dilate_in_box(current, to, near_current);
      cv::Mat a = added(box), r = removed(box), st = stationary(box);
      cv::subtract(c, near_previous, a);
      cv::subtract(p, near_current, r);
      cv::bitwise_and(p, near_current, st);
    }
  } else {
    cv::compare(previous_mask, 0, previous, cv::CMP_GT);
    cv::compare(current_mask, 0, current, cv::CMP_GT);
    near_previous = dilate_mask(previous, k, true);
    near_current = dilate_mask(current, k, true);
    // On 0/255 masks the saturating difference is "and not", without a negated copy.
    cv::subtract(current, near_previous, added);
    cv::subtract(previous, near_current, removed);
    cv::bitwise_and(previous, near_current, stationary);
  }

  const auto in_box = [&](const cv::Mat& m) { return counted.empty() ? int64_t{0} : count(m(counted)); };
  const int64_t previous_pixels = in_box(previous);
  const int64_t stationary_pixels = in_box(stationary);
  const int64_t removed_pixels = in_box(removed);
  summary = json::object();
  summary["previous_pixels"] = previous_pixels;
  summary["current_pixels"] = in_box(current);
  summary["new_pixels"] = in_box(added);
  summary["removed_pixels"] = removed_pixels;
  summary["stationary_pixels"] = stationary_pixels;
  summary["removed_fraction"] =
      previous_pixels == 0 ? 0.0 : static_cast<double>(removed_pixels) / previous_pixels;
  summary["retained_fraction"] =
      previous_pixels == 0 ? 1.0 : static_cast<double>(stationary_pixels) / previous_pixels;
  summary["tolerance_px"] = tolerance_px;
}

namespace {

template <bool kAndWithRegion>
MaskedSum masked_sum_rows(const cv::Mat& gray, const cv::Mat& region) {
  MaskedSum out;
  for (int y = 0; y < gray.rows; ++y) {
    const uchar* g = gray.ptr<uchar>(y);
    const uchar* m = region.ptr<uchar>(y);
    int x = 0;
#if defined(__SSE2__)
    // Sums of absolute differences to zero add sixteen bytes into two 64-bit lanes.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    __m128i sum = zero, count = zero;
    for (; x + 16 <= gray.cols; x += 16) {
      const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
      const __m128i unset = _mm_cmpeq_epi8(mv, zero);
      const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
      const __m128i kept = kAndWithRegion ? _mm_and_si128(gv, mv) : _mm_andnot_si128(unset, gv);
      sum = _mm_add_epi64(sum, _mm_sad_epu8(kept, zero));
      count = _mm_add_epi64(count, _mm_sad_epu8(_mm_andnot_si128(unset, one), zero));
    }
    uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
    out.sum += lanes[0] + lanes[1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), count);
    out.count += static_cast<int64_t>(lanes[0] + lanes[1]);
#endif
    for (; x < gray.cols; ++x) {
      out.sum += g[x] & (kAndWithRegion ? m[x] : (m[x] != 0 ? 0xFF : 0));
      out.count += m[x] != 0;
    }
  }
  return out;
}

}  // namespace

MaskedSum masked_sum(const cv::Mat& gray, const cv::Mat& region, bool and_with_region) {
  CV_Assert(gray.type() == CV_8UC1 && region.type() == CV_8UC1 && gray.size() == region.size());
  return and_with_region ? masked_sum_rows<true>(gray, region) : masked_sum_rows<false>(gray, region);
}

}  // namespace arwk
