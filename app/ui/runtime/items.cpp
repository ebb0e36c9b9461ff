#include "ui/runtime/items.h"

#include <cmath>
#include <cstdio>

namespace arwk::ui {

Colour Colour::hex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return {};
  std::uint8_t v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = nibble(text[i + 1]), lo = nibble(text[i + 2]);
    if (hi < 0 || lo < 0) return {};
    v[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return {v[0], v[1], v[2], v[3]};
}

std::string Colour::to_hex() const {
  char buf[16];
  if (a == 255) {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  } else {
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", r, g, b, a);
  }
  return buf;
}

Colour interpolate(const Colour& a, const Colour& b, double t) {
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (static_cast<double>(y) - x) * t));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

Brush Brush::linear(float angle_deg, std::vector<GradientStop> stops) {
  Brush b;
  b.gradient = true;
  b.angle_deg = angle_deg;
  b.stops = std::move(stops);
  if (!b.stops.empty()) b.colour = b.stops.front().colour;
  return b;
}

bool Brush::transparent() const {
  if (!gradient) return colour.a == 0;
  for (const GradientStop& s : stops) {
    if (s.colour.a != 0) return false;
  }
  return true;
}

Brush interpolate(const Brush& a, const Brush& b, double t) {
  if (a.gradient || b.gradient) return t < 1.0 ? a : b;
  return Brush(interpolate(a.colour, b.colour, t));
}

LayoutConstraints image_layout_info(const Image& image, Orientation orientation, float width) {
  LayoutConstraints c;
  if (image.empty()) return c;
  if (orientation == Orientation::Horizontal) {
    c.preferred = static_cast<float>(image.width());
  } else {
    c.preferred = image.width() > 0
                      ? static_cast<float>(static_cast<double>(image.height()) * width / image.width())
                      : static_cast<float>(image.height());
  }
  return c;
}

const char* item_kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::Empty: return "empty";
    case ItemKind::Rectangle: return "rect";
    case ItemKind::FramedRectangle: return "frame";
    case ItemKind::Text: return "text";
    case ItemKind::Image: return "image";
    case ItemKind::ClippedImage: return "clipped-image";
    case ItemKind::PointerArea: return "pointer";
    case ItemKind::FocusArea: return "focus";
    case ItemKind::Opacity: return "opacity";
    case ItemKind::Clip: return "clip";
    case ItemKind::DropShadow: return "shadow";
    case ItemKind::Scroll: return "scroll";
    case ItemKind::Window: return "window";
    case ItemKind::TextInput: return "text-input";
    case ItemKind::MenuArea: return "menu-area";
  }
  return "empty";
}

}  // namespace arwk::ui
