#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The pixel sets of two binary masks of one view (any non-zero value counts as set),
// compared with a tolerance in pixels.
struct Masks {
  cv::Mat previous;    // 255 where the earlier mask is set
  cv::Mat current;     // 255 where the later mask is set
  cv::Mat added;       // current pixels farther than the tolerance from every previous pixel
  cv::Mat removed;     // previous pixels farther than the tolerance from every current pixel
  cv::Mat stationary;  // previous pixels within the tolerance of a current pixel
  json summary;        // pixel counts, fractions and the tolerance

  Masks() = default;
  Masks(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px);
  // The same split into this object's own images, reusing their buffers when they have
  // the size and nobody else holds them (no new frame-sized allocation on every frame).
  void assign(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px);
};

// The mask dilated once with a k × k kernel (an ellipse when `elliptic`, else a square).
// Large, sparse 8-bit masks are dilated only inside the grown bounding box of their set
// pixels; the result is the same image as dilate_mask_whole.
cv::Mat dilate_mask(const cv::Mat& mask, int k, bool elliptic);

// The same dilation over the whole image, without the bounding-box shortcut.
cv::Mat dilate_mask_whole(const cv::Mat& mask, int k, bool elliptic);

// Sum of an 8-bit gray image's levels where an 8-bit region is set (non-zero), and the
// count of those pixels, exact; with `and_with_region` each level is and-ed with the
// region's value instead (the same on 0/255 regions).
struct MaskedSum {
  uint64_t sum = 0;
  int64_t count = 0;
};
MaskedSum masked_sum(const cv::Mat& gray, const cv::Mat& region, bool and_with_region);

// dilate_mask(mask, k, false) cut to its bounding box (as mask_bounds gives it) grown by
// `margin` and clipped to the image; that box goes to `box`. Only the box is dilated.
cv::Mat dilate_mask_around(const cv::Mat& mask, int k, int margin, cv::Rect& box);

// Pixels set in both `a` and dilate_mask(mask, k, elliptic), without the frame-sized
// dilated image.
int count_in_dilated(const cv::Mat& a, const cv::Mat& mask, int k, bool elliptic);

}  // namespace arwk
