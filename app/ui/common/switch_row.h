#pragma once
// The switch row kind: a rounded, bordered row with a label (and a hint under it) on the
// left and a 46 × 26 on/off switch on the right; the whole row is one click target (left
// button pressed and released inside). A click flips `checked`, then raises `toggled` with
// the new state; a value written into `checked` from outside moves the knob and raises
// nothing. Knob and track move over 140 ms.
//
// Embedded in a host's tree; local nodes: 0 visibility (1 row box (2 label column (5 label,
// 6 [hint]), 3 switch area (7 track (8 knob)), 4 touch area)).
#include <memory>
#include <string>

#include "ui/common/hint_text.h"
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kSwitchWidthPx = 46;
inline constexpr float kSwitchHeightPx = 26;
inline constexpr float kSwitchKnobPx = 22;
inline constexpr float kSwitchKnobOffPx = 2;
inline constexpr float kSwitchKnobOnPx = 22;
inline constexpr float kSwitchRowMinHeightPx = 60;
inline constexpr double kSwitchMoveMs = 140;

struct SwitchRowParts {
  static constexpr std::uint32_t kLocalHintNode = 6;
  // The local tree as a shape; `hint_dynamic_index` is the hint slot's index in the host.
  static TreeShape tree_shape(std::uint32_t hint_dynamic_index);

  OpacityItem visibility;
  FramedRectangleItem row_box;
  EmptyItem label_column;
  EmptyItem switch_area;
  PointerArea row_touch;
  TextItem row_label;
  FramedRectangleItem track;
  FramedRectangleItem knob;
  ConditionalSlot hint;  // placeholder: the host's node for local node 6

  Property<bool> checked{false};
  Property<float> row_width{0.f};   // set by the host
  Property<float> row_height{0.f};  // set by the host
  Property<float> knob_x{kSwitchKnobOffPx};
  Property<LayoutCache> row_layout;     // horizontal: label column, switch area
  Property<LayoutCache> label_layout;   // vertical: label, [hint]
  Property<LayoutCache> toggle_layout;  // vertical: the track
  Callback<void(bool)> toggled;

  explicit SwitchRowParts(std::uint32_t hint_node) : hint(hint_node) {}

  // The eight items in local item order (node order without the hint's node).
  std::vector<Item*> items() {
    return {&visibility, &row_box, &label_column, &switch_area, &row_touch, &row_label, &track, &knob};
  }
  // Binds looks, layouts and the click; the label is `label`, and with a non-empty `hint_text`
  // the hint slot holds a 12 px hint with that text for the whole life of the row.
  void install(ComponentBase& owner, std::string label, std::string hint_text);
  // Local nodes 1 to 8; local node 0 (the row's place in the host) is the host's to answer.
  ItemRect geometry(std::uint32_t local_node);
  // The row's constraints: horizontally from its box, vertically at least 60.
  LayoutConstraints constraints(Orientation o);
  // Accessibility of local nodes 1 (checkbox) and 5 (text).
  AccessibleRole role(std::uint32_t local_node) const;
  bool accessible(std::uint32_t local_node, AccessibleKind kind, std::string& out);
  HintText* hint_instance() const;

 private:
  LayoutConstraints label_column_info(Orientation o);
};

}  // namespace arwk::ui
