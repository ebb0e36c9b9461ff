#pragma once
// Page 2 of the navigation shell: on the left the status card (dot, alert colours, the
// wrapped status line) over the camera picture; on the right the 340 px side panel. The
// automatic mode shows the clickable camera picture and the automatic panel; the manual
// mode the point view and the manual editor.
#include <string>

#include "ui/common/camera_image_view.h"
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kCalibrationSidePx = 340;
inline constexpr float kCalibrationMarginPx = 18;

// 0 root (1 left column, 2 [2 manual editor], 3 [3 automatic panel]); left column: 4 status
// card, 5 [0 image view], 6 [1 point view]; card: 7 dot column (9 glow, 10 dot), 8 status text.
struct CalibrationPage : ComponentBase {
  static constexpr const char* kTypeName = "CalibrationPage";
  EmptyItem root;
  EmptyItem left_column;
  FramedRectangleItem card;
  EmptyItem dot_column;
  TextItem status;
  DropShadowItem glow;
  FramedRectangleItem dot;

  ConditionalSlot image_view_slot{5};
  ConditionalSlot point_view_slot{6};
  ConditionalSlot editor_slot{2};
  ConditionalSlot panel_slot{3};

  Property<int> status_tone{1};
  Property<LayoutCache> page_row_cache;     // horizontal: left column, [editor], [panel]
  Property<LayoutCache> left_column_cache;  // vertical: card, [image view], [point view]
  Property<LayoutCache> card_row_cache;     // horizontal: dot column, status text
  Property<LayoutCache> dot_cache;          // vertical: the dot

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root, &left_column, &card, &dot_column, &status, &glow, &dot}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 4; }

  // The left column's width and the rectangle (relative to the column) of its picture cell.
  float column_width();
  ItemRect view_cell();
  // The side panel's x in the page.
  float side_x();

 private:
  LayoutConstraints card_info(Orientation o);
  std::vector<LayoutConstraints> left_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  LayoutConstraints left_column_info(Orientation o);
};

// The camera picture of the automatic mode: clickable while the state is "calibrating" or
// "review", a click raising MainWindow::image_clicked; top-aligned.
// 0 view root (1 frame, 2 outline); 3 clip (in 1); 4 picture, 5 [0 message], 6 click area.
struct CalibrationImageView : ComponentBase {
  static constexpr const char* kTypeName = "CalibrationImageView";
  CameraImageView view{5};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() {
    return {&view.root, &view.frame, &view.outline, &view.clip, &view.picture, &view.area};
  }
  void init();
  LayoutConstraints layout_info(Orientation) { return LayoutConstraints::defaults(); }
  ItemRect item_geometry(std::uint32_t node);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &view.message_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

// The calibration page of the parent chain of `c`, or null.
CalibrationPage* calibration_page_of(const ComponentBase& c);

}  // namespace arwk::ui
