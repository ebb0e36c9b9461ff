#pragma once
// Images shown by image items: pixels (from PNG files or RGBA buffers) or SVG drawings,
// held by a shared handle; two images are equal when they hold the same data.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace arwk::ui {

struct ImageData;

class Image {
 public:
  Image() = default;
  // 8-bit RGBA pixels, rows contiguous, straight (not premultiplied) alpha.
  static Image from_rgba(int width, int height, const std::uint8_t* rgba);
  static Image from_png_file(const std::string& path);
  static Image from_png_data(const std::uint8_t* data, std::size_t size);
  static Image from_svg_data(std::string_view svg);
  static Image from_file(const std::string& path);  // by extension: .svg or PNG

  bool empty() const { return !data_; }
  // Natural size in pixels (an SVG's intrinsic size, or its view box).
  int width() const;
  int height() const;
  bool is_svg() const;
  bool operator==(const Image& o) const { return data_ == o.data_; }

  // Draws the image into the rectangle (x, y, w, h) of `cr`, taking the part (sx, sy,
  // sw, sh) of the source (sw <= 0: all of it); a tint with alpha above 0 paints the
  // tint colour through the image's alpha.
  void draw(cairo_t* cr, double x, double y, double w, double h, bool smooth, const std::uint8_t* tint_rgba,
            double sx = 0, double sy = 0, double sw = 0, double sh = 0) const;

 private:
  std::shared_ptr<const ImageData> data_;
};

}  // namespace arwk::ui
