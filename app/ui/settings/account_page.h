#pragma once
// The page "Konto & Datenschutz": the heading, the account card (status dot, user name,
// web-game line, the one-board rule, "Abmelden"), the privacy card and the legal links from
// the start of the column, in a scroll view.
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/common/legal_links_footer.h"
#include "ui/common/text_button.h"
#include "ui/settings/scroll_page.h"

namespace arwk::ui {

struct AccountPage : ScrollPage {
  static constexpr const char* kTypeName = "AccountPage";
  void init();
};

// The page's column. Nodes: 0 column (1 heading, 2 account card, 3 privacy card, 4 footer);
// account card: 5 status row (9 dot box (11 glow, 12 dot), 10 account line), 6 web-game
// line, 7 one-board note, 8 sign-out row (13 layer (14 body (15 [0 icon], 16 label, 17 key
// area, 18 touch area))); privacy card: 19 title, 20 text, 21 diagnostics line; footer:
// 22 to 25 its links (26 to 29 their touch areas).
struct AccountColumn : ComponentBase {
  static constexpr const char* kTypeName = "AccountColumn";
  static constexpr std::uint32_t kSignOutKeyNode = 17;

  EmptyItem column;
  TextItem heading;
  FramedRectangleItem account_card, privacy_card;
  LegalLinksFooter footer;
  EmptyItem status_row;
  TextItem web_game_line, one_board_note;
  EmptyItem sign_out_row;
  TextItem privacy_title, privacy_text, diagnostics_line;
  EmptyItem dot_box;
  TextItem account_line;
  DropShadowItem glow;
  FramedRectangleItem dot;
  TextButtonParts sign_out{15};

  Property<LayoutCache> column_cache;   // vertical: heading, account card, privacy card, footer
  Property<LayoutCache> account_cache;  // vertical: status row, web-game line, note, sign-out row
  Property<LayoutCache> privacy_cache;  // vertical: title, text, diagnostics line
  Property<LayoutCache> sign_out_cache; // horizontal: the button

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &sign_out.icon_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  ComponentRc root_window() { return column_root_window(*this); }
  float viewport_width() { return column_viewport_width(*this); }
  float viewport_height() { return column_viewport_height(*this); }
  float column_width() { return viewport_width() - 48; }
  float inner_width() { return viewport_width() - 84; }

 private:
  float status_row_height();
  std::vector<LayoutConstraints> account_cells(Orientation o);
  std::vector<LayoutConstraints> privacy_cells(Orientation o);
  std::vector<LayoutConstraints> column_cells(Orientation o);
  static int button_local(std::uint32_t node);
};

}  // namespace arwk::ui
