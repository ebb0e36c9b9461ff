#pragma once

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/state.h"

namespace arwk {

// The arm option "lens", as the calibrate reply gives it: {"k1": k1 of a lens about the image
// centre, "board_to_image": the homography of the ideal image on the wires' plane}. Sets the
// state's lens term (k1, and that homography moved to the face by wire_height_mm); absent, or
// k1 0, sets none. Throws "INVALID_LENS_TERM" for a k1 that is not a finite number within ±0.5
// or a missing homography.
void read_mono_lens(const nlohmann::json& request, cv::Size image_size, double wire_height_mm, double& k1,
                    Matrix3& board_to_image);

// A board point found through the camera's homography, moved to where the lens term puts it:
// its pixel undistorted, then through the inverse of the ideal image's homography. The same
// point without a lens term.
Point2d mono_lens_board_point(const OneCameraState& state, const Point2d& board);

}  // namespace arwk
