/*
 * Builds the frame around the pages: a sidebar of fixed width with the page entries, a status card
 * and the version, beside a host that shows the current page. State lives in the main window,
 * which bindings reach through a weak link; a click on an entry writes current_page there, and
 * that recolours the entries and decides which page slot is filled. For layout, the *_info() and
 * *_cells() methods gather size limits from the texts upwards, and the caches bound in init()
 * solve them from the window size downwards. item_geometry() then reads rectangles out of the
 * caches. The tree, the item list, the geometry and the accessibility methods share one node
 * numbering, so a change to one has to be carried through the others.
 */
#include "ui/shell/app_shell.h"

#include <cmath>

#include "ui/common/icons.h"
#include "ui/common/status_level.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kColumnSpacingPx = 4;
constexpr float kColumnPaddingTopPx = 16;
constexpr float kColumnPaddingBottomPx = 12;
constexpr float kColumnPaddingSidePx = 12;
constexpr float kEntrySpacingPx = 12;
constexpr float kEntryPaddingStartPx = 14;
constexpr float kIconPx = 20;
constexpr float kCardPaddingPx = 12;
constexpr float kCardSpacingPx = 6;
// The sidebar's 204 px less 12 px of column padding and 12 px of card padding on both sides: 204 -
// 24 - 24 = 156. It has to be changed together with those.
constexpr float kCardTextWidthPx = 156;
constexpr float kStatusRowSpacingPx = 8;
constexpr float kDotPx = 12;

// Indexed by page number, so the order has to match page_title() and the page slots.
constexpr IconPicture kEntryIcons[kPageCount] = {IconPicture::Play,   IconPicture::Target,  IconPicture::Viewfinder,
                                                 IconPicture::Camera, IconPicture::Sliders, IconPicture::Help};

// No minimum, no upper bound and a stretch of 1: such a cell takes the room the others leave.
LayoutConstraints stretchy() { return {kUnboundedPx, 100, 0, 0, 0, 1}; }
LayoutConstraints fixed_px(float px) { return {px, 100, px, 0, px, 0}; }
// Pinned by equal minimum and maximum like fixed_px(), although it has a stretch of 1.
LayoutConstraints dot_cell() { return {kDotPx, 100, kDotPx, 0, 0, 1}; }

// Pins the size but leaves the measured stretch as it was, which is why some callers cap that
// themselves.
LayoutConstraints with_fixed(LayoutConstraints c, float px) {
  c.min = c.max = px;
  return c;
}


// current_page arrives as a double, so it is compared with a tolerance: 2.9999999 counts as page
// 3, while 2.5 matches no page.
bool page_is(double page, int k) { return std::abs(page - k) < 1e-6; }

}  // namespace

// Empty when there is no shell or when the main window has gone, so callers must test the result.
// The cast is unchecked: the handle has to be an AppShell's.
ComponentRc AppShell::root_window(ComponentRc shell) {
  ComponentRc root;
  if (shell) root = static_cast<AppShell&>(*shell).root_link.lock();
  // Lets go of the shell before returning, so the caller is left holding the main window alone.
  shell.reset();
  return root;
}

// The type name is compared first because the cast itself checks nothing. The result is a plain
// pointer that does not keep the shell alive; it is null if the page has no parent or hangs under
// something else.
AppShell* shell_of(ComponentBase& page) {
  ComponentRc p = page.parent.lock();
  if (!p || std::string_view(p->type_name()) != AppShell::kTypeName) return nullptr;
  return static_cast<AppShell*>(p.get());
}

// Built once and shared. Siblings get consecutive numbers, then each one's subtree follows in
// turn: root 0, sidebar and host 1 and 2, the sidebar's children 3 to 12, five nodes per entry
// from 13 to 42, and the inside of the status card 43 to 48.
std::span<const ItemNode> AppShell::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    std::vector<TreeShape> side{node()};
    for (int k = 0; k < kPageCount; ++k)
      side.push_back(accessible_node({node(), node({accessible_node()}), accessible_node(), node()}));
    side.push_back(node());
    side.push_back(node({node({node({node(), node()}), accessible_node()}), accessible_node()}));
    side.push_back(accessible_node());
    // The host's children come after the whole sidebar, so the page slots take the numbers after
    // 48.
    std::vector<TreeShape> host;
    for (int k = 0; k < kPageCount; ++k) host.push_back(dynamic_node(k));
    return build_node_array(node({node(side), node(host)}));
  }();
  return nodes;
}

