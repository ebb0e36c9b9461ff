/*
 * Turns the root window's camera level and connection state into two dot-and-label pills laid out
 * in the title row. Size requests go outwards: the label's text gives a pill's constraints, and
 * layout_info combines both pills. The width granted comes back through title_row_cache into
 * bar_cache, then into each pill's `width` and box_cache, from which item_geometry reads the
 * rectangles. The pills' and the bar's caches hold a position and a size per cell, so cell k sits
 * at entries 2k and 2k + 1.
 */
#include "ui/shell/status_bar.h"

#include "ui/common/status_level.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kBarSpacingPx = 8;
constexpr float kBarPaddingEndPx = 12;
constexpr float kPillSpacingPx = 7;
constexpr float kPillPaddingStartPx = 9;
constexpr float kPillPaddingEndPx = 11;

LayoutConstraints dot_constraints() { return {kPillDotPx, 100, kPillDotPx, 0, 0, 1}; }

LayoutConstraints pill_fixed_height() { return {kPillHeightPx, 100, kPillHeightPx, 0, kPillHeightPx, 0}; }

}  // namespace

void StatusPill::init() {
  box.background.set(Colour::hex("#121A27"));
  box.border_colour.set(Colour::hex("#222C3D"));
  box.border_width.set(1);
  box.border_radius.set(12);
  dot.border_radius.set(kPillDotPx / 2);
  dot.background.set_binding([this] { return Brush(level_colour(state.get())); });
  text.text.set_binding([this] { return label.get(); });
  text.font_size.set(11);
  text.colour.set(Colour::hex("#C4CEDE"));
  text.vertical_alignment.set(TextVAlign::Center);
  // Padding and gap take 9 + 7 + 11 = 27 px of the width; with the dot cell 8 px wide the label
  // starts at 9 + 8 + 7 = 24.
  box_cache.set_binding([this] {
    BoxLayout b{width.get(), kPillSpacingPx, {kPillPaddingStartPx, kPillPaddingEndPx}, LayoutAlignment::Stretch,
                {}, {}};
    b.cells = {dot_constraints(), text_layout_info(text, Orientation::Horizontal, 0)};
    return solve_box_layout(b);
  });
  dot_cell_cache.set_binding([] {
    return solve_box_layout({kPillHeightPx, 0, {}, LayoutAlignment::Center, {dot_constraints()}, {}});
  });
  // Built from constants alone: the 24 px pill is centred in the 42 px title bar and so starts at
  // y = 9.
  cell_cache.set_binding([] {
    return solve_box_layout({kTitleBarHeightPx, 0, {}, LayoutAlignment::Center, {pill_fixed_height()}, {}});
  });
}

LayoutConstraints StatusPill::layout_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[] = {dot_constraints(), text_layout_info(text, o, 0)};
    return box_layout_info(cells, kPillSpacingPx, {kPillPaddingStartPx, kPillPaddingEndPx}, LayoutAlignment::Stretch);
  }
  const LayoutConstraints cells[] = {dot_constraints(), text_layout_info(text, o, 0)};
  return box_layout_info_ortho(cells, {});
}

// Along y the label's own height is ignored, so a taller font cannot move or stretch the pill.
// Along x the stretch is zeroed so that the cell makes no claim on spare width.
LayoutConstraints StatusPill::cell_info(Orientation o) {
  if (o == Orientation::Vertical) {
    const LayoutConstraints c = pill_fixed_height();
    return box_layout_info(std::span(&c, 1), 0, {}, LayoutAlignment::Center);
  }
  LayoutConstraints c = layout_info(o);
  c.stretch = 0;
  return c;
}

std::span<const ItemNode> StatusBar::item_tree_nodes() {
  auto pill = [] { return node({node({node()}), accessible_node()}); };
  static const std::vector<ItemNode> nodes = build_node_array(node({node({pill()}), node({pill()})}));
  return nodes;
}

// The position in this list is the node number. Siblings are numbered before their children, so
// each label comes ahead of the dot, which is the dot cell's child; pill_rect counts the same way.
std::vector<Item*> StatusBar::items() {
  return {&bar,          &camera_cell,     &connection_cell, &camera.box,     &camera.dot_cell, &camera.text,
          &camera.dot,   &connection.box,  &connection.dot_cell, &connection.text, &connection.dot};
}

