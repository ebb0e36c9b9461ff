/*
 * Turns pointer, key and focus state into the looks of a captioned button, both as parts that a
 * host embeds in its own tree and as a component around those parts. install() binds colours and
 * the caption row to properties, so a later change of hover, focus or width needs no further call.
 * A click or activation key ends in `clicked`. For layout, constraints() reports what the caption
 * needs, the host sets the width, and geometry() places the nodes from the solved row.
 */
#include "ui/common/text_button.h"

#include "ui/common/button_behaviour.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kRowSpacingPx = 8, kRowPaddingPx = 14;
}

// The values follow the field order of TextButtonStyle, pressed first and normal third; a swapped
// pair would still compile.
TextButtonStyle dark_text_button_style() {
  return {Colour::hex("#222D42"), Colour::hex("#1E2839"), Colour::hex("#161E2D"),
          Colour::hex("#3EC6FF"), Colour::hex("#3A4A66"), Colour::hex("#222C3D")};
}

// Fill and border share the hovered and normal values, so the outline stands out only while the
// button is pressed or focused.
TextButtonStyle red_text_button_style() {
  return {Colour::hex("#C93C41"), Colour::hex("#F05A5F"), Colour::hex("#E5484D"),
          Colour::hex("#3EC6FF"), Colour::hex("#F05A5F"), Colour::hex("#E5484D")};
}

TreeShape TextButtonParts::tree_shape(std::uint32_t icon_dynamic_index) {
  // The order of the children fixes the local numbers that geometry(), role() and accessible()
  // use.
  return node({accessible_node({dynamic_node(icon_dynamic_index), accessible_node(), node(), node()})});
}

LayoutConstraints TextButtonParts::row_info(Orientation o) {
  // The icon slot never holds an icon, so the row holds the label alone.
  icon_slot.range();
  const LayoutConstraints cell = text_layout_info(label, o, -1);
  if (o == Orientation::Horizontal)
    return box_layout_info(std::span(&cell, 1), kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx},
                           LayoutAlignment::Center);
  return box_layout_info_ortho(std::span(&cell, 1), {});
}

void TextButtonParts::install(ComponentBase& owner, std::uint32_t key_node, std::string caption,
                              TextButtonStyle style) {
  visibility.opacity.set(1);
  box.border_width.set(1);
  box.border_radius.set(10);
  box.background.set_animated_binding(
      [this, style] {
        // Pressed is tested before hover, because a pressed button is normally hovered too and
        // would otherwise never show its pressed colour.
        if (touch.pressed.get()) return Brush(style.pressed);
        if (touch.has_hover.get()) return Brush(style.hovered);
        return Brush(style.normal);
      },
      Animation{kTextButtonFadeMs});
  box.border_colour.set_binding([this, style] {
    if (key_area.has_focus.get()) return style.border_focus;
    if (touch.has_hover.get()) return style.border_hovered;
    return style.border_normal;
  });
  label.text.set(std::move(caption));
  label.font_size.set(13);
  label.font_weight.set(600);
  label.colour.set(Colour::hex("#F3F6FB"));
  label.vertical_alignment.set(TextVAlign::Center);
  label.overflow.set(TextOverflow::Elide);
  touch.cursor.set(MouseCursor::Pointer);
  label_row.set_binding([this] {
    icon_slot.range();
    const LayoutConstraints cell = text_layout_info(label, Orientation::Horizontal, -1);
    // The range {0, 0} declares the icon at cell 0 with no instances. It still takes the first
    // pair of cache entries, so geometry() finds the caption at entries 2 and 3.
    return solve_box_layout({width.get(), kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx}, LayoutAlignment::Center,
                             {cell}, {{0, 0}}});
  });
  install_button_behaviour(owner, key_node, touch, key_area, [this] { clicked.call(); });
}

ItemRect TextButtonParts::geometry(std::uint32_t n) {
  const float w = width.get(), h = height.get();
  switch (n) {
    case 1:
    case 4:
    case 5: return {0, 0, w, h};
    case 3: {
      const LayoutCache r = label_row.get();
      return {cache_entry(r, 2), 0, cache_entry(r, 3), h};
    }
    default: return {};
  }
}

LayoutConstraints TextButtonParts::constraints(Orientation o) {
  LayoutConstraints c = bounded(row_info(o));
  if (o == Orientation::Horizontal) {
    // A row minimum of 90 is raised to 110, while one of 150 stays.
    c.min = std::max(c.min, kTextButtonMinWidthPx);
    c.max = kUnboundedPx;
  } else {
    c.min = c.max = height.get();
  }
  return c;
}

AccessibleRole TextButtonParts::role(std::uint32_t n) const {
  return n == 1 ? AccessibleRole::Button : n == 3 ? AccessibleRole::Text : AccessibleRole::None;
}

bool TextButtonParts::accessible(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if ((n == 1 || n == 3) && kind == AccessibleKind::Label) {
    out = label.text.get();
    return true;
  }
  return false;
}

std::span<const ItemNode> TextButton::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(TextButtonParts::tree_shape(0));
  return nodes;
}

ItemRect TextButton::item_geometry(std::uint32_t n) {
  if (n == 0) {
    ComponentRc p = parent.lock();
    ItemRect r = p && place ? place(*p) : ItemRect{};
    // The height is overwritten even when the parent is gone or `place` is unset.
    r.height = parts.height.get();
    return r;
  }
  return parts.geometry(n);
}

}  // namespace arwk::ui
