#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

// The 8-connected piece of `change` (CV_8UC1) holding its pixel nearest `at` within `reach_px`:
// `mask` is one pixel larger each side than `change` (a flood fill's mask), `box` the piece's
// bounds in `change`; `found` false when no changed pixel lies that near.
struct PieceAt {
  cv::Mat mask;
  cv::Rect box;
  bool found = false;
};
PieceAt mono_piece_at(const cv::Mat& change, const cv::Point2d& at, double reach_px);

struct BlobEnd {
  cv::Point2d tip;
  json report;
};

// A change about the point `at` (image pixels) no longer than wide may hold the whole dart seen
// nearly end on, its flight over the tip, and the point at the flight's middle. The tip is the
// end of the piece of `change` at the point that lies farthest along the board normal's image
// direction (`image_normal`, all zero: unknown), the way from a flight to its tip, when that end
// lies at least 12 px ahead of the point and no farther across than half that; with
// `thin_end_aside` an end farther across is taken too when the change near it is a thin run
// through it (the barrel and point of a dart whose eyes sit on a wing).
// report["applied"] tells whether `tip` moved.
BlobEnd mono_tip_at_the_blobs_end_along_the_normal(const cv::Mat& change, const cv::Point2d& at,
                                                   const Vector3& image_normal, bool thin_end_aside = false);

// A compact change whose eyes sit at its end along the board normal's image may be a dart seen
// nearly end on, the normal's image pointing at a wing: the tip is the end of the piece of
// `change` at the point `at`, at least 30 px from it, where the change within 10 px is a run
// as thin as a steel point (at most 1.5 px across, sd) while the change about the point is
// broader (2 px or more); of several such ends the thinnest. report["applied"] tells whether
// `tip` moved.
BlobEnd mono_tip_at_the_compact_changes_thin_end(const cv::Mat& change, const cv::Point2d& at);

}  // namespace arwk