// The position in this list has to equal the node number.
std::vector<Item*> AppShell::items() {
  std::vector<Item*> v{&root, &sidebar, &page_host, &border_line};
  for (SidebarEntry& e : entries) v.push_back(&e.background);
  v.insert(v.end(), {&spacer, &status_card, &version_label});
  // The icon comes last in its group because it is the child of icon_box, and so is numbered after
  // the entry's four direct children.
  for (SidebarEntry& e : entries) v.insert(v.end(), {&e.selection_bar, &e.icon_box, &e.label, &e.area, &e.icon});
  v.insert(v.end(), {&status_row, &status_text, &dot_box, &status_title, &dot_glow, &dot});
  return v;
}

// Without a main window the size is 0, and the layouts are solved for that instead of failing.
float AppShell::window_width() {
  ComponentRc r = root_window();
  return r ? main_window_of(r).width() : 0.f;
}

float AppShell::content_height() {
  ComponentRc r = root_window();
  return r ? layout_cache_read(main_window_of(r).window_layout_cache) : 0.f;
}

void AppShell::init() {
  // root_window() goes through this link, so the parent has to be set before init() runs. The
  // bindings below capture `this` and references to the entries, so the shell must stay at its
  // address afterwards.
  root_link = parent;
  // Within init() this name hides the member item `root`; here it is the lookup of the main
  // window.
  auto root = [this] { return root_window(); };
  // Falls back to page 0, in step with the slot conditions further down, which also pick page 0
  // when there is no main window.
  auto page = [root]() -> double {
    ComponentRc r = root();
    return r ? main_window_of(r).current_page.get() : 0;
  };

  sidebar.background.set(Colour::hex("#0D121C"));
  border_line.background.set(Colour::hex("#1B2333"));
  status_card.background.set(Colour::hex("#121A27"));
  status_card.border_radius.set(12);
  version_label.font_size.set(11);
  version_label.colour.set(Colour::hex("#5F6B7E"));
  version_label.text.set_binding([root] {
    ComponentRc r = root();
    return "Version " + (r ? main_window_of(r).app_version.get() : std::string());
  });

  for (int k = 0; k < kPageCount; ++k) {
    SidebarEntry& e = entries[k];
    // `k` is captured by value because the bindings run long after the loop has ended.
    auto selected = [page, k] { return page_is(page(), k); };
    e.background.border_radius.set(10);
    e.background.background.set_animated_binding(
        [&e, selected] {
          // Selection is tested before hover, so the selected entry looks the same under the
          // pointer.
          if (selected()) return Brush(Colour::hex("#1B2436"));
          return Brush(e.area.has_hover.get() ? Colour::hex("#151C2A") : Colour());
        },
        Animation{kSidebarFadeMs});
    e.selection_bar.border_radius.set(2);
    e.selection_bar.background.set_binding(
        [selected] { return Brush(selected() ? Colour::hex("#E5484D") : Colour()); });
    e.icon.source.set(icon_image(kEntryIcons[k]));
    e.icon.colorize.set_binding([&e, selected] {
      if (selected()) return Colour::hex("#FFFFFF");
      return Colour::hex(e.area.has_hover.get() ? "#DFE6F1" : "#8A96A8");
    });
    e.label.text.set(page_title(k));
    e.label.font_size.set(14);
    e.label.vertical_alignment.set(TextVAlign::Center);
    e.label.colour.set_binding([&e, selected] {
      if (selected()) return Colour::hex("#FFFFFF");
      return Colour::hex(e.area.has_hover.get() ? "#DFE6F1" : "#9AA5B6");
    });
    e.label.font_weight.set_binding([selected] { return selected() ? 600 : 400; });
    e.area.enabled.set(true);
    e.area.cursor.set(MouseCursor::Pointer);
    e.area.clicked.set_handler([&e] { e.clicked.call(); });
    e.clicked.set_handler([this, k] {
      // current_page is written before the callback, so a handler of page_selected already sees
      // the new page. The main window is looked up again for the call, as the write may have set
      // other code running.
      if (ComponentRc r = root_window()) main_window_of(r).current_page.set(k);
      if (ComponentRc r = root_window()) main_window_of(r).page_selected.call(k);
    });
    // Icon and label in a row: the icon at 14, the label at 14 + 20 + 12 = 46. item_geometry()
    // reads the icon's cell from entries 0 and 1 and the label's from 2 and 3.
    e.row_cache.set_binding([this, &e] {
      BoxLayout b{kSidebarEntryWidthPx, kEntrySpacingPx, {kEntryPaddingStartPx, 0}, LayoutAlignment::Stretch, {}, {}};
      b.cells = {fixed_px(kIconPx), text_layout_info(e.label, Orientation::Horizontal, 0)};
      return solve_box_layout(b);
    });
    // Centres the icon, pinned to 20 px whatever the picture's own size, in the height of the
    // entry.
    e.icon_box_cache.set_binding([&e] {
      LayoutConstraints c = with_fixed(image_layout_info(e.icon.source.get(), Orientation::Vertical, kIconPx), kIconPx);
      return solve_box_layout({kSidebarEntryHeightPx, 0, {}, LayoutAlignment::Center, {c}, {}});
    });
  }

  status_text.font_size.set(11);
  status_text.colour.set(Colour::hex("#9AA5B6"));
  status_text.wrap.set(TextWrap::WordWrap);
  status_text.text.set_binding([root] {
    ComponentRc r = root();
    return r ? main_window_of(r).web_game_status_text.get() : std::string();
  });
  status_title.font_size.set(13);
  status_title.font_weight.set(600);
  status_title.colour.set(Colour::hex("#F3F6FB"));
  // The name has 156 - 12 - 8 = 136 px beside the dot; a longer one is cut with an ellipsis.
  status_title.overflow.set(TextOverflow::Elide);
  status_title.text.set_binding([root] {
    ComponentRc r = root();
    return r ? main_window_of(r).account_name.get() : std::string();
  });
  // Without a main window this gives 0, which is also a real state, so the dot then has that
  // state's colour.
  auto connection = [root]() -> double {
    ComponentRc r = root();
    return r ? main_window_of(r).connection_state.get() : 0;
  };
  // Half the dot's size as radius makes it a circle; the glow takes the same so that the shapes
  // match.
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([connection] { return Brush(level_colour(connection())); });
  dot_glow.border_radius.set(kDotPx / 2);
  dot_glow.blur.set(8);
  dot_glow.colour.set_binding([connection] { return glow_colour(level_colour(connection())); });

  // Layout.
  sidebar_column_height.set_binding([this] { return content_height(); });
  page_host_height.set_binding([this] { return content_height(); });
  // Two cells, the pinned sidebar and the host with the rest. A window of 1204 gives starts and
  // sizes 0, 204, 204, 1000.
  outer_layout_cache.set_binding([this] {
    BoxLayout b{window_width(), 0, {}, LayoutAlignment::Stretch, {sidebar_cell(Orientation::Horizontal), stretchy()}, {}};
    return solve_box_layout(b);
  });
  page_host_width.set_binding([this] { return layout_cache_read(outer_layout_cache); });
  // First in a chain: the card's cache takes its height from this one, and the dot box takes its
  // height from the card's.
  sidebar_column_cache.set_binding([this] {
    BoxLayout b{sidebar_column_height.get(), kColumnSpacingPx, {kColumnPaddingTopPx, kColumnPaddingBottomPx},
                LayoutAlignment::Stretch, sidebar_cells(Orientation::Vertical), {}};
    return solve_box_layout(b);
  });
  status_card_cache.set_binding([this] {
    // The status card is cell 7, after six entries and the spacer, so its size is at 2 × 7 + 1 =
    // 15. Another cell in front of it would move this index.
    BoxLayout b{cache_entry(sidebar_column_cache.get(), 15), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                LayoutAlignment::Stretch, {}, {}};
    b.cells = {status_row_info(Orientation::Vertical),
               text_layout_info(status_text, Orientation::Vertical, kCardTextWidthPx)};
    return solve_box_layout(b);
  });
  // Puts the dot at 0 and the title at 12 + 8 = 20.
  status_row_cache.set_binding([this] {
    BoxLayout b{kCardTextWidthPx, kStatusRowSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    b.cells = {fixed_px(kDotPx), text_layout_info(status_title, Orientation::Horizontal, 0)};
    return solve_box_layout(b);
  });
  dot_box_cache.set_binding([this] {
    return solve_box_layout(
        {cache_entry(status_card_cache.get(), 1), 0, {}, LayoutAlignment::Center, {dot_cell()}, {}});
  });

  // The conditions compare one number with different pages, so at most one slot is filled at a
  // time.
  for (int k = 0; k < kPageCount; ++k) {
    pages[k].condition.set_binding([root, k] {
      ComponentRc r = root();
      return r ? page_is(main_window_of(r).current_page.get(), k) : k == 0;
    });
    // The page's constructor function is looked up in shell_children() when the slot asks for a
    // page, not while init() runs.
    pages[k].factory = [this, k](ComponentBase& host) { return shell_children().pages[k](host, pages[k]); };
  }
}

// Has to describe the same cells as row_cache and icon_box_cache. Along the row the widths add up
// with gap and padding; across it icon and label lie side by side, so they are combined instead of
// summed.
LayoutConstraints AppShell::entry_row_info(SidebarEntry& e, Orientation o) {
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[] = {fixed_px(kIconPx), text_layout_info(e.label, o, 0)};
    return box_layout_info(cells, kEntrySpacingPx, {kEntryPaddingStartPx, 0}, LayoutAlignment::Stretch);
  }
  const LayoutConstraints icon = with_fixed(image_layout_info(e.icon.source.get(), o, kIconPx), kIconPx);
  const LayoutConstraints cells[] = {box_layout_info(std::span(&icon, 1), 0, {}, LayoutAlignment::Center),
                                     text_layout_info(e.label, o, 0)};
  return box_layout_info_ortho(cells, {});
}

