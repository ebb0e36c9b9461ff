#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// The tip carried down the dart's fitted axis past a gap in its change: from `tip` along
// -`up` (unit, pointing up the dart), turned a few degrees either way, a thin line of colour
// change (the frame, at the reference's exposure through `gain`, differing from the reference
// on the axis and not beside it) that starts past a gap no more than twice its own length and
// ends before the search's reach, inside the board (`board_to_image`), holds the rest of the
// steel point: the tip moves to its end. Pieces past a gap mostly on `shadow` that follow the
// bed's grain as a shade does, or on a wire
// (the reference lighter on the axis than beside it), are no part of the dart; nor is any
// piece when the dart's change `dart` does not lie up the axis from the tip. With no piece past
// a gap, a fainter thin run in line, lighter than the reference all along (steel over a dark
// bed), a few millimetres long, carries the tip to its end; failing that, a shorter run straight
// down over a dark bed, lighter on the axis than beside it and longer than a tip's blur.
// `over_the_barrel`: the search starts from eyes up a barrel that left no change over a bed of
// its shade, along the barrel's axis: it reaches 60 mm down, crosses a gap of 8 to 40 mm, turns
// up to 6 degrees either way and runs no fainter search.
struct TipPastGap {
  cv::Point2d tip;
  json report;  // "applied", "reason", the gap's and the piece's lengths
};
TipPastGap mono_tip_past_gap_on_axis(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                     const cv::Mat& dart, const cv::Mat& shadow, const cv::Point2d& tip,
                                     const cv::Point2d& up, double px_per_mm, const Matrix3& board_to_image,
                                     bool over_the_barrel = false);

}  // namespace arwk
