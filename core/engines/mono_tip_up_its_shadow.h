#pragma once

#include <optional>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The tip up a shadow that keeps the bed's grain: under a lamp above, the shadow of a steel
// point runs on from the tip as a thin dark line, and the eyes may follow it down. From `tip`
// along `up` (unit, pointing up the dart and rising in the image), the darkest pixel within
// 2 px either side of the line each pixel up: over a window of 13 of them along the way,
// `gain` x current follows the reference's grain (correlation 0.85 or more, the bed darkened)
// where it is the bed in shadow, and hides it (under 0.6) where the steel point lies over it.
// Windows whose reference spreads too little to tell are passed over. When the way starts on
// such a shadow (each of its first 12 windows keeps the grain or cannot tell, a third of them
// keep it), keeps to the change `change` (gaps of up to 3 px) and comes to a window that hides
// the grain, the tip moves half a window on from there (the point begins where the window's
// upper half lies on it), when that is 24 px or more up: a shorter way may have started on the
// point itself. When no such window is found, the way may be the shadow alone up to a steel
// point as light as the bed (path MONO_TIP_AT_ITS_SHADOWS_END_UP_THE_WAY): a run from `tip` of
// 20 px or more, darkened under 0.8 of the reference over 60 % of it or on the change, that keeps
// the grain in twice as many windows as it hides it, and after which the way keeps off the change
// for 20 px, above 0.7 of the reference but for 2 of them; the tip moves to the run's end
// ("shadows_end").
// `current_bgr` is the frame as taken.
struct TipUpItsShadow {
  cv::Point2d tip;
  json report;  // "applied", "reason", "up_px", "shadows_end"
};
TipUpItsShadow mono_tip_up_its_shadow_keeping_the_grain(const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                                        double gain, const cv::Mat& change, const cv::Point2d& tip,
                                                        const cv::Point2d& up);

}  // namespace arwk
