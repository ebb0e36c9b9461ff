/*
 * Builds the setup check card: a header with a graded dot and summary, and under it a ScrollView
 * holding one row per line of the main window's model. Sizes travel in two directions. Each
 * SetupCheckRow measures its natural height in layout_info(), and SetupCheckRowList sums these
 * into content_height, which sets the scroll range. The list then solves rows_cache, and each row
 * reads its final height back through row_rect() to place its own parts. Measuring must therefore
 * not read the final heights, or the bindings would depend on themselves.
 */
#include "ui/calibration/setup_check_panel.h"

#include <any>

#include "ui/calibration/auto_calibration_panel.h"
#include "ui/common/hint_text.h"
#include "ui/common/status_level.h"
#include "ui/play/page_support.h"
#include "ui/runtime/scroll_view.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kCardPaddingPx = 14;
constexpr float kCardSpacingPx = 10;
constexpr float kRowsMinPx = 50;
constexpr float kHeaderSpacingPx = 8;
constexpr float kDotPx = 12;
constexpr float kRowsSpacingPx = 8;
constexpr float kRowPaddingPx = 10;
constexpr float kRowSpacingPx = 10;
constexpr float kTextSpacingPx = 2;
constexpr float kMarkerTopPx = 4;
constexpr float kDetailShare = 0.6f;

// Minimum and maximum are both 12 px, so the stretch factor cannot resize the dot.
LayoutConstraints dot_cell() { return {kDotPx, 100, kDotPx, 0, 0, 1}; }
float to_f32(double v) { return static_cast<float>(v); }
}  // namespace

// ---- the card ----

std::span<const ItemNode> SetupCheckPanel::item_tree_nodes() {
  // Nodes are numbered level by level: the card, then header and slot, then the header's cells,
  // then glow and dot. items() and item_geometry() rely on these numbers, so a change to the tree
  // has to be carried into both.
  static const std::vector<ItemNode> nodes =
      build_node_array(node({node({accessible_node(), node({node(), node()}), accessible_node()}), dynamic_node(0)}));
  return nodes;
}

// The height comes from the parent's layout, not from this card's content. The parent is cast
// unchecked and has to be an AutoCalibrationPanel; without a parent the height is 0.
float SetupCheckPanel::card_height() {
  ComponentRc p = parent.lock();
  return p ? static_cast<AutoCalibrationPanel&>(*p).bottom_cell().height : 0.f;
}

