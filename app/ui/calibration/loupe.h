#pragma once
// Where the 4x loupe looks: the selected point in image pixels, the 84 x 50 crop around it
// (kept on the image) and where the scaled crop stands in the loupe so that the point lies
// under the crossing of the hairs.
namespace arwk::ui {

inline constexpr int kLoupeCropWidth = 84;
inline constexpr int kLoupeCropHeight = 50;
inline constexpr double kLoupeScale = 26.0 / 7.0;  // 312 / 84
inline constexpr float kLoupeWidthPx = 312;
inline constexpr float kLoupeImageHeightPx = 185.71428f;  // 50 x 312 / 84

struct LoupeView {
  float point_x = 0, point_y = 0;  // image pixels
  int crop_x = 0, crop_y = 0;
  float image_x = 0, image_y = 0;  // the scaled crop's place in the loupe
};

// Round half away from zero, then clamp the crop into the image (upper limit first, so an
// image smaller than the crop gives 0). The crossing lies at (156, centre_y).
int loupe_crop(float point_px, int image_size, int crop_size, int half);
LoupeView loupe_view(float fx, float fy, int image_width, int image_height, float centre_y = 100);

}  // namespace arwk::ui
