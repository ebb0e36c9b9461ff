#pragma once

#include <opencv2/core.hpp>

namespace arwk {

// 255 on red and green bed pixels of a BGR image (plain or illuminated thresholds),
// opened 3×3 and cleared of components below 150 pixels.
cv::Mat coloured_bed_mask(const cv::Mat& image, bool illuminated);

// The same, kept to the red beds that have a green one within a few pixels and the green beds
// that have a red one: the alternating double and treble rings, without red walls or posters.
cv::Mat alternating_bed_mask(const cv::Mat& image, bool illuminated);

// Ellipse of the outer boundary of the bed mask (the outer edge of the double ring).
// Throws CalibrationError "NO_COLOURED_BEDS", "OUTER_BOUNDARY_TOO_SMALL" or "IMPLAUSIBLE_ELLIPSE".
cv::RotatedRect fit_bed_ellipse(const cv::Mat& mask);

}  // namespace arwk
