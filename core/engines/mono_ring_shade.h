#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The tip taken back off a coloured ring (a double or treble) that the dart's shadow only
// darkens past the point: the ring keeps its hue, darker by one ratio, where a steel point
// greys it. From `tip`, up the dart (the line of `dart_lines` nearest the way to the mean of
// the dart's change mask `dart`, or that way alone), a few samples past the ring at most, a
// run of the ring's samples most of them shaded (to 0.65-0.85 of the bed), none greyed or lit,
// that leaves the ring with the ring (not onto more of it untouched, a way beside the dart's):
// the tip moves past the run and the near bed darkened by about the ring's ratio after it, to
// the first sample up the dart that is not that shade. `px_per_mm` scales the reach. The tip
// stays where the way up starts on no ring, the run is not so shaded, the move is under 3 px,
// or the tip so found lies off the dart's change.
struct TipOffShade {
  cv::Point2d tip;
  json report;  // "applied", "reason", the ring's run and its shade's ratio, "moved_px"
};
TipOffShade mono_tip_off_the_shaded_ring(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                         const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                         const std::vector<cv::Point2d>& dart_lines = {});

}  // namespace arwk