LayoutConstraints AppShell::status_row_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[] = {fixed_px(kDotPx), text_layout_info(status_title, o, 0)};
    return box_layout_info(cells, kStatusRowSpacingPx, {}, LayoutAlignment::Stretch);
  }
  const LayoutConstraints d = dot_cell();
  const LayoutConstraints cells[] = {box_layout_info(std::span(&d, 1), 0, {}, LayoutAlignment::Center),
                                     text_layout_info(status_title, o, 0)};
  return box_layout_info_ortho(cells, {});
}

// The text is measured at 156 px, the width it wraps at, so a longer status makes the card taller.
// The height is 12 + row + 6 + text + 12.
LayoutConstraints AppShell::status_card_info(Orientation o) {
  if (o == Orientation::Vertical) {
    const LayoutConstraints cells[] = {status_row_info(o), text_layout_info(status_text, o, kCardTextWidthPx)};
    return box_layout_info(cells, kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch);
  }
  const LayoutConstraints cells[] = {status_row_info(o), text_layout_info(status_text, o, kCardTextWidthPx)};
  return box_layout_info_ortho(cells, {kCardPaddingPx, kCardPaddingPx});
}

// The order ties cell, cache and node together: cell i is at 2i and 2i + 1 of the column cache and
// is node 4 + i.
std::vector<LayoutConstraints> AppShell::sidebar_cells(Orientation o) {
  std::vector<LayoutConstraints> cells;
  for (SidebarEntry& e : entries) {
    if (o == Orientation::Vertical) {
      LayoutConstraints c = with_fixed(entry_row_info(e, Orientation::Vertical), kSidebarEntryHeightPx);
      // Capped so that an entry's measured stretch cannot outweigh the spacer's 1.
      c.stretch = std::min(c.stretch, 1.f);
      cells.push_back(c);
    } else {
      cells.push_back(entry_row_info(e, Orientation::Horizontal));
    }
  }
  // The spacer takes the free height, which pushes the card and the version to the bottom.
  cells.push_back(stretchy());
  cells.push_back(status_card_info(o));
  cells.push_back(text_layout_info(version_label, o, kSidebarEntryWidthPx));
  return cells;
}

