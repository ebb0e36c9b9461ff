/*
 * Builds the scrolled account and privacy column and answers questions about it by node number.
 * init() sets the texts and styles, binds live values to the main window and binds four layout
 * caches, from which item_geometry() reads offsets and sizes. The two card caches take their
 * heights from the column cache, which in turn is solved from the cards' constraints. The node
 * numbers follow from the tree in item_tree_nodes(), so the tree, items(), the cell order and the
 * switches over nodes have to change together.
 */
#include "ui/settings/account_page.h"

#include <algorithm>

#include "ui/common/page_heading.h"
#include "ui/common/status_level.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kPagePaddingPx = 24, kColumnSpacingPx = 12;
constexpr float kCardPaddingPx = 18, kCardSpacingPx = 8;
constexpr float kDotPx = 12, kDotGapPx = 10;
constexpr std::uint32_t kSignOutLayerNode = 13;

const char* const kOneBoardNote =
    "Pro Konto ist ein Board aktiv. Meldest du dich an einem anderen Board-Ger\xC3\xA4t (Board-PC, Handy) an, wird "
    "diese App abgemeldet.";
// The literal is split after \xBC because a hex escape takes in as many hex digits as follow:
// joined up, the "c" of the next word would become part of the escape.
const char* const kPrivacyText =
    "Die Erkennung l\xC3\xA4uft komplett auf diesem PC. An Arrowmark gehen: deine Anmeldung, die erkannten W\xC3\xBCrfe "
    "f\xC3\xBCr das Web-Spiel und \xE2\x80\x93 nur wenn das Web-Spiel es anfordert \xE2\x80\x93 das Livebild des "
    "Boards. Diagnose-Berichte mit Kamerabildern nur mit deiner ausdr\xC3\xBC" "cklichen Zustimmung (Einstellungen), "
    "widerrufbar.";

// Maximum, minimum and preferred size are all px and the stretch is 0, so the cell neither grows
// nor shrinks.
LayoutConstraints fixed(float px) { return {px, 100, px, 0, px, 0}; }

// Down the card the cells add up, with spacing between them and padding at both ends; across it
// they lie over one another, so there is padding but no spacing.
LayoutConstraints card_info(const std::vector<LayoutConstraints>& cells, Orientation o) {
  if (o == Orientation::Vertical)
    return box_layout_info(cells, kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {kCardPaddingPx, kCardPaddingPx});
}

}  // namespace

void AccountPage::init() {
  install_scroll([](ComponentBase& view, const DynamicSlot& slot) {
    return make_child_component<AccountColumn>(view, slot);
  });
}

std::span<const ItemNode> AccountColumn::item_tree_nodes() {
  // Built once and kept static, because the returned span points into this vector. A node's
  // children are numbered in a row before their own subtrees, which gives 1 to 4 for the column's
  // children and 5 to 8 for those of the account card.
  static const std::vector<ItemNode> nodes = [] {
    const TreeShape status_row = node({node({node(), node()}), accessible_node()});
    const TreeShape sign_out_row = node({TextButtonParts::tree_shape(0)});
    const TreeShape account = node({status_row, accessible_node(), accessible_node(), sign_out_row});
    const TreeShape privacy = node({accessible_node(), accessible_node(), accessible_node()});
    std::vector<TreeShape> links;
    for (int i = 0; i < 4; ++i) links.push_back(accessible_node({node()}));
    return build_node_array(node({accessible_node(), account, privacy, node(links)}));
  }();
  return nodes;
}

std::vector<Item*> AccountColumn::items() {
  // The order is that of the node numbers: column 0, its children 1 to 4, the account card's
  // content from 5, then the button, the privacy card and the links. The link texts (22 to 25) all
  // come before the touch areas (26 to 29), hence two loops.
  std::vector<Item*> v{&column,     &heading,      &account_card,   &privacy_card,   &footer.root,
                       &status_row, &web_game_line, &one_board_note, &sign_out_row,  &dot_box,
                       &account_line, &glow,        &dot};
  for (Item* i : sign_out.items()) v.push_back(i);
  for (Item* i : {static_cast<Item*>(&privacy_title), static_cast<Item*>(&privacy_text),
                  static_cast<Item*>(&diagnostics_line)})
    v.push_back(i);
  for (LinkText& l : footer.links) v.push_back(&l.text);
  for (LinkText& l : footer.links) v.push_back(&l.area);
  return v;
}

