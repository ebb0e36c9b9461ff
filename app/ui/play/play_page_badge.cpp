/*
 * Shows the main window's play_notice on a plate of fixed size: the text follows that property
 * through a binding, and its measured size serves to centre it on the plate.
 */
#include "ui/play/play_page_badge.h"

#include <algorithm>

#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

std::span<const ItemNode> PlayPageBadge::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
  return nodes;
}

void PlayPageBadge::init() {
  plate.background.set(Colour::hex("#0B0F17D8"));
  plate.border_radius.set(10);
  text.font_size.set(12);
  text.colour.set(Colour::hex("#C4CEDE"));
  text.horizontal_alignment.set(TextHAlign::Center);
  text.vertical_alignment.set(TextVAlign::Center);
  text.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.play_notice.get(); }); });
}

LayoutConstraints PlayPageBadge::layout_info(Orientation o) { return text_layout_info(text, o, 0); }

ItemRect PlayPageBadge::item_geometry(std::uint32_t n) {
  // The 338 is made of the plate's 180, the 8 gap, the 138 view switch and 12 beyond it; an area
  // 1000 wide puts the plate at x = 662.
  if (n == 0) return {area_width.get() - 338, 12, kBadgeWidthPx, kBadgeHeightPx};
  if (n != 1) return {};
  const LayoutConstraints h = text_layout_info(text, Orientation::Horizontal, 0);
  const float w = std::max(h.preferred, h.min);
  const LayoutConstraints v = text_layout_info(text, Orientation::Vertical, w);
  const float ht = std::max(v.preferred, v.min);
  // A text 200 wide gets x = (180 - 200) / 2 = -10 and so sticks out 10 px on both sides.
  return {(kBadgeWidthPx - w) / 2, (kBadgeHeightPx - ht) / 2, w, ht};
}

bool PlayPageBadge::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 1 || kind != AccessibleKind::Label) return false;
  out = text.text.get();
  return true;
}

}  // namespace arwk::ui
