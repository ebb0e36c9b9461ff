/*
 * Builds the drop-down list as a framed scroll view with one option row per model entry. The
 * repeater's factory wires each new row, and update_row then gives it the index that places it and
 * the text that labels it. A click runs from the row's button parts through `chosen` to the list's
 * `choose`. Size, model and `choose` are supplied from outside.
 */
#include "ui/camera/dropdown_popup.h"

#include <algorithm>

namespace arwk::ui {

float dropdown_list_height(std::size_t rows) {
  // Six rows at most, plus 4 px above and 4 px below: 3 rows give 134, 6 or more give 260, and an
  // empty model still gives 8.
  return static_cast<float>(static_cast<double>(std::min<std::size_t>(rows, kListVisibleRows)) * kOptionRowHeightPx +
                            8.0);
}

std::span<const ItemNode> DropdownOptionRow::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(TextButtonParts::tree_shape(0));
  return nodes;
}

void DropdownOptionRow::init() {
  parts.height.set(kOptionRowHeightPx);
  parts.install(*this, TextButtonParts::kLocalKeyNode, std::string(), dark_text_button_style());
  parts.label.text.set_binding([this] { return option_text.get(); });
  parts.clicked.set_handler([this] { chosen.call(); });
  parts.width.set_binding([this] {
    ComponentRc p = parent.lock();
    // The cast requires the parent to be a CameraDropdownPopup. Once the parent is gone, the width
    // falls to 0.
    return p ? static_cast<CameraDropdownPopup&>(*p).scroll.viewport_width.get() - 8 : 0.f;
  });
}

ItemRect DropdownOptionRow::item_geometry(std::uint32_t n) {
  if (n == 0) return {4, 4 + kOptionRowHeightPx * static_cast<float>(index.get()), parts.width.get(), kOptionRowHeightPx};
  return parts.geometry(n);
}

std::span<const ItemNode> CameraDropdownPopup::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({node(
      {ScrollParts::viewport_shape(node({dynamic_node(0)})), ScrollBarParts::shape(), ScrollBarParts::shape()})}));
  return nodes;
}

std::vector<Item*> CameraDropdownPopup::items() {
  // Keep this in node order, siblings before their children; node 6, the row slot, adds no item.
  std::vector<Item*> v{&window, &frame, &scroll.viewport, &scroll.vbar.group, &scroll.hbar.group, &column};
  for (Item* i : scroll.vbar.inner_items()) v.push_back(i);
  for (Item* i : scroll.hbar.inner_items()) v.push_back(i);
  return v;
}

std::size_t CameraDropdownPopup::row_count() const {
  const ModelRc m = options.get();
  return m ? m->row_count() : 0;
}

void CameraDropdownPopup::init() {
  frame.background.set(Colour::hex("#161E2D"));
  frame.border_width.set(1);
  frame.border_colour.set(Colour::hex("#34445E"));
  frame.border_radius.set(10);
  scroll.view_width.set_binding([this] { return width.get(); });
  scroll.view_height.set_binding([this] { return height.get(); });
  scroll.content_min_width.set_binding([this] { return row_count() > 0 ? 118.f : 8.f; });
  // Not capped like the list's height: 7 rows need 302 px inside a 260 px list, and the difference
  // scrolls.
  scroll.content_min_height.set_binding(
      [this] { return static_cast<float>(kOptionRowHeightPx * static_cast<double>(row_count()) + 8.0); });
  scroll.install();
  rows.model.set_binding([this] { return options.get(); });
  rows.factory = [this](ComponentBase& host) {
    ComponentRc c = make_child_component<DropdownOptionRow>(host, rows);
    auto& row = static_cast<DropdownOptionRow&>(*c);
    row.chosen.set_handler([this, &row] {
      // The choice closes this list: call a copy, the list goes while it runs.
      std::function<void(int)> fn = choose;
      // Read at click time, so the row reports the index that update_row gave it last.
      if (fn) fn(row.index.get_untracked());
    });
    return c;
  };
  rows.update_row = [](ComponentBase& instance, int row, const std::any& data) {
    auto& r = static_cast<DropdownOptionRow&>(instance);
    r.index.set(row);
    const std::string* text = std::any_cast<std::string>(&data);
    r.option_text.set(text ? *text : std::string());
  };
}

ItemRect CameraDropdownPopup::item_geometry(std::uint32_t n) {
  const float w = width.get(), h = height.get();
  switch (n) {
    case 0:
    case 1:
    case 2: return {0, 0, w, h};
    case 3:
    case 4: return {};
    case 5: return scroll.content_rect();
    default: break;
  }
  // Parts count from 1 within each bar: node 7 is part 1 of the vertical bar, node 19 part 1 of
  // the horizontal one.
  if (n >= 7 && n <= 18) return scroll.bar_geometry(true, n - 6);
  if (n >= 19 && n <= 30) return scroll.bar_geometry(false, n - 18);
  return {};
}

LayoutConstraints CameraDropdownPopup::layout_info(Orientation o) {
  const float s = o == Orientation::Horizontal ? width.get() : height.get();
  return LayoutConstraints{s, 100, s, 0, s, 0};
}

}  // namespace arwk::ui
