#pragma once
// The side panel of the automatic calibration: "AUTOMATISCH SUCHEN", "ÜBERNEHMEN & STARTEN"
// (red and enabled only in "review"), "Manuell nachjustieren (4 Punkte)", the hint (or its
// fallback), and below it the setup check card while there is a summary, else free space.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

// One button of the panel: group (face (icon slot, label, focus, touch area)).
struct PanelButton {
  OpacityItem group;
  FramedRectangleItem face;
  TextItem label;
  FocusArea focus;
  PointerArea area;
  Property<LayoutCache> row_cache;  // horizontal: [icon], label
};

// 0 root (1, 2, 3 button groups, 4 hint, 5 [3 setup check], 6 [4 spacer]); faces 7, 12, 17;
// search: 8 [0 icon], 9 label, 10 focus, 11 touch area; accept: 13 (no icon), 14, 15, 16;
// manual: 18 [2 icon], 19, 20, 21.
struct AutoCalibrationPanel : ComponentBase {
  static constexpr const char* kTypeName = "AutoCalibrationPanel";
  static constexpr std::uint32_t kSearchFocusNode = 10;
  static constexpr std::uint32_t kAcceptFocusNode = 15;
  static constexpr std::uint32_t kManualFocusNode = 20;

  EmptyItem root;
  PanelButton search, accept, manual;
  TextItem hint;
  ConditionalSlot search_icon_slot{8};
  ConditionalSlot accept_icon_slot{13};  // the accept button shows no icon: never filled
  ConditionalSlot manual_icon_slot{18};
  ConditionalSlot check_slot{5};
  ConditionalSlot spacer_slot{6};

  Property<bool> search_primary{true};
  Property<bool> accept_enabled{false};
  Property<LayoutCache> column_cache;  // vertical: three buttons, hint, [check], [spacer]

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 5; }

  // The rectangle of the bottom cell (setup check or spacer) in the panel.
  ItemRect bottom_cell();
  float panel_height();

 private:
  std::vector<LayoutConstraints> column_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  LayoutConstraints button_cell(PanelButton& b, ConditionalSlot* icon, float height, Orientation o);
  LayoutCache solve_row(PanelButton& b, ConditionalSlot* icon);
};

// The free space under the hint while there is no setup check: 0 root.
struct AutoCalibrationSpacer : ComponentBase {
  static constexpr const char* kTypeName = "AutoCalibrationSpacer";
  EmptyItem root;
  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root}; }
  LayoutConstraints layout_info(Orientation) { return LayoutConstraints::defaults(); }
  ItemRect item_geometry(std::uint32_t node);
};

}  // namespace arwk::ui
