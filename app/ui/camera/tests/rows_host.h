/*
 * Builds a small root component around a CameraColumn so that the camera rows can be laid out,
 * clicked and dumped in tests. Eight conditional slots create the rows while flags on the main
 * window hold, and hand them the same column object. The slots supply cells and repeater ranges,
 * these give the heights of the two cards, and those heights feed the column layout that
 * item_geometry reads back. A test must set next_root before it creates the host, because init
 * reads it once.
 */
#pragma once
// A stand-in for the camera page's settings column, for the rows' tests: the column's
// eleven slots with fixed sizes for the page's own cells, the zoom and exposure cards
// with their conditional rows, the sharpness card and the reset button, all under the
// main window's conditions, at the column width W. Node tree: 0 root (1 zoom card
// (4 [0 header], 5 [1 optical slider]), 2 exposure card (6 [2 auto], 7 [3 exposure slider],
// 8 [4 slider hint], 9 [5 no-control hint]), 3 [6 sharpness], 10 [7 reset button]).
#include "ui/camera/auto_exposure_row.h"
#include "ui/camera/camera_column.h"
#include "ui/camera/exposure_hints.h"
#include "ui/camera/exposure_reset_button.h"
#include "ui/camera/optical_zoom_header.h"
#include "ui/camera/sharpness_row.h"
#include "ui/camera/slider_rows.h"
#include "ui/shell/main_window.h"

namespace arwk::ui::uitest {

// The bindings and factories set up in init capture this and the slots by reference, so a host
// must stay at one address for as long as they can run.
struct RowsHost : ComponentBase {
  static constexpr const char* kTypeName = "RowsHost";
  static inline ComponentWeak next_root;  // the main window the next host reaches
  RectangleItem root;
  FramedRectangleItem zoom_card, exposure_card;
  CameraColumn column;
  ConditionalSlot header{4}, optical{5}, automatic{6}, exposure{7}, exposure_hint{8}, no_control_hint{9};
  ConditionalSlot sharpness{3}, reset{10};
  ComponentWeak main;

  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(
        node({node({dynamic_node(0), dynamic_node(1)}),
              node({dynamic_node(2), dynamic_node(3), dynamic_node(4), dynamic_node(5)}), dynamic_node(6),
              dynamic_node(7)}));
    return nodes;
  }
  std::vector<Item*> items() { return {&root, &zoom_card, &exposure_card}; }
  // The order of this array is the numbering that dynamic_node uses in item_tree_nodes, so the two
  // must change together, along with the count of 8. A larger index yields null.
  DynamicSlot* dynamic_slot(std::uint32_t i) {
    ConditionalSlot* s[] = {&header, &optical, &automatic, &exposure, &exposure_hint, &no_control_hint,
                            &sharpness, &reset};
    return i < 8 ? s[i] : nullptr;
  }
  std::uint32_t dynamic_slot_count() { return 8; }

  // The strong handle is dropped on return, so the pointer is good only while another owner keeps
  // the main window alive. Null once the window is gone.
  MainWindow* mw() const {
    ComponentRc r = main.lock();
    return r ? &main_window_of(r) : nullptr;
  }
  // A condition set here is also false when the main window is gone. The factory adapts a make
  // function, which wants host, slot and column, to the slot's one-argument form.
  template <class F>
  void slot(ConditionalSlot& s, F make, std::function<bool(MainWindow&)> cond) {
    s.condition.set_binding([this, cond] {
      MainWindow* m = mw();
      return m && cond(*m);
    });
    s.factory = [this, &s, make](ComponentBase& host) { return make(host, s, column); };
  }
  static LayoutConstraints cell(const ConditionalSlot& s, Orientation o) {
    ComponentRc c = s.instance();
    return c ? bounded(c.ops().layout_info(*c, o)) : LayoutConstraints{};
  }
  static void add(std::vector<LayoutConstraints>& cells, std::vector<RepeaterRange>& reps, ConditionalSlot& s,
                  LayoutConstraints c) {
    s.range();
    const bool has = static_cast<bool>(s.instance());
    // An empty slot still records a range, with count 0, so there is one entry per slot. With
    // optical zoom the zoom card's ranges are {2, 1} and {3, 1}; without it both are {2, 0} and
    // the hint cell moves from index 4 to 2.
    reps.push_back({static_cast<std::uint32_t>(cells.size()), has ? 1u : 0u});
    if (has) cells.push_back(c);
  }
  // Min is overwritten, not raised as in at_least, and stretch 0 keeps the slider from taking
  // spare height.
  static LayoutConstraints slider_rule(LayoutConstraints c) {
    c.min = 20;
    c.stretch = 0;
    return c;
  }
  static LayoutConstraints at_least(LayoutConstraints c, float min) {
    c.min = std::max(c.min, min);
    return c;
  }

