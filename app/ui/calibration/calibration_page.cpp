/*
 * Lays out the calibration page as a status card above a camera view, with a side panel to the
 * right. The main window's manual_mode picks the pair shown: picture and automatic panel, or point
 * view and manual editor. The solved caches build on one another: the page row gives the column
 * width, the card row uses it to give the text width, that gives the card height in the left
 * column, and the dot is centred in that height. Child components reach the page through
 * calibration_page_of() and take their rectangles from it.
 */
#include "ui/calibration/calibration_page.h"

#include "ui/calibration/auto_calibration_panel.h"
#include "ui/calibration/manual_editor.h"
#include "ui/calibration/manual_point_view.h"
#include "ui/common/status_level.h"
#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kColumnSpacingPx = 10;
constexpr float kCardPaddingPx = 12;
constexpr float kCardSpacingPx = 10;
constexpr float kDotPx = 12;

LayoutConstraints dot_cell() { return {kDotPx, 100, kDotPx, 0, 0, 1}; }
float to_f32(double v) { return static_cast<float>(v); }
}  // namespace

// Climbs the parent chain, starting above c itself, and compares type names before the cast.
// Returns null when no page is found, for example while a component has no parent, so callers have
// to test the result. The pointer does not keep the page alive and is meant for immediate use.
CalibrationPage* calibration_page_of(const ComponentBase& c) {
  ComponentRc p = c.parent.lock();
  while (p && std::string_view(p->type_name()) != CalibrationPage::kTypeName) p = p->parent.lock();
  return p ? static_cast<CalibrationPage*>(p.get()) : nullptr;
}

// Numbers by level: 1 is the left column, 2 and 3 the side slots; 4 is the card, 5 and 6 the view
// slots; 7 is the dot's area, 8 the status text; 9 and 10 are glow and dot. item_geometry() uses
// these numbers.
std::span<const ItemNode> CalibrationPage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(
      node({node({node({node({node(), node()}), accessible_node()}), dynamic_node(0), dynamic_node(1)}),
            dynamic_node(2), dynamic_node(3)}));
  return nodes;
}

DynamicSlot* CalibrationPage::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &image_view_slot;
    case 1: return &point_view_slot;
    case 2: return &editor_slot;
    case 3: return &panel_slot;
    default: return nullptr;
  }
}

