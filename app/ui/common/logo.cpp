/*
 * Decodes the embedded PNG on first use and shares that image afterwards.
 */
#include "ui/common/logo.h"

namespace arwk::ui {

const Image& product_logo() {
  static const Image logo = Image::from_png_data(assets::logo_png, assets::logo_png_size);
  return logo;
}

}  // namespace arwk::ui
