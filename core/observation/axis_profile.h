#pragma once

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// A tip moved along its axis to where the frame difference falls to half maximum.
struct TipRefinement {
  cv::Point2d tip;  // the given tip unless report["applied"] is true
  json report;
};

// first/second: 8-bit gray frames of one view (reference, current); axis: a record with
// "origin_px" and "direction_xy"; max_shift_px: the largest accepted move of the tip.
TipRefinement refine_tip_half_maximum(const cv::Mat& first, const cv::Mat& second, const json& axis,
                                      const cv::Point2d& tip, double max_shift_px);

// The pixel at (row, col) with both limited to the image (the border repeats outward);
// 0 for an empty image.
double pixel_at_clamped(const cv::Mat& image, int row, int col);

// Bilinear interpolation of an 8-bit image at (x, y) over clamped pixel reads.
double sample_bilinear(const cv::Mat& image, const cv::Point2d& p);

}  // namespace arwk
