#pragma once
// One of the play page's three dart cards of the current turn: "PFEIL n", the dart's
// segment in large letters and its points; the card of the dart to throw next (while the
// detection runs) says "wirf!" with a blue border; "KAMERA 2" marks a dart taken from the
// second camera. Pure display.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"
#include "ui/shell/root_rows.h"

namespace arwk::ui {

inline constexpr float kDartCardHeightPx = 132;
inline constexpr double kDartCardFadeMs = 160;

// 0 card (1 caption, 2 [0 SecondCameraLabel], 3 segment, 4 points).
struct LiveViewPanel : ComponentBase {
  static constexpr const char* kTypeName = "LiveViewPanel";
  FramedRectangleItem card;
  TextItem caption;
  TextItem segment;
  TextItem points;
  ConditionalSlot second_camera_slot{2};

  Property<int> index{0};
  Property<int> model_value{0};
  Property<bool> thrown{false};
  Property<bool> current{false};
  Property<std::string> segment_text;
  Property<int> dart_points{0};
  Property<bool> from_second_camera{false};
  Property<LayoutCache> column_cache;  // vertical: segment, points

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&card, &caption, &segment, &points}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &second_camera_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  // The card's width (its cell in the page's strip).
  float width();

 private:
  // The row at the card's index while the turn has one.
  bool dart(TurnDart& out);
};

// "KAMERA 2" at the card's top right: 0 text.
struct SecondCameraLabel : ComponentBase {
  static constexpr const char* kTypeName = "SecondCameraLabel";
  TextItem text;
  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&text}; }
  void init();
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
};

}  // namespace arwk::ui
