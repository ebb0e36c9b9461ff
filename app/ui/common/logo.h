#pragma once
// The product logo: a 256 x 256 RGBA PNG built into the program (window icon, title-bar
// logo, sign-in page).
#include <cstddef>
#include <cstdint>

#include "ui/runtime/image.h"

namespace arwk::ui {

namespace assets {
extern const std::uint8_t logo_png[];
extern const std::size_t logo_png_size;
}  // namespace assets

// Decoded once.
const Image& product_logo();

}  // namespace arwk::ui