void CalibrationPage::init() {
  const auto alert = [this] { return root_value<bool>(*this, [](MainWindow& m) { return m.status_alert.get(); }); };
  const auto manual = [this] { return root_value<bool>(*this, [](MainWindow& m) { return m.manual_mode.get(); }); };
  // An alert wins over the state, so "review" with an alert gives 2 and not 0. Dot and glow both
  // take their colour from this value and cannot disagree.
  status_tone.set_binding([this, alert] {
    if (alert()) return 2;
    return root_value<std::string>(*this, [](MainWindow& m) { return m.app_state.get(); }) == "review" ? 0 : 1;
  });
  card.border_width.set(1);
  card.border_radius.set(12);
  card.background.set_binding([alert] { return Brush(Colour::hex(alert() ? "#2A1519" : "#121A28")); });
  card.border_colour.set_binding([alert] { return Colour::hex(alert() ? "#5A2326" : "#263146"); });
  glow.blur.set(8);
  glow.border_radius.set(kDotPx / 2);
  glow.colour.set_binding([this] { return glow_colour(level_colour(status_tone.get())); });
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([this] { return Brush(level_colour(status_tone.get())); });
  status.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.status_text.get(); }); });
  status.font_size.set(14);
  status.font_weight.set(600);
  status.vertical_alignment.set(TextVAlign::Center);
  status.wrap.set(TextWrap::WordWrap);
  status.colour.set_binding([alert] { return Colour::hex(alert() ? "#FFB4B6" : "#E6ECF5"); });

  // The four conditions below split on manual mode, so one view and one side panel are wanted at a
  // time. side_x() and view_cell() read fixed cache places and depend on this.
  image_view_slot.condition.set_binding([manual] { return !manual(); });
  image_view_slot.factory = [this](ComponentBase& host) {
    return make_child_component<CalibrationImageView>(host, image_view_slot);
  };
  panel_slot.condition.set_binding([manual] { return !manual(); });
  panel_slot.factory = [this](ComponentBase& host) { return make_child_component<AutoCalibrationPanel>(host, panel_slot); };
  point_view_slot.condition.set_binding(manual);
  point_view_slot.factory = [this](ComponentBase& host) {
    return make_child_component<ManualPointView>(host, point_view_slot);
  };
  editor_slot.condition.set_binding(manual);
  editor_slot.factory = [this](ComponentBase& host) {
    return make_child_component<ManualCalibrationEditor>(host, editor_slot);
  };

  page_row_cache.set_binding([this] {
    BoxLayout b{page_width(*this), kCalibrationMarginPx, {kCalibrationMarginPx, kCalibrationMarginPx},
                LayoutAlignment::Stretch, {}, {}};
    // Horizontal constraints must not read a solved cache: card_row_cache needs the column width
    // from this very row, so reading it here would make the bindings depend on each other in a
    // circle.
    LayoutConstraints left = left_column_info(Orientation::Horizontal);
    // The left column takes the width that the fixed side panel leaves.
    left.stretch = 1;
    b.cells.push_back(left);
    // Cell 0 is the left column. In manual mode the ranges are {1, 1} for the editor and {2, 0}
    // for the panel, otherwise {1, 0} and {1, 1}.
    std::uint32_t at = 1;
    for (ConditionalSlot* s : {&editor_slot, &panel_slot}) {
      const IndexRange r = s->range();
      const auto n = static_cast<std::uint32_t>(r.end - r.start);
      b.repeaters.push_back({at, n});
      for (const ComponentRc& c : s->instances())
        b.cells.push_back(with_fixed(c.ops().layout_info(*c, Orientation::Horizontal), kCalibrationSidePx));
      at += n;
    }
    return solve_box_layout(b);
  });
  left_column_cache.set_binding([this] {
    BoxLayout b{to_f32(static_cast<double>(page_height(*this)) - 2 * kCalibrationMarginPx), kColumnSpacingPx, {},
                LayoutAlignment::Stretch, {}, {}};
    b.cells = left_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  // Two fixed cells and no repeater: entries 0 and 1 are the dot's x and width, 2 and 3 those of
  // the status text.
  card_row_cache.set_binding([this] {
    return solve_box_layout({column_width(), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch,
                             {dot_cell(), text_layout_info(status, Orientation::Horizontal, 0)}, {}});
  });
  // Centres the dot in the card's inner height. For a card 44 high, 2 * 12 of padding leaves 20,
  // and the dot of 12 starts at 4.
  dot_cache.set_binding([this] {
    const float h = to_f32(static_cast<double>(cache_entry(left_column_cache.get(), 1)) - 2 * kCardPaddingPx);
    return solve_box_layout({h, 0, {}, LayoutAlignment::Center, {dot_cell()}, {}});
  });
}

float CalibrationPage::column_width() { return cache_entry(page_row_cache.get(), 1); }

// The left column fills entries 0 and 1 and the two repeaters 2 to 5, so the panel's x is entry 6
// and its width entry 7. With fewer than 8 entries there is no panel yet, and the result is 0.
float CalibrationPage::side_x() {
  const LayoutCache r = page_row_cache.get();
  // The one side panel that exists: its entries follow the fixed cell's.
  return r.size() >= 8 ? r[6] : 0.f;
}

// The vertical case needs the solved text width, since the status text wraps and its height
// depends on it. The horizontal case works from the cells alone, which lets page_row_cache use it.
LayoutConstraints CalibrationPage::card_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    const std::vector<LayoutConstraints> cells = {dot_cell(), text_layout_info(status, o, 0)};
    return box_layout_info(cells, kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch);
  }
  const float text_w = cache_entry(card_row_cache.get(), 3);
  const LayoutConstraints d = dot_cell();
  const std::vector<LayoutConstraints> cells = {box_layout_info(std::span(&d, 1), 0, {}, LayoutAlignment::Center),
                                                text_layout_info(status, o, text_w)};
  return box_layout_info_ortho(cells, {kCardPaddingPx, kCardPaddingPx});
}

// Passing null for repeaters gives the constraints alone; solving needs the ranges as well.
std::vector<LayoutConstraints> CalibrationPage::left_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells{bounded(card_info(o))};
  std::uint32_t at = 1;
  for (ConditionalSlot* s : {&image_view_slot, &point_view_slot}) {
    const IndexRange r = s->range();
    const auto n = static_cast<std::uint32_t>(r.end - r.start);
    if (repeaters) repeaters->push_back({at, n});
    // The views are entered with default constraints and are not asked for their own, so the size
    // of the picture does not push the page layout around.
    for (std::uint32_t k = 0; k < n; ++k) cells.push_back(LayoutConstraints::defaults());
    at += n;
  }
  return cells;
}

