/*
 * Paints a component's item tree onto a cairo context. render_tree starts a Renderer at the root;
 * draw paints one item and then recurses through children, so a parent lies beneath its children
 * and later siblings cover earlier ones. Kinds that affect their whole subtree, such as clips and
 * opacity, run that recursion themselves inside a saved state or group and return early. The
 * remaining helpers build the paths, brushes, shadows and image placement that draw needs.
 */
#include "ui/runtime/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/runtime/text.h"
#include "ui/runtime/text_edit.h"

namespace arwk::ui {

// Only builds the path; the caller fills, strokes or clips it. The radius is limited to half the
// shorter side, so a 100 x 20 box with radius 30 gets 10 and becomes a pill.
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(w, h) * 0.5);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path, cairo would draw a line from the current point to the first arc. The
  // four arcs run clockwise from the top right, and cairo joins them with the straight edges.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

void set_colour(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// A solid colour, or a linear gradient over (x, y, w, h) at a CSS angle.
void set_brush(cairo_t* cr, const Brush& b, double x, double y, double w, double h) {
  if (!b.gradient) {
    set_colour(cr, b.colour);
    return;
  }
  const double a = b.angle_deg * M_PI / 180.0;
  // In CSS 0deg points up and 90deg to the right, while cairo's y grows downwards, hence the sine
  // and the negated cosine.
  const double dx = std::sin(a), dy = -std::cos(a);
  // This length makes the end colours land exactly on the box's corners. For a 200 x 100 box it is
  // 200 at 90deg, running from left to right, and 100 at 0deg, running from bottom to top.
  const double len = std::abs(w * dx) + std::abs(h * dy);
  const double cx = x + w / 2, cy = y + h / 2;
  cairo_pattern_t* p =
      cairo_pattern_create_linear(cx - dx * len / 2, cy - dy * len / 2, cx + dx * len / 2, cy + dy * len / 2);
  for (const GradientStop& s : b.stops) {
    cairo_pattern_add_color_stop_rgba(p, s.position, s.colour.r / 255.0, s.colour.g / 255.0, s.colour.b / 255.0,
                                      s.colour.a / 255.0);
  }
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so ours can be dropped before the fill.
  cairo_pattern_destroy(p);
}

// Three box blurs of an 8-bit alpha plane approximate a gaussian.
void box_blur(std::vector<float>& plane, int w, int h, int radius) {
  if (radius <= 0) return;
  std::vector<float> tmp(plane.size());
  // Each output is the mean of 2 * radius + 1 samples; positions beyond an edge repeat the edge
  // value.
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      float sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += plane[y * w + std::clamp(k, 0, w - 1)];
      for (int x = 0; x < w; ++x) {
        tmp[y * w + x] = sum * norm;
        // Slides the window by one instead of summing again, so the cost does not grow with the
        // radius. With radius 2 at x = 5 the sum covers 3 to 7; adding 8 and dropping 3 makes it 4
        // to 8 for the next x.
        sum += plane[y * w + std::min(x + radius + 1, w - 1)] - plane[y * w + std::max(x - radius, 0)];
      }
    }
    // The vertical half reads tmp and writes back to plane, so each pass ends with its result in
    // plane, ready for the next pass or the caller.
    for (int x = 0; x < w; ++x) {
      float sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += tmp[std::clamp(k, 0, h - 1) * w + x];
      for (int y = 0; y < h; ++y) {
        plane[y * w + x] = sum * norm;
        sum += tmp[std::min(y + radius + 1, h - 1) * w + x] - tmp[std::max(y - radius, 0) * w + x];
      }
    }
  }
}

}  // namespace

