#pragma once

#include "engine/state.h"

namespace arwk {

// `gray` brought to the brightness of `reference`, measured inside `region`: the gain
// (mean of reference / mean of gray, 1 for a frame of mean ≤ 1) is clamped to 0.6 … 1.6;
// below a 1.5 % correction the frame itself is returned (same pixels).
cv::Mat normalize_exposure(const cv::Mat& gray, const cv::Mat& reference, const cv::Mat& region);

// Pixel count of the largest 8-connected component of the mask; 0 when it is empty.
int largest_component_area(const cv::Mat& mask);

// The change lies mostly (at least 30 %) near the darts already accepted.
bool mono_near_known_darts(const OneCameraState& state, const cv::Mat& change);

// Counts one hint of a dart hidden behind the darts on the board (hints closer than
// 0.15 s count once).
void mono_count_hidden_hint(OneCameraState& state, double time);

// After enough hints, once per round: the frame becomes the reference and the change
// joins the darts' pixels.
void mono_apply_hidden_hint(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                            const cv::Mat& change);

}  // namespace arwk
