#pragma once
// The camera picture of the manual calibration with its four point rings: a press near a
// ring (closer than 18 px on both axes) selects that point; a press elsewhere, and every
// move while the left button is held, places the selected point under the pointer.
#include <string>

#include "ui/runtime/component.h"
#include "ui/shell/root_rows.h"

namespace arwk::ui {

inline constexpr float kPointCatchPx = 18;

// 0 root (1 backing, 2 frame); 3 clip (in 1); 4 picture, 5 [0 points], 6 touch area.
struct ManualPointView : ComponentBase {
  static constexpr const char* kTypeName = "ManualPointView";
  EmptyItem root;
  FramedRectangleItem backing;
  FramedRectangleItem frame;
  ClipItem clip;
  ImageItem picture;
  PointerArea area;
  RepeatedSlot points{5};

  Property<ModelRc> rows;
  Property<float> aspect{1.7778f};
  Property<int> selected_point{0};
  Property<float> image_width{0.f}, image_height{0.f}, image_x{0.f};
  Callback<void(int, float, float)> place_point;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root, &backing, &frame, &clip, &picture, &area}; }
  void init();
  LayoutConstraints layout_info(Orientation) { return LayoutConstraints::defaults(); }
  ItemRect item_geometry(std::uint32_t node);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &points : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  // A left press at (x, y) relative to the picture.
  void press(float x, float y);
};

// One drawn point: 0 ring (1 horizontal line, 2 vertical line, 3 label box (4 text)).
struct ManualPointRow : ComponentBase {
  static constexpr const char* kTypeName = "ManualPointRow";
  FramedRectangleItem ring;
  RectangleItem horizontal;
  RectangleItem vertical;
  FramedRectangleItem label_box;
  TextItem text;
  Property<int> index{0};
  Property<ManualPoint> point;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&ring, &horizontal, &vertical, &label_box, &text}; }
  void init();
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);

 private:
  ManualPointView* view() const;
};

}  // namespace arwk::ui
