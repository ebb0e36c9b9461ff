#pragma once
// The list that drops down under a drop-down field of the camera page: at most six rows of
// 42 visible (height min(n, 6) × 42 + 8), scrolling beyond, as wide as the field. A row
// chosen by click, Return or Space calls the list's `choose` with the row's index.
#include <functional>
#include <string>

#include "ui/common/text_button.h"
#include "ui/runtime/scroll_parts.h"

namespace arwk::ui {

inline constexpr float kOptionRowHeightPx = 42;
inline constexpr int kListVisibleRows = 6;

// The list's height for a model of n rows.
float dropdown_list_height(std::size_t rows);

// One option: 0 wrapper (1 option box (2 [0 mark], 3 label, 4 key area, 5 touch area)).
struct DropdownOptionRow : ComponentBase {
  static constexpr const char* kTypeName = "DropdownOptionRow";
  TextButtonParts parts{TextButtonParts::kLocalIconNode};
  Property<int> index{0};
  Property<std::string> option_text;
  Callback<void()> chosen;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return parts.items(); }
  void init();
  ItemRect item_geometry(std::uint32_t node);
  LayoutConstraints layout_info(Orientation o) { return parts.constraints(o); }
  AccessibleRole accessible_role(std::uint32_t node) { return parts.role(node); }
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out) {
    return parts.accessible(node, kind, out);
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &parts.icon_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

// Nodes: 0 window (1 frame (2 viewport (5 column (6 [0 rows])), 3 vertical bar group (7 ..
// 18), 4 horizontal bar group (19 .. 30))).
struct CameraDropdownPopup : ComponentBase {
  static constexpr const char* kTypeName = "CameraDropdownPopup";
  WindowItem window;
  FramedRectangleItem frame;
  ScrollParts scroll;
  EmptyItem column;
  RepeatedSlot rows{6};

  Property<float> width{0.f}, height{0.f};  // bound by the page
  Property<ModelRc> options;                // the rows' model
  std::function<void(int)> choose;          // the field's handler

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  ItemRect item_geometry(std::uint32_t node);
  LayoutConstraints layout_info(Orientation o);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &rows : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
  std::size_t row_count() const;
};

}  // namespace arwk::ui
