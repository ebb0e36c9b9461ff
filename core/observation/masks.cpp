#include "observation/masks.h"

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

// dilate_mask into out, reusing out's buffer.
void dilate_into(const cv::Mat& mask, int k, bool elliptic, cv::Mat& out) {
  own(out, mask.size(), mask.type());
  const cv::Mat kernel = kernel_for(k, elliptic);
  cv::Rect box = mask_bounds(mask);
  if (box.area() == 0) {
    out.setTo(0);
    return;
  }
  const int half = k / 2;
  box = cv::Rect(box.x - half, box.y - half, box.width + 2 * half, box.height + 2 * half) &
        cv::Rect(0, 0, mask.cols, mask.rows);
  out.setTo(0);
  cv::Mat inside = out(box);
  cv::dilate(mask(box), inside, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED,
             cv::morphologyDefaultBorderValue());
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

Masks::Masks(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px) {
  assign(previous_mask, current_mask, tolerance_px);
}

void Masks::assign(const cv::Mat& previous_mask, const cv::Mat& current_mask, int tolerance_px) {
  // The grown masks are only needed while the split is made: kept per thread.
  thread_local cv::Mat near_previous, near_current;
  for (cv::Mat* m : {&previous, &current, &added, &removed, &stationary}) own(*m, current_mask.size(), CV_8UC1);
  cv::compare(previous_mask, 0, previous, cv::CMP_GT);
  cv::compare(current_mask, 0, current, cv::CMP_GT);
  const int k = 2 * tolerance_px + 1;
  if (previous.type() == CV_8UC1 && previous.dims == 2) {
    dilate_into(previous, k, true, near_previous);
    dilate_into(current, k, true, near_current);
  } else {
    near_previous = dilate_mask(previous, k, true);
    near_current = dilate_mask(current, k, true);
  }
  // On 0/255 masks the saturating difference is "and not", without a negated copy.
  cv::subtract(current, near_previous, added);
  cv::subtract(previous, near_current, removed);
  cv::bitwise_and(previous, near_current, stationary);

  const int64_t previous_pixels = count(previous);
  const int64_t stationary_pixels = count(stationary);
  const int64_t removed_pixels = count(removed);
  summary = json::object();
  summary["previous_pixels"] = previous_pixels;
  summary["current_pixels"] = count(current);
  summary["new_pixels"] = count(added);
  summary["removed_pixels"] = removed_pixels;
  summary["stationary_pixels"] = stationary_pixels;
  summary["removed_fraction"] =
      previous_pixels == 0 ? 0.0 : static_cast<double>(removed_pixels) / previous_pixels;
  summary["retained_fraction"] =
      previous_pixels == 0 ? 1.0 : static_cast<double>(stationary_pixels) / previous_pixels;
  summary["tolerance_px"] = tolerance_px;
}

}  // namespace arwk
