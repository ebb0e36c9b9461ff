/*
 * Converts a point given as fractions of the picture into a crop and an offset that keep this
 * point under the loupe's crossing.
 */
#include "ui/calibration/loupe.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace arwk::ui {

int loupe_crop(float point_px, int image_size, int crop_size, int half) {
  const float a = std::round(point_px) - static_cast<float>(half);  // std::round: half away from zero
  const float b = static_cast<float>(static_cast<double>(image_size) - crop_size);
  const float c = std::isnan(a) ? b : std::min(a, b);
  const float d = std::isnan(c) ? 0.f : std::max(c, 0.f);
  // float(INT_MAX) rounds up to 2^31, which no int holds, so the cast must not see it.
  if (d >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(d);
}

LoupeView loupe_view(float fx, float fy, int image_width, int image_height, float centre_y) {
  LoupeView v;
  v.point_x = static_cast<float>(static_cast<double>(fx) * image_width);
  v.point_y = static_cast<float>(static_cast<double>(fy) * image_height);
  v.crop_x = loupe_crop(v.point_x, image_width, kLoupeCropWidth, kLoupeCropWidth / 2);
  v.crop_y = loupe_crop(v.point_y, image_height, kLoupeCropHeight, kLoupeCropHeight / 2);
  // Point 320 of 640 gives crop 278 and offset 0; point 0 gives crop 0 and offset 156.
  v.image_x = static_cast<float>(156.0 - (static_cast<double>(v.point_x) - v.crop_x) * kLoupeScale);
  v.image_y = static_cast<float>(static_cast<double>(centre_y) - (static_cast<double>(v.point_y) - v.crop_y) * kLoupeScale);
  return v;
}

}  // namespace arwk::ui
