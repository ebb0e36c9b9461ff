#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace arwk {

// A camera's board-tracking reference: a gray copy of the reference frame reduced to
// 320 pixels wide, up to 100 corners on the board in its pixels, and the source pixels
// per reference pixel. A default record is empty (no image, no corners, scale 1.0).
struct BoardFeatures {
  cv::Mat gray;
  std::vector<cv::Point2f> corners;
  double scale = 1.0;

  BoardFeatures() = default;
};

}  // namespace arwk
