#pragma once
// Page 1 of the navigation shell: the camera picture (or the board view) filling the
// upper area with the view switch and the notice badge over it, and below it the strip
// of the round card, the three dart cards, the sum card and the controls (start or stop,
// "Neustart", "Kalibrieren").
#include <string>

#include "ui/common/camera_image_view.h"
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kPlayMarginPx = 18;
inline constexpr float kPlayStripHeightPx = 132;
inline constexpr float kViewSwitchWidthPx = 138;
inline constexpr float kViewSwitchHeightPx = 34;

// Nodes (dynamic: 10 [0 message], 5 [1 badge], 17 [2 turn rows], 29 [3 stop], 30 [4 start]):
// 0 root (1 camera area, 2 strip); camera area: 3 camera view, 4 switch group, 5;
// 6 to 11 the camera view's block; strip: 16 round card, 17, 18 sum card, 19 controls;
// 12 view switch (13 label, 14 focus, 15 touch area); round card: 20 round row, 21 status
// line, 22 hint line; round row: 23 dot box (25 shadow, 26 dot), 24 round label; sum card:
// 27 "SUMME", 28 sum; controls: 29, 30, 31 button row (32 restart group, 33 calibrate
// group); 34 restart button (35 label, 36 focus, 37 touch area); 38 calibrate button
// (39 label, 40 focus, 41 touch area). The three buttons show no icon, so their icon
// places are left out.
struct PlayPage : ComponentBase {
  static constexpr const char* kTypeName = "PlayPage";
  static constexpr std::uint32_t kSwitchFocusNode = 14;
  static constexpr std::uint32_t kRestartFocusNode = 36;
  static constexpr std::uint32_t kCalibrateFocusNode = 40;

  struct DarkButton {
    FramedRectangleItem face;
    TextItem label;
    FocusArea focus;
    PointerArea area;
    Property<LayoutCache> content_cache;  // horizontal: the label
  };

  EmptyItem root;
  EmptyItem camera_area;
  EmptyItem strip;
  CameraImageView camera{10};
  OpacityItem switch_group;
  FramedRectangleItem round_card;
  FramedRectangleItem sum_card;
  EmptyItem controls;
  DarkButton view_switch;
  EmptyItem round_row;
  TextItem status_line;
  TextItem hint_line;
  EmptyItem dot_box;
  TextItem round_label;
  DropShadowItem dot_shadow;
  FramedRectangleItem dot;
  TextItem sum_label;
  TextItem sum_value;
  EmptyItem button_row;
  OpacityItem restart_group;
  OpacityItem calibrate_group;
  DarkButton restart;
  DarkButton calibrate;

  ConditionalSlot badge_slot{5};
  RepeatedSlot turn_rows{17};
  ConditionalSlot stop_slot{29};
  ConditionalSlot start_slot{30};

  Property<bool> playing{false};
  Property<int> status_level{3};
  Property<std::string> view_switch_label;
  Callback<void()> view_switch_clicked;
  Callback<void()> restart_clicked;
  Callback<void()> calibrate_clicked;

  Property<LayoutCache> page_column_cache;  // vertical: camera area, strip
  Property<LayoutCache> strip_cache;        // horizontal: round card, [3 rows], sum card, controls
  Property<LayoutCache> round_column_cache; // vertical: round row, status, hint
  Property<LayoutCache> round_row_cache;    // horizontal: dot box, round label
  Property<LayoutCache> dot_box_cache;      // vertical: the dot
  Property<LayoutCache> sum_column_cache;   // vertical: label, value
  Property<LayoutCache> controls_cache;     // vertical: [stop], [start], button row
  Property<LayoutCache> button_row_cache;   // horizontal: restart, calibrate

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 5; }

  // The rectangle of the dart card in strip cell `k` (0 to 2), relative to the strip.
  ItemRect turn_row_rect(int k);
  // The y of the start or stop button in the controls column.
  float detection_button_y(bool stop);
  float camera_area_width();
  // The round card's content width (222 while the card is 250 wide).
  float round_inner_width();

 private:
  void init_dark_button(DarkButton& b, float width_hint, std::uint32_t focus_node, Callback<void()>& act,
                        bool restart_button);
  std::vector<LayoutConstraints> strip_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  std::vector<LayoutConstraints> round_cells(Orientation o);
  LayoutConstraints round_row_info(Orientation o);
  std::vector<LayoutConstraints> controls_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  LayoutConstraints button_row_info(Orientation o);
  LayoutConstraints dark_button_info(DarkButton& b, Orientation o);
};

}  // namespace arwk::ui
