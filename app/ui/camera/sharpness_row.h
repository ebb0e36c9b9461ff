#pragma once
// The "SCHÄRFE" card of the settings column: caption, the "Autofokus" switch row (linked
// both ways with the main window's autofocus state) and the focus slider (linked both
// ways with the focus value, disabled while autofocus is on, raising `set_focus` once at
// the end of an interaction with the unrounded value).
#include "ui/camera/camera_column.h"
#include "ui/common/switch_row.h"
#include "ui/runtime/slider.h"

namespace arwk::ui {

inline constexpr const char* kAutofocusHintText = "Für feste Montage besser aus: Die Schärfe bleibt dann stabil.";

// Nodes: 0 card (1 caption, 2 switch row, 3 slider root); the switch row's 4 box (5 label
// column (8 label, 9 [0 hint]), 6 switch area (10 track (11 knob)), 7 touch area); the
// slider's 12 rail, 13 track, 14 thumb (16, 17), 15 input (18 pointer, 19 focus).
struct SharpnessRow : ComponentBase {
  static constexpr const char* kTypeName = "SharpnessRow";
  static constexpr std::uint32_t kSliderFocusNode = 19;
  FramedRectangleItem card;
  TextItem caption;
  SwitchRowParts autofocus{9};
  SliderParts slider;
  ColumnLink link;
  Property<LayoutCache> content_layout;  // vertical: caption, switch row, slider

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void setup(CameraColumn& column);
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o);
  AccessibleRole accessible_role(std::uint32_t n);
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out);
  void accessibility_action(std::uint32_t n, const AccessibilityAction& a);
  std::uint32_t supported_actions(std::uint32_t n);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &autofocus.hint : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

 private:
  std::vector<LayoutConstraints> cells(Orientation o);
};

ComponentRc make_sharpness_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