void StatusBar::init() {
  camera.init();
  connection.init();
  camera.label.set("Kamera");
  // Locked anew at each evaluation, since a stored strong handle would let the child keep its own
  // parent alive. With the parent gone both states fall back to 3, the value a pill starts with.
  auto root = [this]() -> ComponentRc { return parent.lock(); };
  camera.state.set_binding([root] {
    ComponentRc r = root();
    return r ? main_window_of(r).camera_status_level.get() : 3;
  });
  connection.state.set_binding([root] {
    ComponentRc r = root();
    return r ? main_window_of(r).connection_state.get() : 3;
  });
  connection.label.set_binding([this] { return connection_label(connection.state.get()); });
  // cell_info works from text and constants, not from `width`, so the pill widths taken from this
  // cache do not feed back into it.
  bar_cache.set_binding([this] {
    BoxLayout b{bar_width(), kBarSpacingPx, {0, kBarPaddingEndPx}, LayoutAlignment::Stretch, {}, {}};
    b.cells = {camera.cell_info(Orientation::Horizontal), connection.cell_info(Orientation::Horizontal)};
    return solve_box_layout(b);
  });
  camera.width.set_binding([this] { return cache_entry(bar_cache.get(), 1); });
  connection.width.set_binding([this] { return cache_entry(bar_cache.get(), 3); });
}

float StatusBar::bar_width() {
  ComponentRc r = parent.lock();
  return r ? layout_cache_read_indexed(main_window_of(r).title_row_cache, 9) : 0.f;
}

// Pills wanting 80 and 100 px ask for 80 + 8 + 100 + 12 = 200 px along x: the end is padded, the
// start is not.
LayoutConstraints StatusBar::layout_info(Orientation o) {
  const LayoutConstraints cells[] = {camera.cell_info(o), connection.cell_info(o)};
  if (o == Orientation::Horizontal) {
    LayoutConstraints c = box_layout_info(cells, kBarSpacingPx, {0, kBarPaddingEndPx}, LayoutAlignment::Stretch);
    c.stretch = 0;
    return c;
  }
  return box_layout_info_ortho(cells, {});
}

// Rectangles are relative to the enclosing item, hence the zero x of the pill in its cell and of
// the dot in its own.
ItemRect StatusBar::pill_rect(StatusPill& pill, std::uint32_t local) {
  switch (local) {
    case 0: return {0, cache_entry(pill.cell_cache.get(), 0), pill.width.get(), kPillHeightPx};
    case 1: {
      const LayoutCache c = pill.box_cache.get();
      return {cache_entry(c, 0), 0, cache_entry(c, 1), kPillHeightPx};
    }
    case 2: {
      const LayoutCache c = pill.box_cache.get();
      return {cache_entry(c, 2), 0, cache_entry(c, 3), kPillHeightPx};
    }
    case 3: return {0, cache_entry(pill.dot_cell_cache.get(), 0), kPillDotPx, kPillDotPx};
    default: return {};
  }
}

ItemRect StatusBar::item_geometry(std::uint32_t n) {
  switch (n) {
    case 0: {
      ComponentRc r = parent.lock();
      if (!r) return {0, 0, 0, kTitleBarHeightPx};
      MainWindow& mw = main_window_of(r);
      return {layout_cache_read_indexed(mw.title_row_cache, 8), 0, layout_cache_read_indexed(mw.title_row_cache, 9),
              kTitleBarHeightPx};
    }
    case 1:
    case 2: {
      const LayoutCache c = bar_cache.get();
      const std::size_t k = 2 * (n - 1);
      return {cache_entry(c, k), 0, cache_entry(c, k + 1), kTitleBarHeightPx};
    }
    case 3: return pill_rect(camera, 0);
    case 4: return pill_rect(camera, 1);
    case 5: return pill_rect(camera, 2);
    case 6: return pill_rect(camera, 3);
    case 7: return pill_rect(connection, 0);
    case 8: return pill_rect(connection, 1);
    case 9: return pill_rect(connection, 2);
    case 10: return pill_rect(connection, 3);
    default: return {};
  }
}

bool StatusBar::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  if (n == 5) out = camera.label.get();
  else if (n == 9) out = connection.label.get();
  else return false;
  return true;
}

}  // namespace arwk::ui
