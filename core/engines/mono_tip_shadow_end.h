#pragma once

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The tip taken back up the dart off the point's shadow: the shadow runs on from the point's
// end along its axis, a soft darkening of the bed, and draws the tip past the point. From
// `tip` up `axis` (unit, up the dart) the core of the line is read in the current image
// (at the reference's exposure through `gain`) against the reference: where the bed there
// would show the point plainly (its level far from the point's, read further up the line)
// and the change at the tip is no more than a darkening of it, the tip moves up to where the
// point's own level begins, at most 5 mm (`px_per_mm` at the tip) away. It stays where the
// point is at the tip already, where the bed would hide the point, or where nothing or a
// lightening lies between.
struct TipOffShadow {
  cv::Point2d tip;
  json report;  // "applied", "reason", "moved_px"
};
TipOffShadow mono_tip_off_the_points_shadow(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                            const cv::Point2d& tip, const cv::Point2d& axis, double px_per_mm);

}  // namespace arwk
