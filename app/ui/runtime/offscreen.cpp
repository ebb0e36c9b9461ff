/*
 * Turns a window into output that can be inspected: pixels, a PNG file, or JSON. Both image paths
 * go through render_surface, which paints into a fresh cairo surface that its caller must destroy.
 * The JSON path walks the live tree instead: dump_children recurses through the components'
 * visitors, carrying the parent's origin down, and describe adds the values that belong to the
 * item's kind. flatten_dump works on a finished dump and needs no window.
 */
#include "ui/runtime/offscreen.h"

#include <cairo.h>

#include <cmath>

#include "ui/runtime/renderer.h"

namespace arwk::ui {

namespace {
cairo_surface_t* render_surface(OffscreenWindow& w, double scale) {
  // Written as a negated test so that NaN, like zero and negative scales, falls back to 1.
  if (!(scale > 0)) scale = 1;
  // Rounding up keeps a partly covered last pixel: 101 units at scale 1.5 give 151.5, so 152
  // pixels. The minimum of 1 keeps the surface non-empty for a window of zero size.
  const int pw = std::max(1, static_cast<int>(std::ceil(w.width() * scale)));
  const int ph = std::max(1, static_cast<int>(std::ceil(w.height() * scale)));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  w.render(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel memory is read directly, as render_rgba does.
  cairo_surface_flush(s);
  return s;
}
}  // namespace

// Cairo's ARGB32 stores colour premultiplied by alpha in native-endian 32-bit words. Each word is
// taken apart by shifts, so the byte order of the machine does not matter, and the colour is
// divided by alpha again.
std::vector<std::uint8_t> OffscreenWindow::render_rgba(double scale) {
  cairo_surface_t* s = render_surface(*this, scale);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows are found by the stride in bytes, since cairo may pad a row beyond w * 4. The output
    // has no such padding.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      // Adding a / 2 rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. Alpha
      // 0 yields 0 and avoids the division; the cap at 255 covers a channel larger than its alpha.
      auto un = [a](unsigned c) { return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = un((p >> 16) & 0xFF);
      o[1] = un((p >> 8) & 0xFF);
      o[2] = un(p & 0xFF);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

bool OffscreenWindow::save_png(const std::string& path, double scale) {
  cairo_surface_t* s = render_surface(*this, scale);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

namespace {

// Goes through double so that a float such as 0.1f prints as 0.1 and not with its binary tail,
// which keeps dumps easy to compare.
double round3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }

// The angle is cut to whole degrees, so 45.9 reads 45deg, and the stops are listed by colour
// without their positions.
std::string brush_text(const Brush& b) {
  if (!b.gradient) return b.colour.to_hex();
  std::string s = "linear-gradient(" + std::to_string(static_cast<int>(b.angle_deg)) + "deg";
  for (const GradientStop& st : b.stops) s += ", " + st.colour.to_hex();
  return s + ")";
}

void describe(nlohmann::json& o, ItemRef item) {
  switch (item.kind()) {
    case ItemKind::Rectangle: o["background"] = brush_text(item.as<RectangleItem>().background.get()); break;
    case ItemKind::FramedRectangle: {
      auto& f = item.as<FramedRectangleItem>();
      o["background"] = brush_text(f.background.get());
      o["border_colour"] = f.border_colour.get().to_hex();
      o["border_width"] = round3(f.border_width.get());
      o["border_radius"] = round3(f.border_radius.get());
      break;
    }
    case ItemKind::Text: {
      auto& t = item.as<TextItem>();
      o["text"] = t.text.get();
      o["colour"] = t.colour.get().to_hex();
      o["font_family"] = t.font_family.get();
      o["font_size"] = round3(t.font_size.get());
      o["font_weight"] = t.font_weight.get();
      break;
    }
    case ItemKind::TextInput: {
      auto& t = item.as<TextInputItem>();
      // A password field reports an empty string here, so its characters do not enter the dump
      // through this key.
      o["text"] = t.password.get() ? std::string() : t.text.get();
      o["colour"] = t.colour.get().to_hex();
      break;
    }
    case ItemKind::Image:
    case ItemKind::ClippedImage: {
      const Image img = item.kind() == ItemKind::Image ? item.as<ImageItem>().source.get()
                                                       : item.as<ClippedImageItem>().source.get();
      const Colour tint = item.kind() == ItemKind::Image ? item.as<ImageItem>().colorize.get()
                                                         : item.as<ClippedImageItem>().colorize.get();
      // An empty image becomes null, a loaded one a [width, height] pair; the tint is listed only
      // when its alpha is not zero.
      o["image"] = img.empty() ? nlohmann::json(nullptr) : nlohmann::json::array({img.width(), img.height()});
      if (tint.a) o["colorize"] = tint.to_hex();
      break;
    }
    case ItemKind::Opacity: o["opacity"] = round3(item.as<OpacityItem>().opacity.get()); break;
    case ItemKind::DropShadow: {
      auto& s = item.as<DropShadowItem>();
      o["colour"] = s.colour.get().to_hex();
      o["blur"] = round3(s.blur.get());
      break;
    }
    case ItemKind::Window: o["background"] = brush_text(item.as<WindowItem>().background.get()); break;
    case ItemKind::PointerArea: o["enabled"] = item.as<PointerArea>().enabled.get(); break;
    default: break;
  }
}

// Item geometry is relative to the parent, so (ox, oy) carries the parent's window position: a
// child at (5, 5) under a parent at (10, 20) is reported at (15, 25). A start of -1 begins at the
// component's own root.
void dump_children(const ComponentRc& c, std::int64_t start, float ox, float oy, nlohmann::json& out) {
  ItemVisitor v = [&](const ComponentRc& comp, std::uint32_t node, ItemRef item) -> std::uint64_t {
    const ItemRect g = comp.ops().item_geometry(*comp, node);
    const ItemRect r{ox + g.x, oy + g.y, g.width, g.height};
    nlohmann::json o;
    o["component"] = comp->type_name();
    o["node"] = node;
    o["kind"] = item_kind_name(item.kind());
    o["rect"] = {round3(r.x), round3(r.y), round3(r.width), round3(r.height)};
    describe(o, item);
    const AccessibleRole role = comp.ops().accessible_role(*comp, node);
    if (role != AccessibleRole::None) {
      o["role"] = accessible_role_name(role);
      std::string label;
      if (comp.ops().accessible_text(*comp, node, AccessibleKind::Label, label)) o["label"] = label;
    }
    nlohmann::json kids = nlohmann::json::array();
    // Recurses with comp, not c: the visitor may hand over another component, and node is an index
    // into that one.
    dump_children(comp, node, r.x, r.y, kids);
    if (!kids.empty()) o["children"] = std::move(kids);
    out.push_back(std::move(o));
    return kVisitContinue;
  };
  c.ops().visit_children(*c, start, TraversalOrder::FrontToBack, v);
}

// Emits the item itself before its children and popups, which gives the pre-order. The copy loses
// both nested lists, so no entry repeats its descendants.
void flatten_into(const nlohmann::json& item, std::vector<nlohmann::json>& out) {
  nlohmann::json copy = item;
  copy.erase("children");
  copy.erase("popups");
  out.push_back(std::move(copy));
  if (item.contains("children"))
    for (const auto& k : item["children"]) flatten_into(k, out);
  if (item.contains("popups"))
    for (const auto& k : item["popups"]) flatten_into(k, out);
}

}  // namespace

nlohmann::json OffscreenWindow::dump_tree() {
  // Must precede the walk, so that the tree is read in the state update() leaves behind.
  update();
  nlohmann::json items = nlohmann::json::array();
  if (ComponentRc r = root()) dump_children(r, -1, 0, 0, items);
  nlohmann::json out = items.empty() ? nlohmann::json(nullptr) : items.front();
  // Popups hang on the root item's object, so without a root item the result stays null and they
  // are not listed.
  if (!popups_.empty() && !out.is_null()) {
    nlohmann::json ps = nlohmann::json::array();
    for (const Popup& p : popups_) {
      // Starting from the popup's origin puts its rects in window coordinates too.
      const PopupPoint o = popup_origin(p.id);
      nlohmann::json kids = nlohmann::json::array();
      dump_children(p.component, -1, o.x, o.y, kids);
      if (!kids.empty()) ps.push_back(kids.front());
    }
    out["popups"] = std::move(ps);
  }
  return out;
}

std::vector<nlohmann::json> flatten_dump(const nlohmann::json& dump) {
  std::vector<nlohmann::json> out;
  if (!dump.is_null()) flatten_into(dump, out);
  return out;
}

}  // namespace arwk::ui
