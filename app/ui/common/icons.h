#pragma once
// The program's line-art pictures: square 24 x 24 SVG drawings, outlines only (stroke
// #ffffff, width 2, round caps and joins), drawn tinted at the size each place gives.
#include <string_view>

#include "ui/runtime/image.h"

namespace arwk::ui {

enum class IconPicture {
  Play,        // a play triangle pointing right
  Target,      // three concentric circles
  Viewfinder,  // four rounded corner brackets around a small circle
  Camera,      // a camera body with a raised top and a lens
  Sliders,     // three slider lines with knobs
  Help,        // a circle with a question mark
  Stop,        // a 12 x 12 square with rounded corners
  SearchFrame,  // four corner brackets of the square 4..20 around a ring (one path, one circle)
  CameraBody,   // a camera body with a hump on top and a lens ring (one path, one circle)
};

std::string_view icon_svg(IconPicture picture);
// The picture as an image, made once per picture.
const Image& icon_image(IconPicture picture);

}  // namespace arwk::ui
