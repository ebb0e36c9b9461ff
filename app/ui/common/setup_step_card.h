#pragma once
// One step of the start page's guide: a card with a round badge (the step's number, or
// "✓" once done) and beside it the title and a wrapped explanation; red while to do, green
// once done.
//
// Inlined in its owner, whose tree holds `SetupStepCard::shape()`: the card with the
// badge column (badge, badge text) and the text column (title, explanation). Local indices
// 1 to 6 (badge column, text column, badge, badge text, title, explanation) are
// node − first child + 1; the owner places the card itself.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kStepCardPaddingPx = 12;
inline constexpr float kStepBadgePx = 30;

struct SetupStepCard {
  FramedRectangleItem card;
  EmptyItem badge_column;
  EmptyItem text_column;
  FramedRectangleItem badge;
  TextItem badge_text;
  TextItem title;
  TextItem text;

  Property<bool> done{false};
  Property<std::string> number;
  Property<float> width{0.f}, height{0.f};  // from the owner's layout

  Property<LayoutCache> row_cache;          // horizontal: badge column, text column
  Property<LayoutCache> badge_column_cache;  // vertical: the badge
  Property<LayoutCache> text_column_cache;   // vertical: title, explanation

  static TreeShape shape();
  void init();
  // The card's constraints for its owner's layout.
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t local);
  // Label of local 4 (badge text), 5 (title), 6 (explanation).
  bool accessible_text(std::uint32_t local, AccessibleKind kind, std::string& out);

 private:
  float text_width();
  std::vector<LayoutConstraints> row_cells();
  std::vector<LayoutConstraints> text_cells(Orientation o);
};

}  // namespace arwk::ui
