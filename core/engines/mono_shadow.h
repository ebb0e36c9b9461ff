#pragma once

#include <opencv2/core.hpp>

namespace arwk {

// Changed pixels that are only the board in a shadow: every colour channel darker than the
// reference by one common ratio (a shadow keeps the bed's hue), not too dark, on a bed
// bright enough to tell. Steel, shafts, flights and hands change the channels unequally or
// brighten them. Specks of a wide shadow's rim away from the dart are shadow too, and so
// are large pieces of the change that nearly all keep the bed's hue and its grain though too
// faint for a shaded channel (path MONO_SHADOW_FAINT_PIECES). An elongated shadow piece that a
// larger piece of the rest carries on from, in line with it and wider, is a steel point and
// stays in the change (path MONO_SHADOW_NOT_ON_A_POINT_IN_LINE_WITH_THE_BARREL). `gain`
// brings the current frame to the reference's exposure.
cv::Mat mono_shadow_pixels(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, const cv::Mat& change,
                           double gain);

// The pieces of `shadow` of a barrel's size, over a speckled bed, darkened more than a steel
// point darkens it, where the frame does not follow the bed's grain: a dark barrel, which
// hides the grain, not its shadow, which keeps it. `gain` as for mono_shadow_pixels.
cv::Mat mono_shadow_hiding_grain(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, const cv::Mat& shadow,
                                 double gain);

// One pixel pair: the current colour is the reference darkened by one common ratio, within a
// tolerance of noise_levels grey levels per channel.
bool mono_shaded_pixel(const cv::Vec3b& reference, const cv::Vec3b& current, double gain, double noise_levels);

// The frame's exposure against the reference, measured in gray inside `region`, clamped as
// the exposure normalisation clamps it.
double mono_exposure_gain(const cv::Mat& reference_gray, const cv::Mat& gray, const cv::Mat& region);

// A copy of `image` (colour or gray) with the pixels of `mask` taken from `reference`.
cv::Mat mono_replace_pixels(const cv::Mat& image, const cv::Mat& reference, const cv::Mat& mask);

}  // namespace arwk
