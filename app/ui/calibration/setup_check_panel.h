#pragma once
// The setup check card ("AUFBAU-CHECK", a status dot and the summary) with one graded row
// per aspect of the check below it. The rows area scrolls when the rows need more height
// than the card leaves them, so no row can hide below its edge.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"
#include "ui/shell/root_rows.h"

namespace arwk::ui {

inline constexpr float kSetupCheckInnerPx = 312;

// 0 card (1 header row, 2 [0 rows area: ScrollView]); header: 3 title, 4 dot holder
// (6 glow, 7 dot), 5 summary.
struct SetupCheckPanel : ComponentBase {
  static constexpr const char* kTypeName = "SetupCheckPanel";
  FramedRectangleItem card;
  EmptyItem header;
  TextItem title;
  EmptyItem dot_holder;
  TextItem summary;
  DropShadowItem glow;
  FramedRectangleItem dot;
  ConditionalSlot rows_area_slot{2};

  Property<LayoutCache> column_cache;  // vertical: header, rows area
  Property<LayoutCache> header_cache;  // horizontal: title, dot holder, summary
  Property<LayoutCache> dot_cache;     // vertical: the dot

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&card, &header, &title, &dot_holder, &summary, &glow, &dot}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &rows_area_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  float card_height();
  // The rows area inside the card.
  ItemRect rows_area();

 private:
  LayoutConstraints header_info(Orientation o);
};

// The scrolled content: 0 root (1 [0 the rows]).
struct SetupCheckRowList : ComponentBase {
  static constexpr const char* kTypeName = "SetupCheckRowList";
  EmptyItem root;
  RepeatedSlot rows{1};
  Property<LayoutCache> rows_cache;  // vertical: the rows, 8 apart
  Property<float> content_height{0.f};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root}; }
  void init();
  ItemRect item_geometry(std::uint32_t node);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &rows : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  ItemRect row_rect(int index);
  float width();
};

// One graded line: 0 body (1 marker column (3 glow, 4 dot), 2 text column (5 title line
// (7 title, 8 detail), 6 [0 advice])).
struct SetupCheckRow : ComponentBase {
  static constexpr const char* kTypeName = "SetupCheckRow";
  FramedRectangleItem body;
  EmptyItem marker_column;
  EmptyItem text_column;
  DropShadowItem glow;
  FramedRectangleItem dot;
  EmptyItem title_line;
  TextItem title;
  TextItem detail;
  ConditionalSlot advice_slot{6};

  Property<SetupCheckLine> line;
  Property<int> index{0};
  Property<LayoutCache> row_cache;     // horizontal: marker column, text column
  Property<LayoutCache> text_cache;    // vertical: title line, [advice]
  Property<LayoutCache> marker_cache;  // vertical: the dot

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&body, &marker_column, &text_column, &glow, &dot, &title_line, &title, &detail}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &advice_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  float text_width();
  float height();

 private:
  LayoutConstraints title_line_info(Orientation o);
  std::vector<LayoutConstraints> text_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
};

}  // namespace arwk::ui
