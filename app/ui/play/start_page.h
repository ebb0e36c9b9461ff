#pragma once
// Page 0 of the navigation shell: on the left the live camera picture and the three setup
// steps; on the right the readiness card (throw state, status line, the main button and
// "Kalibrieren"), the four status tiles that lead to their pages, and the closing hint.
#include <array>
#include <string>

#include "ui/common/camera_image_view.h"
#include "ui/common/layout_reads.h"
#include "ui/common/setup_step_card.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kStartMarginPx = 18;
inline constexpr float kStartRightColumnPx = 360;
inline constexpr float kStartCardInnerPx = 320;
inline constexpr float kStartBelowCameraPx = 150;
inline constexpr float kStartStepsMinPx = 96;
inline constexpr float kStatusTileMinPx = 54;

// One status tile, inlined in the start page: body (dot column with glow and dot, text
// column with title and status text, chevron column with "›", touch area).
struct StatusTile {
  FramedRectangleItem body;
  EmptyItem dot_column;
  EmptyItem text_column;
  EmptyItem chevron_column;
  PointerArea area;
  DropShadowItem glow;
  FramedRectangleItem dot;
  TextItem title;
  TextItem text;
  TextItem chevron;

  Property<int> level{3};
  Property<float> height{0.f};  // from the right column
  Callback<void()> clicked;

  Property<LayoutCache> row_cache;      // horizontal: dot, text, chevron columns
  Property<LayoutCache> dot_cache;      // vertical: the dot
  Property<LayoutCache> text_cache;     // vertical: title, status text
  Property<LayoutCache> chevron_cache;  // vertical: the chevron

  static TreeShape shape();
  void init();
  LayoutConstraints layout_info(Orientation o);
  // Offset 0 to 8 in the tile's block of nodes.
  ItemRect item_geometry(std::uint32_t offset);

 private:
  std::vector<LayoutConstraints> row_cells();
  std::vector<LayoutConstraints> text_cells(Orientation o);
};

// Nodes (items in node order; dynamic: 10 [0 message], 45 [1 play icon], 50 [2 calibrate
// icon]): 0 root (1 left column, 2 right column); left: 3 camera view, 4 steps row,
// 5 filler; 6 to 11 the camera view's block; 12 to 14 step cards, 15 to 32 their blocks;
// right: 33 readiness card, 34 to 37 tiles, 38 filler, 39 hint; card: 40 state line,
// 41 status text, 42 main group, 43 calibrate group; 44 main face (45, 46 label, 47 focus,
// 48 touch area); 49 calibrate face (50, 51 label, 52 focus, 53 touch area); 54 + 9k the
// block of tile k.
struct StartPage : ComponentBase {
  static constexpr const char* kTypeName = "StartPage";
  static constexpr std::uint32_t kMainFocusNode = 47;
  static constexpr std::uint32_t kCalibrateFocusNode = 52;

  EmptyItem root;
  EmptyItem left_column;
  EmptyItem right_column;
  EmptyItem steps_row;
  EmptyItem left_filler;
  CameraImageView camera{10};
  std::array<SetupStepCard, 3> steps;
  FramedRectangleItem ready_card;
  std::array<StatusTile, 4> tiles;
  EmptyItem right_filler;
  TextItem hint;
  TextItem state_line;
  TextItem status_text;
  OpacityItem main_group;
  OpacityItem calibrate_group;
  FramedRectangleItem main_face;
  TextItem main_label;
  FocusArea main_focus;
  PointerArea main_area;
  FramedRectangleItem calibrate_face;
  TextItem calibrate_label;
  FocusArea calibrate_focus;
  PointerArea calibrate_area;

  ConditionalSlot play_icon_slot{45};
  ConditionalSlot calibrate_icon_slot{50};

  Property<float> camera_height{0.f};
  Property<LayoutCache> page_row_cache;       // horizontal: left column, right column
  Property<LayoutCache> left_column_cache;    // vertical: camera view, steps row, filler
  Property<LayoutCache> steps_row_cache;      // horizontal: the three cards
  Property<LayoutCache> right_column_cache;   // vertical: card, tiles, filler, hint
  Property<LayoutCache> card_column_cache;    // vertical: the card's four cells
  Property<LayoutCache> main_row_cache;       // horizontal: [icon], label
  Property<LayoutCache> calibrate_row_cache;  // horizontal: [icon], label

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 3; }

  // The actions of the two buttons.
  void main_action();
  void calibrate_action();

 private:
  LayoutConstraints left_column_info(Orientation o);
  LayoutConstraints steps_row_info(Orientation o);
  std::vector<LayoutConstraints> right_cells(Orientation o);
  std::vector<LayoutConstraints> card_cells(Orientation o);
  LayoutConstraints button_row_info(ConditionalSlot& icon, TextItem& label, Orientation o);
  LayoutCache solve_button_row(ConditionalSlot& icon, TextItem& label);
};

}  // namespace arwk::ui
