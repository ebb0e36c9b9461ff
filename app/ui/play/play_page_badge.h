#pragma once
// The play page's notice plate (180 × 34, #0B0F17D8) at the top of the camera area, 8 px
// left of the view switch; its text is centred at its natural size and may run past the
// plate's sides unclipped.
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kBadgeWidthPx = 180;
inline constexpr float kBadgeHeightPx = 34;

// 0 plate (1 text).
struct PlayPageBadge : ComponentBase {
  static constexpr const char* kTypeName = "PlayPageBadge";
  FramedRectangleItem plate;
  TextItem text;
  Property<float> area_width{0.f};  // the camera area's width, bound by the page

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&plate, &text}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
};

}  // namespace arwk::ui
