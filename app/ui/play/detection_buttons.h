#pragma once
// The play page's large start and stop buttons (210 × 56): the red "STARTEN" with a target
// while the detection does not run, the dark "STOPP" with a square while it does. One
// design; the page shows exactly one of them at the top of its controls column.
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kDetectionButtonWidthPx = 210;
inline constexpr float kDetectionButtonHeightPx = 56;

// 0 group (1 face (2 [0 icon], 3 label, 4 focus, 5 touch area)).
struct DetectionButton : ComponentBase {
  static constexpr std::uint32_t kFocusNode = 4;
  OpacityItem group;
  FramedRectangleItem face;
  TextItem label;
  FocusArea focus;
  PointerArea area;
  ConditionalSlot icon_slot{2};
  Property<LayoutCache> row_cache;  // horizontal: [icon], label
  Callback<void()> clicked;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&group, &face, &label, &focus, &area}; }
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &icon_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

 protected:
  struct Look {
    const char* label;
    bool stop;
    const char* pressed;
    const char* hovered;
    const char* idle;
    const char* border_hovered;
    const char* border_idle;
  };
  void setup(const Look& look);

 private:
  bool stop_ = false;
};

// Raises MainWindow::start_detection.
struct StartButton : DetectionButton {
  static constexpr const char* kTypeName = "StartButton";
  void init();
};

// Raises MainWindow::stop_detection.
struct StopButton : DetectionButton {
  static constexpr const char* kTypeName = "StopButton";
  void init();
};

}  // namespace arwk::ui