void AccountColumn::init() {
  // Turns a member pointer into a binding that looks the window up at each evaluation, so no
  // window handle is held; without a window the text is empty.
  auto root_text = [this](Property<std::string> MainWindow::*member) {
    return [this, member] {
      ComponentRc r = root_window();
      return r ? (main_window_of(r).*member).get() : std::string();
    };
  };
  init_page_heading(heading);
  heading.text.set("Konto & Datenschutz");
  style_card(account_card);
  style_card(privacy_card);

  const Colour muted = Colour::hex("#9AA5B6"), body = Colour::hex("#F3F6FB");
  // Shared by dot and glow so that both change together; without a window it uses level 0.
  auto status_colour = [this] {
    ComponentRc r = root_window();
    return level_colour(r ? main_window_of(r).connection_state.get() : 0);
  };
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([status_colour] { return Brush(status_colour()); });
  glow.border_radius.set(kDotPx / 2);
  glow.blur.set(8);
  glow.colour.set_binding([status_colour] { return glow_colour(status_colour()); });
  account_line.text.set_binding(root_text(&MainWindow::account_name));
  account_line.font_size.set(16);
  account_line.font_weight.set(700);
  account_line.colour.set(body);
  web_game_line.text.set_binding(root_text(&MainWindow::web_game_status_text));
  web_game_line.font_size.set(13);
  web_game_line.colour.set(muted);
  web_game_line.wrap.set(TextWrap::WordWrap);
  one_board_note.text.set(kOneBoardNote);
  one_board_note.font_size.set(12);
  one_board_note.colour.set(muted);
  one_board_note.wrap.set(TextWrap::WordWrap);

  sign_out.install(*this, kSignOutKeyNode, "Abmelden", dark_text_button_style());
  // Entry 1 is the size of the row's first cell; entry 0 is its offset.
  sign_out.width.set_binding([this] { return cache_entry(sign_out_cache.get(), 1); });
  sign_out.clicked.set_handler([this] {
    if (ComponentRc r = root_window()) main_window_of(r).logout.call();
  });
  sign_out.icon_slot.condition.set(false);  // the button shows no icon
  sign_out.icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };

  privacy_title.text.set("DATENSCHUTZ");
  privacy_title.font_size.set(12);
  privacy_title.font_weight.set(700);
  privacy_title.letter_spacing.set(1);
  privacy_title.colour.set(muted);
  privacy_text.text.set(kPrivacyText);
  privacy_text.font_size.set(13);
  privacy_text.colour.set(body);
  privacy_text.wrap.set(TextWrap::WordWrap);
  diagnostics_line.text.set_binding(root_text(&MainWindow::diagnostics_status_text));
  diagnostics_line.font_size.set(12);
  diagnostics_line.colour.set(muted);
  diagnostics_line.wrap.set(TextWrap::WordWrap);

  footer.init();
  footer.alignment.set(LayoutAlignment::Start);
  footer.width.set_binding([this] { return column_width(); });
  // Caches hold an offset and a size for each cell, so cell k has entries 2k and 2k + 1. The
  // footer is cell 3: offset 6, height 7.
  footer.height.set_binding([this] { return cache_entry(column_cache.get(), 7); });
  footer.link_clicked.set_handler([this](std::string url) {
    if (ComponentRc r = root_window()) main_window_of(r).open_link.call(url);
  });

  // Depends on the viewport height and on the cells, whose heights depend on the wrapping width. A
  // narrower window therefore re-wraps the texts, moves the cards and, through entries 3 and 5,
  // re-solves both card caches.
  column_cache.set_binding([this] {
    return solve_box_layout({viewport_height(), kColumnSpacingPx, {kPagePaddingPx, kPagePaddingPx},
                             LayoutAlignment::Start, column_cells(Orientation::Vertical), {}});
  });
  account_cache.set_binding([this] {
    return solve_box_layout({cache_entry(column_cache.get(), 3), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                             LayoutAlignment::Stretch, account_cells(Orientation::Vertical), {}});
  });
  privacy_cache.set_binding([this] {
    return solve_box_layout({cache_entry(column_cache.get(), 5), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                             LayoutAlignment::Stretch, privacy_cells(Orientation::Vertical), {}});
  });
  // One cell without padding or spacing: the alignment to the start keeps the button from being
  // stretched over the card's inner width.
  sign_out_cache.set_binding([this] {
    return solve_box_layout(
        {inner_width(), 0, {}, LayoutAlignment::Start, {sign_out.constraints(Orientation::Horizontal)}, {}});
  });
}

float AccountColumn::status_row_height() {
  // The dot sets the lower bound, so the row keeps 12 px even if the account line measures less.
  return std::max(text_layout_info(account_line, Orientation::Vertical, 0).preferred, kDotPx);
}

// Widths follow the viewport, whose width follows the horizontal constraints: the cells
// read it only for heights.
std::vector<LayoutConstraints> AccountColumn::account_cells(Orientation o) {
  const float iw = o == Orientation::Vertical ? inner_width() : 0;
  std::vector<LayoutConstraints> cells;
  // The dot and the name stand side by side: for the height the row is one fixed cell, for the
  // width it is the dot, the 10 px gap and the name added up.
  if (o == Orientation::Vertical) {
    cells.push_back(fixed(status_row_height()));
  } else {
    const LayoutConstraints row[] = {fixed(kDotPx), text_layout_info(account_line, o, 0)};
    cells.push_back(box_layout_info(row, kDotGapPx, {}, LayoutAlignment::Stretch));
  }
  cells.push_back(text_layout_info(web_game_line, o, iw));
  cells.push_back(text_layout_info(one_board_note, o, iw));
  cells.push_back(o == Orientation::Vertical ? fixed(kTextButtonHeightPx) : sign_out.constraints(o));
  return cells;
}

