#pragma once

#include <opencv2/core.hpp>

namespace arwk {

// 255 where two gray frames of one camera differ after filtering, else 0; `before` is the
// reference, `after` the later frame. Throws "Camera resolution changed" when the frames
// differ in size or are not 8-bit single-channel, "Native mask allocation failed" when the
// filtering fails.
cv::Mat change_mask(const cv::Mat& before, const cv::Mat& after);

// Median filter of aperture k.
cv::Mat median_blur(const cv::Mat& image, int k);

// 255 where the image exceeds t, else 0.
cv::Mat binary_threshold(const cv::Mat& image, double t);

}  // namespace arwk
