/*
 * Loads pixels or SVG drawings into a shared data block and draws them with cairo. Pixel sources
 * all end in from_surface(), which turns a failed load into an empty image, while SVG keeps its
 * librsvg handle and is rendered anew on each draw. An empty image has size 0 and draws nothing.
 */
#include "ui/runtime/image.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace arwk::ui {

// Owns its cairo surface or SVG handle; the loaders set one of the two, and draw() picks its path
// by whether svg is set.
struct ImageData {
  int width = 0, height = 0;
  cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
  RsvgHandle* svg = nullptr;
  ~ImageData() {
    if (surface) cairo_surface_destroy(surface);
    if (svg) g_object_unref(svg);
  }
};

namespace {
struct PngReader {
  const std::uint8_t* data;
  std::size_t size, pos = 0;
};
// Cairo expects the full length or an error, so a request past the end fails instead of giving a
// short read.
cairo_status_t read_png(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->pos + length > r->size) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// Takes ownership of the surface, also on failure. Cairo reports errors through the status of a
// surface object and not by a null pointer, so that object is released too.
std::shared_ptr<ImageData> from_surface(cairo_surface_t* s) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto d = std::make_shared<ImageData>();
  d->surface = s;
  d->width = cairo_image_surface_get_width(s);
  d->height = cairo_image_surface_get_height(s);
  return d;
}
}  // namespace

Image Image::from_rgba(int width, int height, const std::uint8_t* rgba) {
  Image img;
  if (width <= 0 || height <= 0 || !rgba) return img;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, since cairo may pad them beyond width * 4 bytes.
    auto* row = reinterpret_cast<std::uint32_t*>(dst + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgba + (static_cast<std::size_t>(y) * width + x) * 4;
      const unsigned a = p[3];
      // Cairo wants premultiplied colour. Adding 127 rounds to nearest: 200 at alpha 130 gives
      // 26127 / 255 = 102, where plain division would give 101.
      auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
      // ARGB32 is a 32-bit word in native byte order, so shifts give the right layout on any
      // machine.
      row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  img.data_ = from_surface(s);
  return img;
}

Image Image::from_png_file(const std::string& path) {
  Image img;
  img.data_ = from_surface(cairo_image_surface_create_from_png(path.c_str()));
  return img;
}

Image Image::from_png_data(const std::uint8_t* data, std::size_t size) {
  // The reader can live on the stack because cairo decodes the whole stream before the call
  // returns.
  PngReader reader{data, size};
  Image img;
  img.data_ = from_surface(cairo_image_surface_create_from_png_stream(read_png, &reader));
  return img;
}

Image Image::from_svg_data(std::string_view svg) {
  Image img;
  GError* error = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!h) {
    if (error) g_error_free(error);
    return img;
  }
  auto d = std::make_shared<ImageData>();
  d->svg = h;
  gdouble w = 0, hh = 0;
  // Without a size in pixels, for example with a width in percent, the drawing is measured on a
  // 100 x 100 viewport and its logical rectangle gives the size.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh)) {
    RsvgRectangle viewport{0, 0, 100, 100}, ink, logical;
    rsvg_handle_get_geometry_for_layer(h, nullptr, &viewport, &ink, &logical, nullptr);
    w = logical.width;
    hh = logical.height;
  }
  d->width = static_cast<int>(std::lround(w));
  d->height = static_cast<int>(std::lround(hh));
  img.data_ = d;
  return img;
}

Image Image::from_file(const std::string& path) {
  // The comparison is case-sensitive, and any other ending is read as PNG.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from_svg_data(text);
  }
  return from_png_file(path);
}

int Image::width() const { return data_ ? data_->width : 0; }
int Image::height() const { return data_ ? data_->height : 0; }
bool Image::is_svg() const { return data_ && data_->svg; }

void Image::draw(cairo_t* cr, double x, double y, double w, double h, bool smooth, const std::uint8_t* tint,
                 double sx, double sy, double sw, double sh) const {
  if (!data_ || w <= 0 || h <= 0) return;
  const bool tinted = tint && tint[3] > 0;
  // Every way out below must restore the context, or the clip and transform would leak into later
  // drawing.
  cairo_save(cr);
  if (data_->svg) {
    // Vector: render at the target size (the whole drawing; a source part is not used).
    const int pw = std::max(1, static_cast<int>(std::ceil(w)));
    const int ph = std::max(1, static_cast<int>(std::ceil(h)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* c2 = cairo_create(s);
    RsvgRectangle viewport{0, 0, w, h};
    rsvg_handle_render_document(data_->svg, c2, &viewport, nullptr);
    cairo_destroy(c2);
    if (tinted) {
      cairo_set_source_rgba(cr, tint[0] / 255.0, tint[1] / 255.0, tint[2] / 255.0, tint[3] / 255.0);
      // The mask uses only the alpha of the drawing, so its own colours are replaced by the tint.
      cairo_mask_surface(cr, s, x, y);
    } else {
      cairo_set_source_surface(cr, s, x, y);
      cairo_paint(cr);
    }
    cairo_surface_destroy(s);
    cairo_restore(cr);
    return;
  }
  if (sw <= 0 || sh <= 0) {
    sx = 0;
    sy = 0;
    sw = data_->width;
    sh = data_->height;
  } else {
    // Only the part of the source rectangle that lies on the image is drawn, at its place
    // in the target; the rest of the target stays as it is.
    const double x0 = std::max(sx, 0.0), y0 = std::max(sy, 0.0);
    const double x1 = std::min(sx + sw, static_cast<double>(data_->width));
    const double y1 = std::min(sy + sh, static_cast<double>(data_->height));
    // The negated form also rejects NaN coordinates.
    if (!(x1 > x0) || !(y1 > y0)) {
      cairo_restore(cr);
      return;
    }
    // The scale must come from the full source rectangle, before sw and sh are cut down below.
    const double kx = w / sw, ky = h / sh;
    x += (x0 - sx) * kx;
    y += (y0 - sy) * ky;
    w = (x1 - x0) * kx;
    h = (y1 - y0) * ky;
    sx = x0;
    sy = y0;
    sw = x1 - x0;
    sh = y1 - y0;
  }
  cairo_rectangle(cr, x, y, w, h);
  // The paint or mask below fills the whole clip, and the padded pattern has no end of its own, so
  // this clip is what bounds the drawing.
  cairo_clip(cr);
  // Together the three steps map the source point (sx, sy) to (x, y) and stretch sw x sh to w x h;
  // their order matters.
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / sw, h / sh);
  cairo_translate(cr, -sx, -sy);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(data_->surface);
  cairo_pattern_set_filter(p, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Smoothing at the border repeats the edge pixels instead of blending with transparency, which
  // would leave a faint rim.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  if (tinted) {
    cairo_set_source_rgba(cr, tint[0] / 255.0, tint[1] / 255.0, tint[2] / 255.0, tint[3] / 255.0);
    cairo_mask(cr, p);
  } else {
    cairo_set_source(cr, p);
    cairo_paint(cr);
  }
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

}  // namespace arwk::ui
