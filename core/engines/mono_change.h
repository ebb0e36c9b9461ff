#pragma once

#include "engine/state.h"

namespace arwk {

// `gray` brought to the brightness of `reference`, measured inside `region`: the gain
// (mean of reference / mean of gray, 1 for a frame of mean ≤ 1) is clamped to 0.6 … 1.6;
// below a 1.5 % correction the frame itself is returned (same pixels).
cv::Mat normalize_exposure(const cv::Mat& gray, const cv::Mat& reference, const cv::Mat& region);
// The same with both means already measured.
cv::Mat normalize_exposure(const cv::Mat& gray, double reference_mean, double gray_mean);

// Mean of an 8-bit gray image inside a 0/255 region (as cv::mean with that mask); 0 for an
// empty region.
double masked_mean(const cv::Mat& gray, const cv::Mat& region);

// The box `bounds` grown by `margin` and clipped to an image of `size`, its corner moved to
// even coordinates: the component labelling walks 2 × 2 blocks, so inside this box it numbers
// the components as on the whole image.
cv::Rect label_box(const cv::Rect& bounds, int margin, cv::Size size);

// Pixel count of the largest 8-connected component of the mask; 0 when it is empty.
int largest_component_area(const cv::Mat& mask);

// The view's dart votes for a change mask ({"votes", "observations"}); when no axis is
// found and the change looks like one dart split by a gap, a second try on the mask closed
// across the gap, which adds "bridged_gap_px". The tip rule is handed down.
json mono_points_and_axes(const cv::Mat& mask, const Matrix3& board_to_image,
                          const cv::Mat& reference_gray, const cv::Mat& current_gray,
                          const Vector3& image_normal, int tip_mode);

// The change lies mostly (at least 30 %) near the darts already accepted.
bool mono_near_known_darts(const OneCameraState& state, const cv::Mat& change);

// Ends the round: no darts, no pending removal, weak point, take-out or hidden-dart hints;
// the round number goes up. Returns whether a hidden dart was still pending.
bool mono_start_next_round(OneCameraState& state);

// Counts one hint of a dart hidden behind the darts on the board (hints closer than
// 0.15 s count once).
void mono_count_hidden_hint(OneCameraState& state, double time);

// After enough hints, once per round: the frame becomes the reference and the change
// joins the darts' pixels.
void mono_apply_hidden_hint(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                            const cv::Mat& change);

}  // namespace arwk