  // The card's cells in order: a fixed header of 15, then (zoom) a slider of 20, the
  // conditional rows, (zoom) a hint of 28.
  void zoom_cells(std::vector<LayoutConstraints>* out_cells, std::vector<RepeaterRange>* out_reps) {
    std::vector<LayoutConstraints> cells{LayoutConstraints::fixed(15), LayoutConstraints::fixed(20)};
    std::vector<RepeaterRange> reps;
    add(cells, reps, header, cell(header, Orientation::Vertical));
    add(cells, reps, optical, slider_rule(cell(optical, Orientation::Vertical)));
    cells.push_back(LayoutConstraints::fixed(28));
    if (out_cells) *out_cells = cells;
    if (out_reps) *out_reps = reps;
  }
  void exposure_cells(std::vector<LayoutConstraints>& cells, std::vector<RepeaterRange>& reps) {
    cells = {LayoutConstraints::fixed(15)};
    reps.clear();
    add(cells, reps, automatic, at_least(cell(automatic, Orientation::Vertical), 60));
    add(cells, reps, exposure, slider_rule(cell(exposure, Orientation::Vertical)));
    add(cells, reps, exposure_hint, cell(exposure_hint, Orientation::Vertical));
    add(cells, reps, no_control_hint, cell(no_control_hint, Orientation::Vertical));
  }
  // Uses the same cells as the card's own layout, so the height reserved in the column and the
  // height the card is solved for agree.
  float card_height(bool zoom) {
    std::vector<LayoutConstraints> cells;
    std::vector<RepeaterRange> reps;
    if (zoom) zoom_cells(&cells, &reps); else exposure_cells(cells, reps);
    return box_layout_info(cells, 6, {14, 14}, LayoutAlignment::Stretch).preferred;
  }

  void init() {
    root.background.set(Colour::hex("#0B0F17"));
    for (FramedRectangleItem* card : {&zoom_card, &exposure_card}) {
      card->background.set(Colour::hex("#141B28"));
      card->border_colour.set(Colour::hex("#263146"));
      card->border_width.set(1);
      card->border_radius.set(16);
    }
    // A copy, so pointing next_root at another window later affects only hosts created after that.
    main = next_root;
    column.root_window = [this] { return main.lock(); };
    column.column_width.set(360);
    slot(header, make_optical_zoom_header, [](MainWindow& m) { return m.optical_zoom_available.get(); });
    slot(optical, make_optical_zoom_slider_row, [](MainWindow& m) { return m.optical_zoom_available.get(); });
    slot(automatic, make_auto_exposure_row, [](MainWindow& m) { return m.exposure_available.get(); });
    slot(exposure, make_exposure_slider_row, [](MainWindow& m) { return m.exposure_available.get(); });
    slot(exposure_hint, make_exposure_slider_hint, [](MainWindow& m) { return m.exposure_available.get(); });
    // Not set through slot, whose conditions are false without a main window: this hint is the
    // fallback and must show then too. The card thus holds either the three exposure rows or this
    // hint.
    no_control_hint.condition.set_binding([this] {
      MainWindow* m = mw();
      return !m || !m->exposure_available.get();
    });
    no_control_hint.factory = [this](ComponentBase& host) {
      return make_no_exposure_control_hint(host, no_control_hint, column);
    };
    slot(sharpness, make_sharpness_row, [](MainWindow& m) { return m.focus_available.get(); });
    slot(reset, make_exposure_reset_button, [](MainWindow& m) { return m.exposure_reset_available.get(); });

    column.zoom_card_layout.set_binding([this] {
      std::vector<LayoutConstraints> cells;
      std::vector<RepeaterRange> reps;
      zoom_cells(&cells, &reps);
      return solve_box_layout({card_height(true), 6, {14, 14}, LayoutAlignment::Stretch, cells, reps});
    });
    column.exposure_card_layout.set_binding([this] {
      std::vector<LayoutConstraints> cells;
      std::vector<RepeaterRange> reps;
      exposure_cells(cells, reps);
      return solve_box_layout({card_height(false), 6, {14, 14}, LayoutAlignment::Stretch, cells, reps});
    });
    // The eleven slots: label 15, field 40, row 61, rescan 40, the two cards, [sharpness],
    // denoise 60, [reset 40], driver 40, info 15.
    column.column_layout.set_binding([this] {
      std::vector<LayoutConstraints> cells{LayoutConstraints::fixed(15), LayoutConstraints::fixed(40),
                                           LayoutConstraints::fixed(61), LayoutConstraints::fixed(40),
                                           LayoutConstraints::fixed(card_height(true)),
                                           LayoutConstraints::fixed(card_height(false))};
      // With sharpness shown and reset hidden the ranges are {6, 1} and {8, 0}: sharpness is cell
      // 6, denoise 7, and the driver cell takes index 8.
      std::vector<RepeaterRange> reps;
      add(cells, reps, sharpness, cell(sharpness, Orientation::Vertical));
      cells.push_back(LayoutConstraints::fixed(60));
      LayoutConstraints b = cell(reset, Orientation::Vertical);
      b.min = b.max = 40;
      add(cells, reps, reset, b);
      cells.push_back(LayoutConstraints::fixed(40));
      cells.push_back(LayoutConstraints::fixed(15));
      return solve_box_layout({1000, 10, {}, LayoutAlignment::Start, cells, reps});
    });
  }
  ItemRect item_geometry(std::uint32_t n) {
    const LayoutCache c = column.column_layout.get();
    const float w = column.column_width.get();
    switch (n) {
      case 0: return {0, 0, w, 1000};
      // The cache holds position and size for each cell, so cell 4, the zoom card, is at 8 and 9.
      // Its y is 15 + 40 + 61 + 40 + 4 × 10 = 196. Both cards precede the first conditional cell,
      // so their indices do not shift.
      case 1: return {0, cache_entry(c, 8), w - 8, cache_entry(c, 9)};
      case 2: return {0, cache_entry(c, 10), w - 8, cache_entry(c, 11)};
      default: return {};
    }
  }
};

}  // namespace arwk::ui::uitest