void SetupCheckPanel::init() {
  // One level drives dot, glow and summary colour, so the three cannot disagree.
  const auto level = [this] { return root_value<int>(*this, [](MainWindow& m) { return m.setup_check_level.get(); }); };
  card.background.set(Colour::hex("#141B28"));
  card.border_width.set(1);
  card.border_colour.set(Colour::hex("#263146"));
  card.border_radius.set(16);
  title.text.set("AUFBAU-CHECK");
  title.font_size.set(12);
  title.font_weight.set(700);
  title.letter_spacing.set(1);
  title.colour.set(Colour::hex("#9AA5B6"));
  title.vertical_alignment.set(TextVAlign::Center);
  glow.blur.set(8);
  glow.border_radius.set(kDotPx / 2);
  glow.colour.set_binding([level] { return glow_colour(level_colour(level())); });
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([level] { return Brush(level_colour(level())); });
  summary.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.setup_check_summary.get(); }); });
  summary.font_size.set(13);
  summary.font_weight.set(700);
  summary.vertical_alignment.set(TextVAlign::Center);
  summary.colour.set_binding([level] { return level_colour(level()); });

  // The condition is constantly true: the slot serves to nest the ScrollView as a child component,
  // not to show and hide it.
  rows_area_slot.condition.set(true);
  rows_area_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_child_component<ScrollView>(host, rows_area_slot);
    auto& sv = static_cast<ScrollView&>(*c);
    sv.x.set_binding([this] { return rows_area().x; });
    sv.y.set_binding([this] { return rows_area().y; });
    sv.view_width.set(kSetupCheckInnerPx);
    sv.view_height.set_binding([this] { return rows_area().height; });
    sv.horizontal_policy.set(static_cast<int>(ScrollBarPolicy::AlwaysOff));
    // The minimum content height follows the list, so the scroll range changes as rows come, go or
    // wrap differently. The binding holds a plain reference to the list, which has to live as long
    // as the binding does.
    sv.set_content([&sv](ComponentBase& view) {
      ComponentRc list = make_child_component<SetupCheckRowList>(view, sv.content);
      auto& l = static_cast<SetupCheckRowList&>(*list);
      sv.content_min_height.set_binding([&l] { return l.content_height.get(); });
      return list;
    });
    return c;
  };

  // Layout caches hold a position and a size per cell: entries 0 and 1 are the header, 2 and 3 the
  // rows area. The rows area takes what the header leaves; in a 200 px card with a 16 px header it
  // starts at 14 + 16 + 10 = 40 and is 200 - 40 - 14 = 146 high.
  column_cache.set_binding([this] {
    return solve_box_layout({card_height(), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch,
                             {bounded(header_info(Orientation::Vertical)), {kUnboundedPx, 100, kRowsMinPx, 0, 0, 1}},
                             {}});
  });
  // Only the title can take up spare width, which pushes dot and summary to the right edge. With a
  // summary 60 px wide the title gets 312 - 2 * 8 - 12 - 60 = 224, the dot starts at 232 and the
  // summary at 252.
  header_cache.set_binding([this] {
    LayoutConstraints t = text_layout_info(title, Orientation::Horizontal, 0);
    t.stretch = 1;
    return solve_box_layout({kSetupCheckInnerPx, kHeaderSpacingPx, {}, LayoutAlignment::Stretch,
                             {t, dot_cell(), text_layout_info(summary, Orientation::Horizontal, 0)}, {}});
  });
  // Centres the dot in the solved header height, entry 1 of column_cache: a 16 px header puts it
  // at y = (16 - 12) / 2 = 2.
  dot_cache.set_binding([this] {
    return solve_box_layout({cache_entry(column_cache.get(), 1), 0, {}, LayoutAlignment::Center, {dot_cell()}, {}});
  });
}

LayoutConstraints SetupCheckPanel::header_info(Orientation o) {
  LayoutConstraints t = text_layout_info(title, o, 0);
  if (o == Orientation::Horizontal) t.stretch = 1;
  const std::vector<LayoutConstraints> cells = {t, dot_cell(), text_layout_info(summary, o, 0)};
  if (o == Orientation::Horizontal) return box_layout_info(cells, kHeaderSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

// Down the card the parts add up: a 16 px header needs 16 + 50 + 10 + 28 = 104. The rows' real
// heights are left out, since what does not fit is scrolled. Across, header and rows area lie
// above each other, so the wider one counts instead of the sum.
LayoutConstraints SetupCheckPanel::layout_info(Orientation o) {
  const LayoutConstraints h = header_info(o);
  LayoutConstraints c;
  if (o == Orientation::Vertical) {
    c.min = h.min + kRowsMinPx + kCardSpacingPx + 2 * kCardPaddingPx;
    c.preferred = h.preferred + kRowsMinPx + kCardSpacingPx + 2 * kCardPaddingPx;
    c.stretch = 1;
  } else {
    c.min = std::max(h.min, kRowsMinPx) + 2 * kCardPaddingPx;
    c.preferred = std::max(h.preferred, kRowsMinPx) + 2 * kCardPaddingPx;
    c.stretch = std::min(h.stretch, 1.f);
  }
  return c;
}

ItemRect SetupCheckPanel::rows_area() {
  const LayoutCache c = column_cache.get();
  return {kCardPaddingPx, cache_entry(c, 2), kSetupCheckInnerPx, cache_entry(c, 3)};
}

ItemRect SetupCheckPanel::item_geometry(std::uint32_t n) {
  const LayoutCache c = column_cache.get();
  const LayoutCache h = header_cache.get();
  const float header_h = cache_entry(c, 1);
  switch (n) {
    case 0: {
      ComponentRc p = parent.lock();
      return p ? static_cast<AutoCalibrationPanel&>(*p).bottom_cell() : ItemRect{};
    }
    case 1: return {kCardPaddingPx, cache_entry(c, 0), kSetupCheckInnerPx, header_h};
    case 3:
    case 4:
    case 5: {
      // Maps nodes 3, 4, 5 to the cache pairs at 0, 2, 4. Node 5, the summary, reads its x from
      // entry 4 and its width from entry 5.
      const std::size_t k = 2 * (n - 3);
      return {cache_entry(h, k), 0, n == 4 ? kDotPx : cache_entry(h, k + 1), header_h};
    }
    case 6:
    case 7: return {0, cache_entry(dot_cache.get(), 0), kDotPx, kDotPx};
    default: return {};
  }
}

bool SetupCheckPanel::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  if (n == 3) out = title.text.get();
  else if (n == 5) out = summary.text.get();
  else return false;
  return true;
}

// ---- the scrolled list ----

std::span<const ItemNode> SetupCheckRowList::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({dynamic_node(0)}));
  return nodes;
}

