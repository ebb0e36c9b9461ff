#pragma once
// The one-text hint component: a single word-wrapping text whose parent places it; its
// constraints are the text's own (along x: min 0, preferred the one-line width; along y:
// the height wrapped at its current width), nothing added.
#include <functional>
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

struct HintStyle {
  float font_size_px = 12;
  Colour colour = Colour::hex("#9AA5B6");
};

// 0 text.
struct HintText : ComponentBase {
  static constexpr const char* kTypeName = "HintText";
  TextItem text;
  Property<float> width{0.f};  // its current width, which its height is measured at
  // The rectangle that the parent gives the text (relative to the placeholder's parent).
  std::function<ItemRect(ComponentBase& parent, HintText& hint)> place;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&text}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
};

// The hint's constraints as a parent's layout binding asks for them.
LayoutConstraints hint_layout_info(HintText& hint, Orientation o);

// Creates a hint for `slot` of `host` with its style; the caller binds its text and width
// and sets `place`.
HintText& make_hint_text(ComponentBase& host, const DynamicSlot& slot, HintStyle style, ComponentRc& out);

}  // namespace arwk::ui
