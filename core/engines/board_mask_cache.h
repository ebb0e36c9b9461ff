#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// 8-bit mask of an image of `size`: 255 inside the board circle of radius_mm as the
// homography maps it (a 180-point polygon), 0 elsewhere. The caller gets its own copy.
// The last 12 masks of the calling thread are kept and served again for an exactly equal
// size, homography and radius. Throws "Projection at infinity" (cache unchanged) when a
// circle point maps to infinity.
cv::Mat project_board_mask(cv::Size size, const Matrix3& board_to_image, double radius_mm);

// Masks the calling thread has computed so far (cache misses).
uint64_t board_masks_built_in_thread();

}  // namespace arwk
