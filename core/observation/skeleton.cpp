#include "observation/skeleton.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace arwk {

cv::Mat morphological_skeleton(const cv::Mat& mask) {
  cv::Mat skeleton = cv::Mat::zeros(mask.size(), CV_8UC1);
  cv::Mat work = mask.clone();
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  const int limit = std::min(mask.rows, mask.cols) + 1;
  cv::Mat eroded, opened, residue;
  for (int i = 0; i < limit && cv::countNonZero(work) > 0; ++i) {
    // Outside the image counts as unset for the erosion and is ignored by the dilation.
    cv::erode(work, eroded, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::dilate(eroded, opened, kernel);
    cv::subtract(work, opened, residue);
    cv::bitwise_or(skeleton, residue, skeleton);
    std::swap(work, eroded);
  }
  return skeleton;
}

}  // namespace arwk
