#pragma once
// The side panel of the manual calibration: a card with the point title, the 4x loupe
// around the selected point, the chips "P1"…"P4", the half-pixel arrows and the
// instruction; under it the worker's hint while there is one, free space, and
// "ÜBERNEHMEN & STARTEN" (only without a hint) and "Abbrechen". In a low window the loupe
// gives way first, so both buttons stay inside the page.
#include <array>
#include <string>

#include "ui/calibration/auto_calibration_panel.h"
#include "ui/calibration/loupe.h"
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

// Nodes: 0 root (1 card, 2 [0 hint], 3 spacer, 4 accept group, 5 cancel group); card:
// 6 title row (11 title, 12 "4× LUPE"), 7 loupe frame (13 clip (14 image, 15 and 16 hairs,
// 17 ring)), 8 marker row (18 [1 chips]), 9 arrow row (19..22 groups; faces 23, 27, 31, 35,
// each with label, focus, touch area), 10 instruction; accept face 39 (40, 41, 42); cancel
// face 43 (44, 45, 46).
struct ManualCalibrationEditor : ComponentBase {
  static constexpr const char* kTypeName = "ManualCalibrationEditor";
  static constexpr std::uint32_t kArrowFace[4] = {23, 27, 31, 35};
  static constexpr std::uint32_t kAcceptFocusNode = 41;
  static constexpr std::uint32_t kCancelFocusNode = 45;

  EmptyItem root;
  FramedRectangleItem card;
  EmptyItem spacer;
  EmptyItem title_row;
  FramedRectangleItem loupe_frame;
  EmptyItem marker_row;
  EmptyItem arrow_row;
  TextItem instruction;
  TextItem title;
  TextItem loupe_label;
  ClipItem loupe_clip;
  ClippedImageItem loupe_image;
  RectangleItem hair_h, hair_v;
  FramedRectangleItem ring;
  std::array<PanelButton, 4> arrows;
  PanelButton accept, cancel;

  ConditionalSlot hint_slot{2};
  RepeatedSlot chips{18};

  Property<bool> accept_enabled{true};
  Property<LoupeView> loupe;
  Property<std::string> point_title;
  Property<LayoutCache> column_cache;      // vertical: card, [hint], spacer, accept, cancel
  Property<LayoutCache> card_cache;        // vertical: title row, loupe, markers, arrows, instruction
  Property<LayoutCache> title_cache;       // horizontal: title, "4× LUPE"
  Property<LayoutCache> marker_row_cache;  // horizontal: the chips
  Property<LayoutCache> arrow_row_cache;   // horizontal: the four arrows

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 2; }

  float column_height();
  float loupe_height();  // 200, or less while the window is too low for it
  ItemRect chip_rect(int index);
  ItemRect hint_rect();

 private:
  std::vector<LayoutConstraints> column_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  std::vector<LayoutConstraints> card_cells(Orientation o);
  LayoutConstraints card_info(Orientation o);
  LayoutConstraints label_cell(PanelButton& b, Orientation o);
  void arrow(float dx, float dy);
};

// One chip "P1"…"P4": 0 group (1 chip (2 label, 3 focus, 4 touch area)); a click or
// Return/Space selects its point.
struct CalibrationPointMarker : ComponentBase {
  static constexpr const char* kTypeName = "CalibrationPointMarker";
  static constexpr std::uint32_t kFocusNode = 3;
  OpacityItem group;
  FramedRectangleItem chip;
  TextItem label;
  FocusArea focus;
  PointerArea area;
  Property<int> index{0};
  Property<bool> selected{false};
  Callback<void()> select;
  Property<LayoutCache> row_cache;  // horizontal: the label

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&group, &chip, &label, &focus, &area}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);

  float width();
};

}  // namespace arwk::ui
