#include "ui/common/hint_text.h"

#include "ui/runtime/text.h"

namespace arwk::ui {

std::span<const ItemNode> HintText::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(accessible_node());
  return nodes;
}

void HintText::init() { text.wrap.set(TextWrap::WordWrap); }

// The width is read only for the height: a parent may size the hint from its own
// horizontal constraints.
LayoutConstraints HintText::layout_info(Orientation o) {
  return text_layout_info(text, o, o == Orientation::Vertical ? width.get() : -1.f);
}

LayoutConstraints hint_layout_info(HintText& hint, Orientation o) { return hint.layout_info(o); }

ItemRect HintText::item_geometry(std::uint32_t n) {
  if (n != 0) return {};
  ComponentRc p = parent.lock();
  if (!p || !place) return {};
  return place(*p, *this);
}

bool HintText::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 0 || kind != AccessibleKind::Label) return false;
  out = text.text.get();
  return true;
}

HintText& make_hint_text(ComponentBase& host, const DynamicSlot& slot, HintStyle style, ComponentRc& out) {
  out = make_child_component<HintText>(host, slot);
  auto& hint = static_cast<HintText&>(*out);
  hint.text.font_size.set(style.font_size_px);
  hint.text.colour.set(style.colour);
  return hint;
}

}  // namespace arwk::ui
