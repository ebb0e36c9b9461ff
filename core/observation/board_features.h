#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// A camera's board-tracking reference: a gray copy of the reference frame reduced to
// 320 pixels wide (finer, by halves, where the board would span under 64 of its pixels),
// up to 200 corners on the board in its pixels, and the source pixels per reference pixel.
// A default record is empty (no image, no corners, scale 1.0).
struct BoardFeatures {
  cv::Mat gray;
  std::vector<cv::Point2f> corners;
  double scale = 1.0;

  BoardFeatures() = default;
  // From an 8-bit gray frame, corners anywhere in it.
  explicit BoardFeatures(const cv::Mat& frame_gray);
  // The same with corners only inside the 165-mm board circle; throws
  // "Projection at infinity" when a circle point maps to infinity.
  BoardFeatures(const cv::Mat& frame_gray, const Matrix3& board_to_image);
};

// Whether the camera still sees the board where the reference saw it: the corners are
// tracked into `frame_gray` and back. {"ok", "reason"} and, when measured, "tracked",
// "median_shift_px" and "p80_shift_px" (source pixels).
json track_board_features(const BoardFeatures& reference, const cv::Mat& frame_gray);

}  // namespace arwk