void SetupCheckRowList::init() {
  rows.model.set_binding(
      [this] { return root_value<ModelRc>(*this, [](MainWindow& m) { return m.setup_check_rows.get(); }); });
  rows.factory = [this](ComponentBase& host) { return make_child_component<SetupCheckRow>(host, rows); };
  // The index has to be set along with the line, because the row looks up its own rectangle with
  // it. Data of another type leaves the former line in place.
  rows.update_row = [](ComponentBase& instance, int row, const std::any& data) {
    auto& r = static_cast<SetupCheckRow&>(instance);
    r.index.set(row);
    if (const SetupCheckLine* l = std::any_cast<SetupCheckLine>(&data)) r.line.set(*l);
  };
  // The rows keep their natural heights from the top; the content is as tall as they are.
  rows_cache.set_binding([this] {
    BoxLayout b{content_height.get(), kRowsSpacingPx, {}, LayoutAlignment::Start, {}, {}};
    const IndexRange r = rows.range();
    b.repeaters.push_back({0, static_cast<std::uint32_t>(r.end - r.start)});
    for (const ComponentRc& c : rows.instances()) b.cells.push_back(c.ops().layout_info(*c, Orientation::Vertical));
    return solve_box_layout(b);
  });
  content_height.set_binding([this] {
    std::vector<LayoutConstraints> cells;
    // Called for its effect on the slot, as the result is dropped; like in rows_cache, it comes
    // before instances() is read.
    rows.range();
    for (const ComponentRc& c : rows.instances()) cells.push_back(c.ops().layout_info(*c, Orientation::Vertical));
    // Two rows of 50 and 70 px give 50 + 8 + 70 = 128.
    return box_layout_info(cells, kRowsSpacingPx, {}, LayoutAlignment::Start).preferred;
  });
}

float SetupCheckRowList::width() { return kSetupCheckInnerPx; }

// Entry 0 holds the offset at which the repeated cells start, followed there by one pair per row.
// If it is 2, row 1 reads entries 4 and 5. An index past the solved rows gives an empty rectangle,
// so a row not yet in the cache has height 0.
ItemRect SetupCheckRowList::row_rect(int index) {
  const LayoutCache c = rows_cache.get();
  if (c.size() < 2) return {};
  const std::size_t at = static_cast<std::size_t>(c[0]) + 2 * static_cast<std::size_t>(index);
  if (at + 1 >= c.size()) return {};
  return {0, c[at], width(), c[at + 1]};
}

ItemRect SetupCheckRowList::item_geometry(std::uint32_t n) {
  if (n != 0) return {};
  ComponentRc p = parent.lock();
  return p ? static_cast<ScrollView&>(*p).content_rect() : ItemRect{};
}

