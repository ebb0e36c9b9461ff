#pragma once

#include "engine/state.h"

namespace arwk {

// The least number of changed pixels of a dart-sized change in the camera's view:
// max(80, trunc(h × 80 / 720)) for the image height h of its 170-mm board circle.
// Throws "INVALID_DETECTION_SCALE" when h is not finite or not positive.
int min_change_pixels(const Camera& camera);

// The same for a given board image height.
int min_change_pixels_for_height(double board_height_px);

}  // namespace arwk
