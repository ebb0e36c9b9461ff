#pragma once
// The status bar in the title bar while signed in: two pills, "Kamera" with the camera's
// level as its dot colour, and the connection pill with the web-game link's word and dot.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kPillHeightPx = 24;
inline constexpr float kPillDotPx = 8;

// One pill: a rounded box with a coloured dot and a one-line label.
struct StatusPill {
  Property<int> state{3};
  Property<std::string> label;
  Property<float> width{0.f};  // set by the bar's layout
  FramedRectangleItem box;
  EmptyItem dot_cell;
  TextItem text;
  FramedRectangleItem dot;
  Property<LayoutCache> box_cache;       // horizontal: dot cell, label
  Property<LayoutCache> dot_cell_cache;  // vertical: the dot
  Property<LayoutCache> cell_cache;      // vertical: the pill in its cell of the bar

  void init();
  // Along x: the pill box's constraints; along y: across its cells.
  LayoutConstraints layout_info(Orientation o);
  // The bar's cell holding the pill: along y its centred box, along x the pill's.
  LayoutConstraints cell_info(Orientation o);
};

// 0 bar (1 camera cell (3 pill (4 dot cell (6 dot), 5 label)), 2 connection cell (7 pill
// (8 dot cell (10 dot), 9 label))).
struct StatusBar : ComponentBase {
  static constexpr const char* kTypeName = "StatusBar";
  EmptyItem bar;
  EmptyItem camera_cell;
  EmptyItem connection_cell;
  StatusPill camera, connection;
  Property<LayoutCache> bar_cache;  // horizontal: the two cells

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);

 private:
  ItemRect pill_rect(StatusPill& pill, std::uint32_t local);
  float bar_width();
};

}  // namespace arwk::ui
