#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "engine/state.h"

namespace arwk {

struct ShadowBarrel {
  cv::Point2d tip;
  json report;
};

// A dark barrel over a dark bed darkens it as a shadow does, and leaves the dart's change a
// blob about the flight. A thin piece of `shadow` that starts at the point `at` (image pixels)
// and runs on along the normal's image direction, away from the flight (`image_normal`, all
// zero: unknown), is that barrel: its far end there is the tip. The dart's `change` at the
// point must reach back as a flight's does, yet no farther than the piece reaches on (a
// dart's whole change behind its tip, with the shadow cast on from it). report["applied"]
// tells whether `tip` moved.
ShadowBarrel mono_tip_on_barrel_in_shadow(const cv::Mat& change, const cv::Mat& shadow, const cv::Point2d& at,
                                          const Matrix3& board_to_image, const Vector3& image_normal);

}  // namespace arwk
