#include "observation/change_mask.h"

#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "brisk_core.h"

namespace arwk {

namespace {
// A largest difference of at most this is no change, so the filtering is skipped.
constexpr double kQuietMaxDiff = 16.0;
}  // namespace

cv::Mat change_mask(const cv::Mat& before, const cv::Mat& after) {
  CV_Assert(before.dims <= 2 && after.dims <= 2);
  if (before.rows != after.rows || before.cols != after.cols || before.type() != CV_8UC1 ||
      after.type() != CV_8UC1)
    throw std::runtime_error("Camera resolution changed");
  if (before.empty() || cv::norm(before, after, cv::NORM_INF) <= kQuietMaxDiff)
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
