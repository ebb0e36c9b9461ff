#pragma once
// The action button kind: a rounded, outlined button 40 high with a one-line caption
// (13 px, weight 600, elided with "…") centred between paddings of 14, a slot for a
// 16 px icon in front of it, a background that fades over 120 ms between its normal,
// hovered and pressed colours and a border for focus and hover. A click focuses the
// button, then raises `clicked`; Return and Space raise it once per key press.
//
// Embedded in a host's tree; local nodes: 0 visibility (1 box (2 [icon], 3 label, 4 key
// area, 5 touch area)).
#include <functional>
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kTextButtonHeightPx = 40;
inline constexpr float kTextButtonMinWidthPx = 110;
inline constexpr double kTextButtonFadeMs = 120;

struct TextButtonStyle {
  Colour pressed, hovered, normal;                   // background
  Colour border_focus, border_hovered, border_normal;
};
// The dark button of the pages (outline lighter than the fill).
TextButtonStyle dark_text_button_style();
// The red button (outline of the fill's colour).
TextButtonStyle red_text_button_style();

struct TextButtonParts {
  static constexpr std::uint32_t kLocalIconNode = 2;
  static constexpr std::uint32_t kLocalKeyNode = 4;
  static TreeShape tree_shape(std::uint32_t icon_dynamic_index);

  OpacityItem visibility;
  FramedRectangleItem box;
  TextItem label;
  FocusArea key_area;
  PointerArea touch;
  ConditionalSlot icon_slot;  // stays empty: no button of the program shows an icon

  Property<float> width{0.f};                        // W, set by the host
  Property<float> height{kTextButtonHeightPx};       // 40 (42 for a list's option rows)
  Property<LayoutCache> label_row;  // horizontal: [icon], label
  Callback<void()> clicked;

  explicit TextButtonParts(std::uint32_t icon_node) : icon_slot(icon_node) {}

  // The five items in local item order (node order without the icon's node).
  std::vector<Item*> items() { return {&visibility, &box, &label, &key_area, &touch}; }
  // Binds looks, layout and input; `key_node` is the key area's node in the owner's tree.
  void install(ComponentBase& owner, std::uint32_t key_node, std::string caption, TextButtonStyle style);
  // Local nodes 1 to 5; local node 0 (the button's place) is the host's to answer.
  ItemRect geometry(std::uint32_t local_node);
  // Horizontally at least 110, vertically `height`.
  LayoutConstraints constraints(Orientation o);
  AccessibleRole role(std::uint32_t local_node) const;
  bool accessible(std::uint32_t local_node, AccessibleKind kind, std::string& out);

 private:
  LayoutConstraints row_info(Orientation o);
};

// The action button as a component of its own; `place` answers its root's rectangle
// (x, y, width; the height is 40) from the parent. Types of the pages derive from it
// with their own type names.
struct TextButton : ComponentBase {
  static constexpr const char* kTypeName = "TextButton";
  TextButtonParts parts{TextButtonParts::kLocalIconNode};
  std::function<ItemRect(ComponentBase& parent)> place;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return parts.items(); }
  ItemRect item_geometry(std::uint32_t node);
  LayoutConstraints layout_info(Orientation o) { return parts.constraints(o); }
  AccessibleRole accessible_role(std::uint32_t node) { return parts.role(node); }
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out) {
    return parts.accessible(node, kind, out);
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &parts.icon_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

// Creates a button of type T (TextButton or a type derived from it) for `slot` of `host`:
// its caption and style, `act` on every activation, `place` for its root, `width` its W.
template <class T = TextButton>
ComponentRc make_text_button(ComponentBase& host, const DynamicSlot& slot, std::string caption,
                             TextButtonStyle style, std::function<void()> act,
                             std::function<ItemRect(ComponentBase& parent)> place) {
  ComponentRc c = make_child_component<T>(host, slot);
  TextButton& b = static_cast<TextButton&>(static_cast<T&>(*c));
  b.parts.install(b, TextButtonParts::kLocalKeyNode, std::move(caption), style);
  b.parts.clicked.set_handler(std::move(act));
  b.place = std::move(place);
  b.parts.width.set_binding([&b] {
    ComponentRc p = b.parent.lock();
    return p && b.place ? b.place(*p).width : 0.f;
  });
  return c;
}

}  // namespace arwk::ui
