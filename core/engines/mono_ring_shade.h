#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// The tip taken back off a coloured ring (a double or treble) that the dart's shadow only
// darkens past the point: the ring keeps its hue, darker by one ratio, where a steel point
// greys it. From `tip`, up the dart (the line of `dart_lines` nearest the way to the mean of
// the dart's change mask `dart`, or that way alone), a few samples past the ring at most, a
// run of ring samples all shaded or untouched, most of them shaded, then the near bed darkened
// by about that ratio: the tip moves to the first sample up the dart that is not that shade.
// `px_per_mm` scales the reach. The tip stays where the way up starts on no ring, the ring is
// greyed or lit there, or the move is under 3 px.
struct TipOffShade {
  cv::Point2d tip;
  json report;  // "applied", "reason", the ring's run and its shade's ratio, "moved_px"
};
TipOffShade mono_tip_off_the_shaded_ring(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                         const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                         const std::vector<cv::Point2d>& dart_lines = {});

}  // namespace arwk