// Without blur the shape is filled directly. Otherwise it is drawn into an alpha mask, blurred
// there, and the colour is painted through the mask.
void draw_shadow(cairo_t* cr, double x, double y, double w, double h, double radius, double blur,
                 const Colour& colour) {
  if (colour.a == 0 || w <= 0 || h <= 0) return;
  if (blur <= 0) {
    set_colour(cr, colour);
    rounded_rect_path(cr, x, y, w, h, radius);
    cairo_fill(cr);
    return;
  }
  // Leaves a margin for the blur to spread into. A blur of 10 gives a pad of 16, while its box
  // radius is 4, so three passes reach 12 pixels out.
  const int pad = static_cast<int>(std::ceil(blur * 1.5)) + 1;
  const int sw = static_cast<int>(std::ceil(w)) + 2 * pad, sh = static_cast<int>(std::ceil(h)) + 2 * pad;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
  cairo_t* mc = cairo_create(mask);
  rounded_rect_path(mc, pad, pad, w, h, radius);
  cairo_set_source_rgba(mc, 0, 0, 0, 1);
  cairo_fill(mc);
  cairo_destroy(mc);
  // Pending drawing has to reach the memory before it is read, and cairo has to be told of the
  // direct writes afterwards, which cairo_surface_mark_dirty does below.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  std::vector<float> plane(static_cast<std::size_t>(sw) * sh);
  for (int yy = 0; yy < sh; ++yy)
    for (int xx = 0; xx < sw; ++xx) plane[yy * sw + xx] = data[yy * stride + xx];
  // The blur radius is about two standard deviations; three boxes of width ~sigma*1.73 each.
  const int box = std::max(1, static_cast<int>(std::lround(blur * 0.5 * 0.866)));
  box_blur(plane, sw, sh, box);
  for (int yy = 0; yy < sh; ++yy)
    for (int xx = 0; xx < sw; ++xx)
      data[yy * stride + xx] = static_cast<unsigned char>(std::clamp(plane[yy * sw + xx], 0.f, 255.f));
  cairo_surface_mark_dirty(mask);
  cairo_save(cr);
  set_colour(cr, colour);
  // Shifting by the pad puts the shape inside the mask back at (x, y), with the blurred margin
  // around it.
  cairo_mask_surface(cr, mask, x - pad, y - pad);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

namespace {

void draw_image_item(cairo_t* cr, const Image& img, ImageFit fit, bool smooth, const Colour& tint,
                     const ItemRect& r, double sx, double sy, double sw, double sh) {
  if (img.empty() || r.width <= 0 || r.height <= 0) return;
  // A positive source clip size takes the place of the image's own size, so the aspect ratio is
  // that of the part shown.
  const double iw = sw > 0 ? sw : img.width(), ih = sh > 0 ? sh : img.height();
  double x = r.x, y = r.y, w = r.width, h = r.height;
  cairo_save(cr);
  if (fit != ImageFit::Fill && iw > 0 && ih > 0) {
    // Contain takes the smaller ratio, the other non-Fill mode the larger. A 200 x 100 image in a
    // 100 x 100 box is drawn at 100 x 50 with Contain, 25 down from the top; with the larger ratio
    // it stays 200 x 100 and starts 50 left of the box.
    const double scale = fit == ImageFit::Contain ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
    const double dw = iw * scale, dh = ih * scale;
    // The larger ratio overflows the box, so drawing is clipped to the item's rectangle before the
    // position is moved.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    x += (w - dw) / 2;
    y += (h - dh) / 2;
    w = dw;
    h = dh;
  }
  const std::uint8_t t[4] = {tint.r, tint.g, tint.b, tint.a};
  img.draw(cr, x, y, w, h, smooth, t, sx, sy, sw, sh);
  cairo_restore(cr);
}

struct Renderer {
  cairo_t* cr;

  // Adds the parent's origin to each child's relative geometry and draws the child at once, so the
  // visiting order is the painting order.
  void children(const ComponentRc& c, std::int64_t start, float ox, float oy) {
    ItemVisitor v = [&](const ComponentRc& comp, std::uint32_t node, ItemRef item) -> std::uint64_t {
      ItemRect g = comp.ops().item_geometry(*comp, node);
      ItemRect r{ox + g.x, oy + g.y, g.width, g.height};
      draw(comp, node, item, r);
      return kVisitContinue;
    };
    c.ops().visit_children(*c, start, TraversalOrder::FrontToBack, v);
  }

  // A case that breaks goes on to draw the children at the end; a case that returns has already
  // drawn them or hides them.
  void draw(const ComponentRc& comp, std::uint32_t node, ItemRef item, const ItemRect& r) {
    switch (item.kind()) {
      case ItemKind::Opacity: {
        const float opacity = item.as<OpacityItem>().opacity.get();
        if (opacity <= 0) return;
        if (opacity >= 1) break;
        // The subtree is painted into a group and blended once, so overlapping children do not
        // show through each other. Zero opacity skips the subtree, and full opacity needs no
        // group.
        cairo_push_group(cr);
        children(comp, node, r.x, r.y);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
        return;
      }
      case ItemKind::Clip: {
        auto& clip = item.as<ClipItem>();
        // With clipping switched off the item paints nothing itself and its children are drawn
        // unclipped.
        if (!clip.clip.get()) break;
        cairo_save(cr);
        rounded_rect_path(cr, r.x, r.y, r.width, r.height, clip.border_radius.get());
        cairo_clip(cr);
        children(comp, node, r.x, r.y);
        cairo_restore(cr);
        return;
      }
      case ItemKind::Scroll: {
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        children(comp, node, r.x, r.y);
        cairo_restore(cr);
        return;
      }
      case ItemKind::Window: {
        const Brush b = item.as<WindowItem>().background.get();
        set_brush(cr, b, r.x, r.y, r.width, r.height);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
        break;
      }
      case ItemKind::Rectangle: {
        const Brush b = item.as<RectangleItem>().background.get();
        if (!b.transparent()) {
          set_brush(cr, b, r.x, r.y, r.width, r.height);
          cairo_rectangle(cr, r.x, r.y, r.width, r.height);
          cairo_fill(cr);
        }
        break;
      }
      case ItemKind::FramedRectangle: {
        auto& f = item.as<FramedRectangleItem>();
        const Brush b = f.background.get();
        const double radius = f.border_radius.get();
        if (!b.transparent()) {
          set_brush(cr, b, r.x, r.y, r.width, r.height);
          rounded_rect_path(cr, r.x, r.y, r.width, r.height, radius);
          cairo_fill(cr);
        }
        // The border is at most half the shorter side. Since a stroke is centred on its path, the
        // path is inset by half the width: a 4 wide border on a 100 wide box runs from 2 to 98 and
        // covers 0 to 100. The radius shrinks by the same half, so the outer edge keeps the item's
        // radius.
        const double bw = std::min<double>(f.border_width.get(), std::min(r.width, r.height) / 2);
        const Colour bc = f.border_colour.get();
        if (bw > 0 && bc.a > 0) {
          set_colour(cr, bc);
          cairo_set_line_width(cr, bw);
          rounded_rect_path(cr, r.x + bw / 2, r.y + bw / 2, r.width - bw, r.height - bw,
                            std::max(0.0, radius - bw / 2));
          cairo_stroke(cr);
        }
        break;
      }
      case ItemKind::Text: {
        auto& t = item.as<TextItem>();
        TextDraw d{t.style(),
                   t.text.get(),
                   t.colour.get(),
                   t.horizontal_alignment.get(),
                   t.vertical_alignment.get(),
                   t.wrap.get(),
                   t.overflow.get()};
        if (!d.text.empty()) draw_text(cr, d, r.x, r.y, r.width, r.height);
        break;
      }
      case ItemKind::TextInput: {
        auto& t = item.as<TextInputItem>();
        const std::string text = display_text(t);
        const std::string raw = t.text.get();
        const int len = static_cast<int>(raw.size());
        // The limit is the byte length of the stored text, not of the displayed one. A caret still
        // at 10 after the text shrank to 4 bytes is drawn at 4.
        const int cursor = std::clamp(t.cursor_position.get(), 0, len);
        const int anchor = std::clamp(t.anchor_position.get(), 0, len);
        const bool focused = t.has_focus.get() && t.enabled.get();
        const double sx = t.scroll_x.get();
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        // Painted before the text so that the glyphs stay on top. The caret may lie on either side
        // of the anchor, hence the min and max.
        if (cursor != anchor && focused) {
          const double a = x_of_offset(t, std::min(cursor, anchor)), b = x_of_offset(t, std::max(cursor, anchor));
          const Colour sel = t.selection_background.get();
          cairo_set_source_rgba(cr, sel.r / 255.0, sel.g / 255.0, sel.b / 255.0, sel.a / 255.0);
          cairo_rectangle(cr, r.x - sx + a, r.y + 2, b - a, r.height - 4);
          cairo_fill(cr);
        }
        TextDraw d{{t.font_family.get(), t.font_size.get(), t.font_weight.get(), 0}, text, t.colour.get(),
                   TextHAlign::Left, TextVAlign::Center, TextWrap::NoWrap, TextOverflow::Clip};
        // The text box starts sx to the left of the field, so it is widened by sx to still reach
        // the right edge; the clip set above cuts off what lies outside.
        if (!d.text.empty()) draw_text(cr, d, r.x - sx, r.y, r.width + sx + 4096, r.height);
        if (focused && !t.read_only.get()) {
          // Rounded to a whole unit, so the caret does not drift between fractional positions. It
          // is 1.3 times the font size high and centred: font size 20 in a 40 high field gives 26,
          // starting 7 below the top.
          const double cx = std::round(r.x - sx + x_of_offset(t, cursor));
          const double ch = t.font_size.get() * 1.3;
          const Colour c = t.colour.get();
          cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
          cairo_rectangle(cr, cx, r.y + (r.height - ch) / 2, 1.5, ch);
          cairo_fill(cr);
        }
        cairo_restore(cr);
        break;
      }
      case ItemKind::Image: {
        auto& im = item.as<ImageItem>();
        draw_image_item(cr, im.source.get(), im.fit.get(), im.smooth.get(), im.colorize.get(), r, 0, 0, 0, 0);
        break;
      }
      case ItemKind::ClippedImage: {
        auto& im = item.as<ClippedImageItem>();
        draw_image_item(cr, im.source.get(), im.fit.get(), im.smooth.get(), im.colorize.get(), r,
                        im.source_clip_x.get(), im.source_clip_y.get(), im.source_clip_width.get(),
                        im.source_clip_height.get());
        break;
      }
      case ItemKind::DropShadow: {
        auto& s = item.as<DropShadowItem>();
        draw_shadow(cr, r.x + s.offset_x.get(), r.y + s.offset_y.get(), r.width, r.height, s.border_radius.get(),
                    s.blur.get(), s.colour.get());
        break;
      }
      // Other kinds paint nothing of their own, but their children are still drawn below.
      default: break;
    }
    children(comp, node, r.x, r.y);
  }
};

}  // namespace

// Coordinates start at (0, 0) in the context's current transform, so any device scale must be set
// on cr beforehand.
void render_tree(cairo_t* cr, const ComponentRc& root) {
  Renderer r{cr};
  r.children(root, -1, 0, 0);
}

}  // namespace arwk::ui