LayoutConstraints CalibrationPage::left_column_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = left_cells(o, nullptr);
  if (o == Orientation::Vertical) return box_layout_info(cells, kColumnSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

// Horizontally the side panel counts as a fixed cell whichever one exists, so switching modes does
// not change the width asked for. Vertically the existing panel is asked for its real constraints.
LayoutConstraints CalibrationPage::layout_info(Orientation o) {
  const LayoutConstraints left = left_column_info(o);
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[2] = {left, fixed_cell(kCalibrationSidePx)};
    return box_layout_info(cells, kCalibrationMarginPx, {kCalibrationMarginPx, kCalibrationMarginPx},
                           LayoutAlignment::Stretch);
  }
  std::vector<LayoutConstraints> cells{left};
  for (ConditionalSlot* s : {&editor_slot, &panel_slot}) {
    s->range();
    for (const ComponentRc& c : s->instances()) cells.push_back(c.ops().layout_info(*c, o));
  }
  return box_layout_info_ortho(cells, {kCalibrationMarginPx, kCalibrationMarginPx});
}

// The rectangle of the view below the card, relative to the left column. The card takes entries 0
// and 1 and the repeaters 2 to 5, which puts y at 6 and height at 7. Before a view exists the
// height is 0.
ItemRect CalibrationPage::view_cell() {
  const LayoutCache l = left_column_cache.get();
  // The one view that exists: its entries follow the card's.
  if (l.size() < 8) return {0, 0, column_width(), 0};
  return {0, l[6], column_width(), l[7]};
}

// Gives rectangles relative to the parent node, so the card starts at x 0 although its column is
// set in by the margin.
ItemRect CalibrationPage::item_geometry(std::uint32_t n) {
  const float h = page_height(*this);
  switch (n) {
    case 0: return {0, 0, page_width(*this), h};
    case 1: return {kCalibrationMarginPx, kCalibrationMarginPx, column_width(),
                    to_f32(static_cast<double>(h) - 2 * kCalibrationMarginPx)};
    case 4: {
      const LayoutCache l = left_column_cache.get();
      return {0, cache_entry(l, 0), column_width(), cache_entry(l, 1)};
    }
    case 7:
    case 8: {
      const LayoutCache r = card_row_cache.get();
      // Picks the pair in card_row_cache: 0 for the dot's area, 2 for the text. Both share the
      // card's inner height.
      const std::size_t k = n == 7 ? 0 : 2;
      const float card_h = cache_entry(left_column_cache.get(), 1);
      return {cache_entry(r, k), kCardPaddingPx, cache_entry(r, k + 1),
              to_f32(static_cast<double>(card_h) - 2 * kCardPaddingPx)};
    }
    case 9:
    // Glow and dot share one rectangle, so the blurred glow surrounds the dot evenly.
    case 10: return {0, cache_entry(dot_cache.get(), 0), kDotPx, kDotPx};
    default: return {};
  }
}

// The status text is the one node here with a label of its own; the colour of the dot is not
// reported.
bool CalibrationPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 8 || kind != AccessibleKind::Label) return false;
  out = status.text.get();
  return true;
}

// ---- the picture ----

std::span<const ItemNode> CalibrationImageView::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(CameraImageView::shape(0));
  return nodes;
}

// Feeds the shared camera view from the page and the main window. Width and height follow
// view_cell(), and fall to 0 while no page is above this component.
void CalibrationImageView::init() {
  view.init();
  view.align_top.set(true);
  view.width.set_binding([this] {
    CalibrationPage* p = calibration_page_of(*this);
    return p ? p->view_cell().width : 0.f;
  });
  view.height.set_binding([this] {
    CalibrationPage* p = calibration_page_of(*this);
    return p ? p->view_cell().height : 0.f;
  });
  view.image.set_binding([this] { return root_value<Image>(*this, [](MainWindow& m) { return m.camera_image.get(); }); });
  view.aspect.set_binding(
      [this] { return root_value<float>(*this, [](MainWindow& m) { return m.camera_aspect.get(); }); });
  view.message.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.camera_message.get(); }); });
  // Clicks on the picture count while calibrating or in review; in other states the view is not
  // clickable.
  view.clickable.set_binding([this] {
    const std::string state = root_value<std::string>(*this, [](MainWindow& m) { return m.app_state.get(); });
    return state == "calibrating" || state == "review";
  });
  // Passes on the coordinates exactly as the view reports them, and drops the click when there is
  // no page root.
  view.clicked.set_handler([this](float x, float y) {
    if (ComponentRc r = page_root(*this)) main_window_of(r).image_clicked.call(x, y);
  });
}

// Node 0 is placed by the page, as it needs the offset below the card; the nodes inside are left
// to the view, which knows its own numbering.
ItemRect CalibrationImageView::item_geometry(std::uint32_t n) {
  if (n == 0) {
    CalibrationPage* p = calibration_page_of(*this);
    return p ? p->view_cell() : ItemRect{};
  }
  return view.item_geometry(n);
}

}  // namespace arwk::ui