// ---- one row ----

std::span<const ItemNode> SetupCheckRow::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(
      node({node({node(), node()}), node({node({accessible_node(), accessible_node()}), dynamic_node(0)})}));
  return nodes;
}

float SetupCheckRow::height() {
  ComponentRc p = parent.lock();
  return p ? static_cast<SetupCheckRowList&>(*p).row_rect(index.get()).height : 0.f;
}

// Entry 3 of row_cache is the width of the text column: 312 - 2 * 10 - 12 - 10 = 270 when the
// texts' minimum widths allow it.
float SetupCheckRow::text_width() { return cache_entry(row_cache.get(), 3); }

void SetupCheckRow::init() {
  body.background.set(Colour::hex("#0F1520"));
  body.border_radius.set(10);
  const auto level = [this] { return line.get().level; };
  glow.blur.set(8);
  glow.border_radius.set(kDotPx / 2);
  glow.colour.set_binding([level] { return glow_colour(level_colour(level())); });
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([level] { return Brush(level_colour(level())); });
  title.text.set_binding([this] { return line.get().label; });
  title.font_size.set(13);
  title.font_weight.set(600);
  title.colour.set(Colour::hex("#F3F6FB"));
  detail.text.set_binding([this] { return line.get().detail; });
  detail.font_size.set(12);
  detail.colour.set(Colour::hex("#9AA5B6"));
  detail.wrap.set(TextWrap::WordWrap);
  detail.horizontal_alignment.set(TextHAlign::Right);

  // Without a hint the slot is empty, text_cells() returns the title line alone and the row gets
  // shorter.
  advice_slot.condition.set_binding([this] { return !line.get().hint.empty(); });
  advice_slot.factory = [this](ComponentBase& host) {
    ComponentRc c;
    HintText& h = make_hint_text(host, advice_slot, {12, Colour::hex("#D9C49A")}, c);
    h.text.text.set_binding([this] { return line.get().hint; });
    h.width.set_binding([this] { return text_width(); });
    // The advice is a repeated cell in text_cache, so its position and size are read with
    // cache_entry_indexed(), unlike the title line's plain entries 0 and 1.
    h.place = [](ComponentBase& parent, HintText& self) {
      auto& row = static_cast<SetupCheckRow&>(parent);
      const LayoutCache t = row.text_cache.get();
      return ItemRect{0, cache_entry_indexed(t, 2), self.width.get(), cache_entry_indexed(t, 3)};
    };
    return c;
  };

  // Solved from widths alone. Everything measured at text_width() depends on this cache, so
  // nothing here may ask for text_width() or a wrapped height.
  row_cache.set_binding([this] {
    LayoutConstraints text_col = box_layout_info_ortho(text_cells(Orientation::Horizontal, nullptr), {});
    text_col.stretch = 1;
    return solve_box_layout({kSetupCheckInnerPx, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx},
                             LayoutAlignment::Stretch, {dot_cell(), text_col}, {}});
  });
  text_cache.set_binding([this] {
    BoxLayout b{to_f32(static_cast<double>(height()) - 2 * kRowPaddingPx), kTextSpacingPx, {}, LayoutAlignment::Stretch,
                {}, {}};
    b.cells = text_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  // Keeps the dot 4 px below the top of the column however tall the row gets, beside the title's
  // first line instead of centred.
  marker_cache.set_binding([this] {
    return solve_box_layout({to_f32(static_cast<double>(height()) - 2 * kRowPaddingPx), 0, {kMarkerTopPx, 0},
                             LayoutAlignment::Start, {dot_cell()}, {}});
  });
}

// The detail wraps, so its height is measured at its share of the column, 270 * 0.6 = 162 px, the
// same width item_geometry() gives it. Across, the width stays 0: reading text_width() there would
// make row_cache depend on itself.
LayoutConstraints SetupCheckRow::title_line_info(Orientation o) {
  const float w = o == Orientation::Vertical ? text_width() : 0.f;
  const float detail_w = to_f32(static_cast<double>(w) * kDetailShare);
  const LayoutConstraints t = text_layout_info(title, o, 0);
  LayoutConstraints d = text_layout_info(detail, o, detail_w);
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[2] = {t, d};
    return box_layout_info(cells, 0, {}, LayoutAlignment::Stretch);
  }
  const LayoutConstraints cells[2] = {t, d};
  return box_layout_info_ortho(cells, {});
}

