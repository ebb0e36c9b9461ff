/*
 * Styles one centred caption and lays it over an area whose place and size the creator supplies
 * through x, y, width and height.
 */
#include "ui/shell/stand_in.h"

namespace arwk::ui {

std::span<const ItemNode> StandInPage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
  return nodes;
}

void StandInPage::init() {
  caption.font_family.set("Orbitron");
  caption.font_size.set(18);
  caption.font_weight.set(700);
  caption.letter_spacing.set(1.5f);
  caption.colour.set(Colour::hex("#2A3446"));
  caption.horizontal_alignment.set(TextHAlign::Center);
  caption.vertical_alignment.set(TextVAlign::Center);
}

ItemRect StandInPage::item_geometry(std::uint32_t n) {
  if (n == 0) return {x.get(), y.get(), width.get(), height.get()};
  // Measured from the area, not from the parent: node 0 already carries x and y, so repeating them
  // here would shift the caption twice.
  if (n == 1) return {0, 0, width.get(), height.get()};
  return {};
}

bool StandInPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 1 || kind != AccessibleKind::Label) return false;
  out = caption.text.get();
  return true;
}

}  // namespace arwk::ui
