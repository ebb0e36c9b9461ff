#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

struct FrontWalk {
  cv::Point2d tip;
  json report;
};

// Eyes that met at the front of the flight's compact change, where the shaft, barrel and point
// beyond left no change of their own (over a bed of their colour, or over an earlier dart's
// pixels): the piece of `change` (CV_8UC1) at the point `at` (image pixels) reaches back from
// it, against the board normal's image direction (`image_normal`, all zero: unknown), at least
// 20 px and at most 80 px (a flight alone, not the whole dart), and no more than 12 px on. The
// colour walk then follows that direction, the way from a flight to its tip, from the point,
// turned by up to 30 degrees either way (a point on a wing's edge lies off the dart's axis), and
// goes on from where the farthest walk ended along the way it took, turned by up to 15 degrees;
// a walk of 12 px or more gives the tip, unless it runs on `doubtful` pixels from its start for
// more than 6 % of the board's image height. report["applied"] tells whether `tip` moved.
FrontWalk mono_tip_walked_on_from_the_flights_front(const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                                    double gain, const cv::Mat& doubtful, const cv::Mat& change,
                                                    const cv::Point2d& at, const Matrix3& board_to_image,
                                                    const Vector3& image_normal);

}  // namespace arwk
