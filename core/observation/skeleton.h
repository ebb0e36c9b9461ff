#pragma once

#include <opencv2/core.hpp>

namespace arwk {

// Morphological skeleton (union of each erosion minus its opening) of a binary 8-bit mask.
cv::Mat morphological_skeleton(const cv::Mat& mask);

}  // namespace arwk
