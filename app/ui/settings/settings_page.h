#pragma once
// The page "Einstellungen": the heading, three switch rows (diagnostic reports, surround,
// recording) with their hints, the diagnostics status line, the worker's notice while there
// is one, and the updates card ("Nach Updates suchen", "Update installieren" while an
// update is offered), in a scroll view.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/common/text_button.h"
#include "ui/settings/scroll_page.h"

namespace arwk::ui {

struct SettingsPage : ScrollPage {
  static constexpr const char* kTypeName = "SettingsPage";
  void init();
};

// One on/off row: a card that flips `checked` on a click anywhere on it, with the label,
// the hint below it and the sliding switch at the right end. Inlined in the column.
struct SettingsSwitchRow {
  OpacityItem layer;
  FramedRectangleItem card;
  EmptyItem label_column, switch_column;
  PointerArea touch;
  TextItem label;
  FramedRectangleItem track, knob;
  ConditionalSlot hint;

  Property<bool> checked{false};
  Property<float> knob_x{2.f};
  Property<float> width{0.f}, height{0.f};  // RW and RH, from the column
  Property<LayoutCache> label_cache;        // vertical: label, [hint]
  Callback<void(bool)> toggled;

  explicit SettingsSwitchRow(std::uint32_t hint_node) : hint(hint_node) {}
  // Sets the looks and the click; the hint shows `hint_text`.
  void init(std::string label_text, std::string hint_text);
  LayoutConstraints constraints(Orientation o);
  float label_width() const { return width.get() - 88; }
  // Rectangles of the card (1), the columns (2, 3), the touch area (4), the label (5), the
  // track (6) and the knob (7); 0, the layer, is the column's to answer.
  ItemRect geometry(int part);

 private:
  std::vector<LayoutConstraints> label_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
};

// The page's column. Nodes: 0 column (1 heading, 2 diagnostics row, 3 status line,
// 4 surround row, 5 recording row, 6 [0 notice], 7 updates card); row r = 0, 1, 2 from
// b = 8 + 8r: b card (b + 1 label column (b + 4 label, b + 5 [2 + r hint]), b + 2 switch
// column (b + 6 track (b + 7 knob)), b + 3 touch area); card: 32 title, 33 status, 34 button
// row (35 check button layer (37 body (38 [5 icon], 39 label, 40 key area, 41 touch area)),
// 36 [1 install button]).
struct SettingsColumn : ComponentBase {
  static constexpr const char* kTypeName = "SettingsColumn";
  static constexpr std::uint32_t kCheckKeyNode = 40;
  static constexpr std::uint32_t kRowLayerNodes[3] = {2, 4, 5};

  EmptyItem column;
  TextItem heading;
  TextItem status_line;
  FramedRectangleItem updates_card;
  TextItem updates_title, update_status;
  EmptyItem button_row;
  SettingsSwitchRow rows[3]{SettingsSwitchRow{13}, SettingsSwitchRow{21}, SettingsSwitchRow{29}};
  TextButtonParts check_button{38};
  ConditionalSlot notice_slot{6};
  ConditionalSlot install_slot{36};

  Property<LayoutCache> column_cache;      // vertical: the seven cells
  Property<LayoutCache> card_cache;        // vertical: title, status, button row
  Property<LayoutCache> button_row_cache;  // horizontal: check button, [install button]

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 6; }

  ComponentRc root_window() { return column_root_window(*this); }
  float viewport_width() { return column_viewport_width(*this); }
  float viewport_height() { return column_viewport_height(*this); }
  float column_width() { return viewport_width() - 48; }

 private:
  std::vector<LayoutConstraints> column_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  std::vector<LayoutConstraints> card_cells(Orientation o);
  std::vector<LayoutConstraints> button_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  // The row and part of a node, or false.
  static bool row_part(std::uint32_t node, int& row, int& part);
  static int check_local(std::uint32_t node);
};

// The red install button, shown while an update is offered.
struct InstallUpdateButton : TextButton {
  static constexpr const char* kTypeName = "InstallUpdateButton";
};

}  // namespace arwk::ui
