#pragma once
// The sign-in page, shown in the content area while signed out: a faint watermark, the
// card (logo, "ARROWMARK BRISK", the intro, the user-name and password fields, the
// sign-in button, the message while there is one, the register link), a 22 px spacer, the
// legal links footer and the version line, centred as one column.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/common/legal_links_footer.h"
#include "ui/common/link_text.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

struct MainWindow;
struct LineEdit;

inline constexpr float kLoginCardWidthPx = 440;
inline constexpr float kLoginCardPaddingPx = 34;
inline constexpr float kLoginInnerWidthPx = 372;
inline constexpr float kLoginSpacingPx = 16;
inline constexpr float kLoginButtonHeightPx = 56;
inline constexpr double kLoginButtonFadeMs = 120;

// Nodes: 0 root (1 watermark layer, 2 card area, 3 spacer, 4 footer, 5 version); 6 watermark
// image; 7 card (8 logo row, 9 title, 10 intro, 11 [2 user field], 12 [3 password field],
// 13 button layer, 14 [1 message], 15 link row); 16 logo; 17 button face (18 [0 icon slot],
// 19 caption, 20 focus scope, 21 touch area); 22 register link (23 its touch area);
// 24 to 27 the footer's links, 28 to 31 their touch areas.
struct LoginPage : ComponentBase {
  static constexpr const char* kTypeName = "LoginPage";
  static constexpr std::uint32_t kFocusNode = 20;

  EmptyItem root;
  OpacityItem watermark_layer;
  EmptyItem card_area;
  EmptyItem spacer;
  LegalLinksFooter footer;
  TextItem version;
  ImageItem watermark;
  FramedRectangleItem card;
  EmptyItem logo_row;
  TextItem title;
  TextItem intro;
  OpacityItem button_layer;
  EmptyItem link_row;
  ImageItem logo;
  FramedRectangleItem button_face;
  TextItem caption;
  FocusArea button_focus;
  PointerArea button_area;
  LinkText register_link;

  ConditionalSlot icon_slot{18};
  ConditionalSlot message_slot{14};
  ConditionalSlot user_slot{11};
  ConditionalSlot password_slot{12};

  Callback<void()> submit;
  Property<std::string> button_label;
  Property<LayoutCache> page_column_cache;  // vertical: card area, spacer, footer, version
  Property<LayoutCache> card_row_cache;     // horizontal: the card
  Property<LayoutCache> card_column_cache;  // vertical: the card's rows
  Property<LayoutCache> logo_row_cache;
  Property<LayoutCache> button_row_cache;
  Property<LayoutCache> link_row_cache;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 4; }

  ComponentRc root_window() const { return parent.lock(); }
  LineEdit* user_field() const;
  LineEdit* password_field() const;
  bool busy() const;

 private:
  float page_width() const;
  float page_height() const;
  LayoutConstraints field_cell(const ConditionalSlot& slot, Orientation o) const;
  std::vector<LayoutConstraints> card_cells(Orientation o, std::vector<RepeaterRange>* repeaters);
  LayoutConstraints card_column_info(Orientation o);
  LayoutConstraints card_cell(Orientation o);
  std::vector<LayoutConstraints> page_cells(Orientation o);
  LayoutConstraints row_info(const LayoutConstraints& cell, Orientation o, float spacing, Padding padding);
  LayoutConstraints logo_cell(Orientation o) const;
  LayoutConstraints caption_cell(Orientation o) const;
  void press_submit();
};

}  // namespace arwk::ui
