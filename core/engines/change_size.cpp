#include "engines/change_size.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "observation/view_geometry.h"

namespace arwk {

namespace {
// A dart-sized change needs this many pixels on a board circle 720 px high, and never fewer.
constexpr int kMinChangePixels = 80;
constexpr double kMinChangeBoardHeightPx = 720.0;
}  // namespace

int min_change_pixels_for_height(double h) {
  if (!std::isfinite(h) || h <= 0.0) throw std::runtime_error("INVALID_DETECTION_SCALE");
  const double scaled = std::trunc(h * kMinChangePixels / kMinChangeBoardHeightPx);
  return std::max(kMinChangePixels, static_cast<int>(std::min(scaled, 1e9)));
}

int min_change_pixels(const Camera& camera) {
  return min_change_pixels_for_height(board_image_height_px(camera.board_to_image));
}

}  // namespace arwk