std::vector<LayoutConstraints> AccountColumn::privacy_cells(Orientation o) {
  const float iw = o == Orientation::Vertical ? inner_width() : 0;
  return {text_layout_info(privacy_title, o, iw), text_layout_info(privacy_text, o, iw),
          text_layout_info(diagnostics_line, o, iw)};
}

std::vector<LayoutConstraints> AccountColumn::column_cells(Orientation o) {
  // The order fixes the cache entries used elsewhere: heading 0, account card 1, privacy card 2,
  // footer 3. A cell put in between shifts the entries 3, 5 and 7 read in init() and the nodes
  // mapped in item_geometry().
  return {bounded(text_layout_info(heading, o, 0)), bounded(card_info(account_cells(o), o)),
          bounded(card_info(privacy_cells(o), o)), bounded(footer.layout_info(o))};
}

LayoutConstraints AccountColumn::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = column_cells(o);
  if (o == Orientation::Vertical)
    return box_layout_info(cells, kColumnSpacingPx, {kPagePaddingPx, kPagePaddingPx}, LayoutAlignment::Start);
  return box_layout_info_ortho(cells, {kPagePaddingPx, kPagePaddingPx});
}

int AccountColumn::button_local(std::uint32_t n) {
  // Maps nodes 13 to 18 to the button's own 0 to 5, for example 17 to 4, and others to -1. Callers
  // test for l > 0, since the layer (0) is placed by the column itself.
  return n >= kSignOutLayerNode && n <= kSignOutLayerNode + 5 ? static_cast<int>(n - kSignOutLayerNode) : -1;
}

ItemRect AccountColumn::item_geometry(std::uint32_t n) {
  // Rectangles are relative to the parent node, so card content starts at the card's padding, not
  // at the page's. For a viewport 600 px wide, cw is 552 (less 2 * 24) and iw is 516 (less another
  // 2 * 18).
  const float cw = column_width(), iw = inner_width();
  auto cell = [](const LayoutCache& c, std::size_t k, float x, float w) {
    return ItemRect{x, cache_entry(c, 2 * k), w, cache_entry(c, 2 * k + 1)};
  };
  switch (n) {
    case 0: return column_rect(*this);
    case 1:
    case 2:
    case 3:
    case 4: return cell(column_cache.get(), n - 1, kPagePaddingPx, cw);
    case 5:
    case 6:
    case 7:
    case 8: return cell(account_cache.get(), n - 5, kCardPaddingPx, iw);
    case 19:
    case 20:
    case 21: return cell(privacy_cache.get(), n - 19, kCardPaddingPx, iw);
    case 9: return {0, 0, kDotPx, status_row_height()};
    case 10: {
      // The name takes its preferred width and starts at 22 px, after the dot (12) and the gap
      // (10).
      const float w = text_layout_info(account_line, Orientation::Horizontal, 0).preferred;
      return {kDotPx + kDotGapPx, 0, w, status_row_height()};
    }
    case 11:
    // Glow and dot share one rectangle, centred in the row: at a row height of 20 px it starts at
    // y = 4.
    case 12: return {0, (status_row_height() - kDotPx) / 2, kDotPx, kDotPx};
    case kSignOutLayerNode: {
      const LayoutCache r = sign_out_cache.get();
      return {cache_entry(r, 0), 0, cache_entry(r, 1), kTextButtonHeightPx};
    }
    default:
      if (n >= 22 && n <= 25) return footer.link_rect(static_cast<int>(n - 22));
      if (n >= 26 && n <= 29) return footer.touch_rect(static_cast<int>(n - 26));
      if (const int l = button_local(n); l > 0) return sign_out.geometry(static_cast<std::uint32_t>(l));
      return {};
  }
}

AccessibleRole AccountColumn::accessible_role(std::uint32_t n) {
  if (const int l = button_local(n); l > 0) return sign_out.role(static_cast<std::uint32_t>(l));
  switch (n) {
    case 1:
    case 6:
    case 7:
    case 10:
    case 19:
    case 20:
    case 21: return AccessibleRole::Text;
    default: return n >= 22 && n <= 25 ? AccessibleRole::Text : AccessibleRole::None;
  }
}

bool AccountColumn::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  // Kinds other than the label are turned down before the button is asked, and out stays untouched
  // whenever the column itself returns false.
  if (kind != AccessibleKind::Label) return false;
  if (const int l = button_local(n); l > 0) return sign_out.accessible(static_cast<std::uint32_t>(l), kind, out);
  const TextItem* t = nullptr;
  switch (n) {
    case 1: t = &heading; break;
    case 6: t = &web_game_line; break;
    case 7: t = &one_board_note; break;
    case 10: t = &account_line; break;
    case 19: t = &privacy_title; break;
    case 20: t = &privacy_text; break;
    case 21: t = &diagnostics_line; break;
    default:
      if (n >= 22 && n <= 25) t = &footer.links[n - 22].text;
  }
  if (!t) return false;
  out = t->text.get();
  return true;
}

}  // namespace arwk::ui
