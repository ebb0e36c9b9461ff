#pragma once
// The modal dialog over the whole window below the title bar: a dimmed backdrop that takes
// every pointer event, and centred on it a card with the heading, the message, the privacy
// link (while asked for), the second button (while it has a label) and the primary button.
// It shows what the root window's dialog properties say and answers through
// MainWindow::answer_dialog; the answer's handler hides it.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/common/link_text.h"
#include "ui/common/text_button.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kDialogCardMaxWidthPx = 560;
inline constexpr float kDialogMarginPx = 26;

// Nodes: 0 backdrop (1 input blocker, 2 card shadow, 3 card); card: 4 heading, 5 message,
// 6 [0 privacy link], 7 button row; button row: 8 [1 second button], 9 primary button's
// layer (10 body (11 [2 icon], 12 label, 13 key area, 14 touch area)).
struct DialogOverlay : ComponentBase {
  static constexpr const char* kTypeName = "DialogOverlay";
  static constexpr std::uint32_t kPrimaryKeyNode = 13;

  RectangleItem backdrop;
  PointerArea blocker;
  DropShadowItem card_shadow;
  FramedRectangleItem card;
  TextItem heading;
  TextItem message_text;
  EmptyItem button_row;
  TextButtonParts primary{11};

  ConditionalSlot privacy_link_slot{6};
  ConditionalSlot second_button_slot{8};

  Property<std::string> title, message, primary_label, secondary_label;
  Property<bool> privacy_link{false};
  Callback<void()> accepted, declined;
  Callback<void(std::string)> open_link;

  Property<LayoutCache> column_cache;      // vertical: heading, message, [link], button row
  Property<LayoutCache> button_row_cache;  // horizontal: [second button], primary button

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 3; }

  ComponentRc root_window() const { return parent.lock(); }
  float overlay_width() const;
  float overlay_height() const;
  float card_width() const;   // min(W − 40, 560)
  float text_width() const { return card_width() - 2 * kDialogMarginPx; }
  float card_height();

 private:
  std::vector<LayoutConstraints> column_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  std::vector<LayoutConstraints> button_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
};

// The declining button, shown while the dialog has a second label.
struct DialogOptionalButton : TextButton {
  static constexpr const char* kTypeName = "DialogOptionalButton";
};

// "Datenschutzerklärung lesen": opens the maker's privacy page. Nodes: 0 text (1 touch area).
struct PrivacyPolicyLink : ComponentBase {
  static constexpr const char* kTypeName = "PrivacyPolicyLink";
  LinkText link;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&link.text, &link.area}; }
  LayoutConstraints layout_info(Orientation o) { return link.layout_info(o); }
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
};

}  // namespace arwk::ui