LayoutConstraints AppShell::sidebar_column_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = sidebar_cells(o);
  if (o == Orientation::Vertical)
    return box_layout_info(cells, kColumnSpacingPx, {kColumnPaddingTopPx, kColumnPaddingBottomPx},
                           LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {kColumnPaddingSidePx, kColumnPaddingSidePx});
}

LayoutConstraints AppShell::sidebar_cell(Orientation o) {
  LayoutConstraints c = sidebar_column_info(o);
  // Pinned across, so long labels or account names cannot widen the sidebar; its height stays as
  // measured.
  if (o == Orientation::Horizontal) c = with_fixed(c, kSidebarWidthPx);
  c.stretch = std::min(c.stretch, 1.f);
  return c;
}

LayoutConstraints AppShell::layout_info(Orientation o) {
  const LayoutConstraints cells[] = {sidebar_cell(o), stretchy()};
  if (o == Orientation::Horizontal) return box_layout_info(cells, 0, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

// Rectangles are relative to the parent item: an icon starts at x 0 of its icon box, not of the
// entry. Numbers without an item here, the page slots after 48 among them, give an empty
// rectangle.
ItemRect AppShell::item_geometry(std::uint32_t n) {
  if (n > 48) return {};
  if (n == 0) return {0, 0, window_width(), content_height()};
  if (n == 1) return {cache_entry(outer_layout_cache.get(), 0), 0, kSidebarWidthPx, content_height()};
  if (n == 2) {
    const LayoutCache c = outer_layout_cache.get();
    return {cache_entry(c, 2), 0, cache_entry(c, 3), content_height()};
  }
  // Lies on the last pixel column inside the sidebar, so it takes no width from the page.
  if (n == 3) return {kSidebarWidthPx - 1, 0, 1, content_height()};
  if (n >= 4 && n <= 12) {
    const LayoutCache c = sidebar_column_cache.get();
    // Node 11, the status card, gives 2 × 7 = 14 for its start and 15 for its size.
    const std::size_t k = 2 * (n - 4);
    const float h = n <= 9 ? kSidebarEntryHeightPx : cache_entry(c, k + 1);
    return {kColumnPaddingSidePx, cache_entry(c, k), kSidebarEntryWidthPx, h};
  }
  if (n >= 13 && n <= 42) {
    // Five nodes per entry: node 25 is 12 after 13, so it belongs to entry 2 and is part 2, the
    // label.
    SidebarEntry& e = entries[(n - 13) / 5];
    switch ((n - 13) % 5) {
      // Fixed numbers that no cache feeds; a different entry height would leave the bar off
      // centre.
      case 0: return {0, 11, 3, 22};
      case 1: {
        const LayoutCache c = e.row_cache.get();
        return {cache_entry(c, 0), 0, cache_entry(c, 1), kSidebarEntryHeightPx};
      }
      case 2: {
        const LayoutCache c = e.row_cache.get();
        return {cache_entry(c, 2), 0, cache_entry(c, 3), kSidebarEntryHeightPx};
      }
      case 3: return {0, 0, kSidebarEntryWidthPx, kSidebarEntryHeightPx};
      default: return {0, cache_entry(e.icon_box_cache.get(), 0), kIconPx, kIconPx};
    }
  }
  switch (n) {
    case 43: {
      const LayoutCache c = status_card_cache.get();
      return {kCardPaddingPx, cache_entry(c, 0), kCardTextWidthPx, cache_entry(c, 1)};
    }
    case 44: {
      const LayoutCache c = status_card_cache.get();
      return {kCardPaddingPx, cache_entry(c, 2), kCardTextWidthPx, cache_entry(c, 3)};
    }
    case 45: {
      const LayoutCache c = status_row_cache.get();
      return {cache_entry(c, 0), 0, cache_entry(c, 1), cache_entry(status_card_cache.get(), 1)};
    }
    case 46: {
      const LayoutCache c = status_row_cache.get();
      return {cache_entry(c, 2), 0, cache_entry(c, 3), cache_entry(status_card_cache.get(), 1)};
    }
    // Glow and dot share one rectangle, so the blur spreads evenly around the dot.
    case 47:
    case 48: return {0, cache_entry(dot_box_cache.get(), 0), kDotPx, kDotPx};
    default: return {};
  }
}

// The entry's background carries the button role for the whole row; its hover bar, icon box and
// touch area report none.
AccessibleRole AppShell::accessible_role(std::uint32_t n) {
  if (n >= 4 && n <= 9) return AccessibleRole::Button;
  if (n >= 13 && n <= 42) {
    const std::uint32_t part = (n - 13) % 5;
    if (part == 2) return AccessibleRole::Text;
    if (part == 4) return AccessibleRole::Image;
    return AccessibleRole::None;
  }
  if (n == 12 || n == 44 || n == 46) return AccessibleRole::Text;
  return AccessibleRole::None;
}

// Labels are the one kind answered. False means there is no text, which goes for the icons too
// although they have a role.
bool AppShell::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  if (n >= 4 && n <= 9) {
    out = page_title(static_cast<int>(n - 4));
    return true;
  }
  // Picks the label nodes 15, 20 and so on up to 40: node 25 gives (25 - 15) / 5 = page 2.
  if (n >= 15 && n <= 40 && (n - 15) % 5 == 0) {
    out = page_title(static_cast<int>((n - 15) / 5));
    return true;
  }
  if (n == 12) {
    out = version_label.text.get();
    return true;
  }
  // Read from the main window rather than the text items, so the whole name is reported even where
  // the display cuts it.
  if (n == 44 || n == 46) {
    ComponentRc r = root_window();
    if (!r) return false;
    out = n == 44 ? main_window_of(r).web_game_status_text.get() : main_window_of(r).account_name.get();
    return true;
  }
  return false;
}

}  // namespace arwk::ui
