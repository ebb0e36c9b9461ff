#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// The tip pixel placed on the dart's own axis: the axis of the point is fitted to the
// centroids, across it, of the colour change (current at the reference's exposure through
// `gain` against the reference) over slices of the first pixels up the dart, and the tip moves
// across onto that line, keeping its place along the dart. `dart` is the dart's change mask;
// `px_per_mm` scales the slices to the point's length and width. The tip stays where it was
// when the change about it is not elongated, its axis and the whole dart's disagree, the fit
// is loose (leaning over 0.1; 0.123 with MONO_TIP_ON_DART_AXIS_FIT_LEANS_AS_FAR_AS_THE_AXES_DIFFER)
// or would move it more than 3 px (3.5 px with MONO_TIP_ON_DART_AXIS_MOVES_A_POINTS_WIDTH_ACROSS),
// or the line does not run on the change at the tip.
// `dart_lines` are image directions of lines fitted to the dart by the view (unit or not):
// when the whole change's axis disagrees, one of them agreeing with the change about the tip
// stands for it (the flight, or the shadow leaving the tip, turns the whole change's axis).
// When neither gives the axis (the change about the tip not elongated, or the two disagreeing
// with no line for the one about the tip), the lines, when they agree, give it alone
// (MONO_TIP_ON_DART_AXIS_FROM_THE_VIEWS_LINE_ALONE). A loose fit is fitted again to the slices
// on the line most of their weight lies on (MONO_TIP_ON_DART_AXIS_FITS_THE_SLICES_MOST_AGREE_ON).
struct TipOnDart {
  cv::Point2d tip;
  json report;  // "applied", "reason", and the fit's figures
  cv::Point2d up;  // the fitted axis, unit, pointing up the dart (when applied)
  std::optional<cv::Point2d> near_up;  // the axis of the change about the tip, up the dart, when elongated
};
TipOnDart mono_refine_tip_on_dart(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                  const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                  const std::vector<cv::Point2d>& dart_lines = {});

// The tip back up a thin line of the change the eyes followed down off the dart (the shadow of
// its point under a lamp above, too thin to be taken for shadow): from `tip`, along the axis of
// the change about it, `up` (the step-weighted axis the tip's fit found there, pointing up the
// dart), turned by up to 16 degrees either way, the farthest walk over the change
// `dart` (gaps of up to 2 px, 8 px at the start) that rises in the image toward the dart's mass
// and ends 10 to 60 px up, 25 degrees or more off the board normal's unit image direction
// `normal` at the tip (when given: a walk up the dart itself runs along it). Where the way is a
// shadow (a third or more of it the bed darkened by one ratio, its mean colour step 60 or less)
// and the change ahead of its end runs on along an axis of its own turned 20 degrees or more off
// the walk, that end is the tip. Inputs as for mono_refine_tip_on_dart.
struct TipUpTheLine {
  cv::Point2d tip;
  json report;  // "applied", "reason", "up_px", "shaded_share", "mean_step", "turn_deg", "to_px"
};
TipUpTheLine mono_tip_up_a_line_off_the_dart(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                             const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                             const std::optional<cv::Point2d>& up,
                                             const std::optional<cv::Point2d>& normal = std::nullopt);

// The tip moved along the dart for the bed it lies on: the blur of a grey steel point darkens a
// light bed a little past the tip, and the point's last millimetre hardly differs from a dark
// bed, so the change ends past the tip on the one and short of it on the other. The tip moves
// half a pixel up the dart (toward the mean of the dart's change mask `dart`) where the
// reference about it is light, half a pixel down it where dark, and stays where the bed is
// between or the dart's axis is not found.
struct TipAlongBed {
  cv::Point2d tip;
  json report;  // "applied", "reason", the bed's "level" and "shift_px"
};
TipAlongBed mono_tip_along_bed(const cv::Mat& reference_bgr, const cv::Mat& dart, const cv::Point2d& tip);

// The tip up off a pale shade on a light bed: beyond a steel point the bed is at
// most lightly darkened, keeping its hue (the point's faint shadow and blur), where the point
// darkens it deeply or turns it grey. From `tip` up the dart along `up` (unit), the darkest
// sample within `across_px` either side of the line, 1 px apart, up to 12 px: while the bed
// there has a mean level of 70 or more and the sample keeps 0.8 or more of each channel, the
// channels' ratios within 0.08 of one another (a lone sample off it is the bed's noise), the
// walk goes on. It starts only on a light bed (a level of 120 or more at `tip`) and keeps to
// it (a bed under half the start's level is off the shade); a sample that keeps under 0.8 of a
// channel is the point's own change and ends it. Where two samples in a row are off the shade,
// or at the point's change, 3 px or more up, on a change of the point's (a channel step of 26 or
// more there or just past), the tip goes a pixel on into the point's blur. `current_bgr` is the
// frame as taken: shadow taken out of it would hide the point.
struct TipOffPaleShade {
  cv::Point2d tip;
  json report;  // "applied", "reason", "up_px"
};
TipOffPaleShade mono_tip_up_off_a_pale_shade(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                             const cv::Point2d& tip, const cv::Point2d& up, double across_px);

// The largest channel step between `gain` x current and reference at a sub-pixel point,
// bilinear over the four pixels; 0 outside.
double mono_step_at(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p);

// The mean of the mask's pixels within `reach` of `from`; none without pixels.
std::optional<cv::Point2d> mono_mask_mean(const cv::Mat& mask, const cv::Point2d& from, double reach);

}  // namespace arwk