std::vector<LayoutConstraints> SetupCheckRow::text_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells{title_line_info(o)};
  const IndexRange r = advice_slot.range();
  // The repeater starts at cell 1, after the title line, and counts 0 or 1 cells. Callers that
  // only measure pass null.
  if (repeaters) repeaters->push_back({1, static_cast<std::uint32_t>(r.end - r.start)});
  for (const ComponentRc& c : advice_slot.instances()) {
    // Across, the advice's natural width (its height is measured at the column's width).
    cells.push_back(o == Orientation::Horizontal ? text_layout_info(static_cast<HintText&>(*c).text, o, 0)
                                                 : c.ops().layout_info(*c, o));
  }
  return cells;
}

LayoutConstraints SetupCheckRow::layout_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    LayoutConstraints text_col = box_layout_info_ortho(text_cells(o, nullptr), {});
    text_col.stretch = 1;
    const LayoutConstraints cells[2] = {dot_cell(), text_col};
    return box_layout_info(cells, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx}, LayoutAlignment::Stretch);
  }
  // The taller of the two columns decides, plus 10 px above and below. A 17 px title line with 15
  // px advice makes 17 + 2 + 15 = 34 against 4 + 12 = 16 for the marker, so the row is 54 high.
  // height() must stay out of this, as it is derived from the result.
  const LayoutConstraints d = dot_cell();
  const LayoutConstraints cells[2] = {box_layout_info(std::span(&d, 1), 0, {kMarkerTopPx, 0}, LayoutAlignment::Start),
                                      box_layout_info(text_cells(o, nullptr), kTextSpacingPx, {}, LayoutAlignment::Stretch)};
  return box_layout_info_ortho(cells, {kRowPaddingPx, kRowPaddingPx});
}

ItemRect SetupCheckRow::item_geometry(std::uint32_t n) {
  const float h = height();
  const float inner = to_f32(static_cast<double>(h) - 2 * kRowPaddingPx);
  const LayoutCache r = row_cache.get();
  const float tw = text_width();
  switch (n) {
    case 0: {
      ComponentRc p = parent.lock();
      return p ? static_cast<SetupCheckRowList&>(*p).row_rect(index.get()) : ItemRect{};
    }
    case 1: return {cache_entry(r, 0), kRowPaddingPx, kDotPx, inner};
    case 2: return {cache_entry(r, 2), kRowPaddingPx, tw, inner};
    case 3:
    case 4: return {0, cache_entry(marker_cache.get(), 0), kDotPx, kDotPx};
    case 5: {
      const LayoutCache t = text_cache.get();
      return {0, cache_entry(t, 0), tw, cache_entry(t, 1)};
    }
    // Title and detail share the column without a gap: at 270 px the title gets 0 to 108 and the
    // detail 108 to 270. Both are as high as the title line, so a wrapped detail makes the title's
    // box taller too.
    case 7:
    case 8: {
      const float line_h = cache_entry(text_cache.get(), 1);
      const float detail_w = to_f32(static_cast<double>(tw) * kDetailShare);
      if (n == 7) return {0, 0, to_f32(static_cast<double>(tw) - detail_w), line_h};
      return {to_f32(static_cast<double>(tw) - detail_w), 0, detail_w, line_h};
    }
    default: return {};
  }
}

// Only the two texts have a label; for other nodes or kinds the result is false and out stays
// untouched.
bool SetupCheckRow::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  if (n == 7) out = title.text.get();
  else if (n == 8) out = detail.text.get();
  else return false;
  return true;
}

}  // namespace arwk::ui
