/*
 * Builds the play page: a camera area above a strip of fixed height with the round card, three
 * dart cards, the sum card and the controls. init() binds texts and states to the main window's
 * properties, and clicks travel back as callbacks or property writes on that window. Sizes run
 * from the page through page_column_cache and strip_cache into the caches of the single cards, and
 * item_geometry() turns them into rectangles. The node numbers it uses come from the tree shape,
 * so the tree, items() and the numbered cases have to change together.
 */
#include "ui/play/play_page.h"

#include <cmath>

#include "ui/common/button_behaviour.h"
#include "ui/common/status_level.h"
#include "ui/play/detection_buttons.h"
#include "ui/play/live_view_panel.h"
#include "ui/play/page_support.h"
#include "ui/play/play_page_badge.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {

constexpr float kColumnSpacingPx = 14;
constexpr float kStripSpacingPx = 12;
constexpr float kRoundCardWidthPx = 250;
constexpr float kSumCardWidthPx = 130;
// Must match the width of the detection buttons, which fill this column from x 0.
constexpr float kControlsWidthPx = 210;
constexpr float kRoundPaddingPx = 14;
constexpr float kRoundSpacingPx = 6;
constexpr float kRoundRowSpacingPx = 8;
constexpr float kSumPaddingPx = 12;
// The sum card's 130 less 12 of padding on each side; it has to follow a change of either value.
constexpr float kSumInnerPx = 106;
constexpr float kSumSpacingPx = 2;
constexpr float kControlsSpacingPx = 8;
constexpr float kSmallButtonPx = 40;
constexpr float kContentSpacingPx = 8;
constexpr float kContentPaddingPx = 14;
constexpr float kDotPx = 12;
constexpr float kSwitchInsetPx = 12;

// Preferred size is 0, but the minimum and maximum of 12 fix the dot's size.
LayoutConstraints dot_cell() { return {kDotPx, 100, kDotPx, 0, 0, 1}; }
float to_f32(double v) { return static_cast<float>(v); }

}  // namespace

std::span<const ItemNode> PlayPage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    const TreeShape camera_area =
        node({CameraImageView::shape(0), node({accessible_node({accessible_node(), node(), node()})}),
              dynamic_node(1)});
    const TreeShape round_card = node({node({node({node(), node()}), accessible_node()}), accessible_node(),
                                       accessible_node()});
    const TreeShape sum_card = node({accessible_node(), accessible_node()});
    const TreeShape button = node({accessible_node({accessible_node(), node(), node()})});
    const TreeShape controls = node({dynamic_node(3), dynamic_node(4), node({button, button})});
    // The children of one node get consecutive numbers, and a subtree is finished before the next
    // sibling's children begin. Camera area and strip are 1 and 2, the camera area's contents 3 to
    // 15, the strip's cells 16 to 19 and their contents 20 to 41.
    return build_node_array(node({camera_area, node({round_card, dynamic_node(2), sum_card, controls})}));
  }();
  return nodes;
}

std::vector<Item*> PlayPage::items() {
  // Node order with the dynamic nodes left out: 5, 17, 29, 30 and the message slot inside the
  // camera view have no item. An item in the wrong place here would be drawn with another node's
  // rectangle.
  return {&root,           &camera_area,       &strip,
          &camera.root,    &switch_group,      &camera.frame,
          &camera.outline, &camera.clip,       &camera.picture,
          &camera.area,    &view_switch.face,  &view_switch.label,
          &view_switch.focus, &view_switch.area, &round_card,
          &sum_card,       &controls,          &round_row,
          &status_line,    &hint_line,         &dot_box,
          &round_label,    &dot_shadow,        &dot,
          &sum_label,      &sum_value,         &button_row,
          &restart_group,  &calibrate_group,   &restart.face,
          &restart.label,  &restart.focus,     &restart.area,
          &calibrate.face, &calibrate.label,   &calibrate.focus,
          &calibrate.area};
}

DynamicSlot* PlayPage::dynamic_slot(std::uint32_t i) {
  // These numbers are the ones given to dynamic_node() in the tree; 0 goes to the camera view
  // through CameraImageView::shape().
  switch (i) {
    case 0: return &camera.message_slot;
    case 1: return &badge_slot;
    case 2: return &turn_rows;
    case 3: return &stop_slot;
    case 4: return &start_slot;
    default: return nullptr;
  }
}

float PlayPage::camera_area_width() { return to_f32(static_cast<double>(page_width(*this)) - 2 * kPlayMarginPx); }

// Sets up looks and input shared by the three small buttons. The lambdas keep references to `b`
// and `act`, so both must live as long as the page, as its members do.
void PlayPage::init_dark_button(DarkButton& b, float width_hint, std::uint32_t focus_node, Callback<void()>& act,
                                bool restart_button) {
  b.face.border_width.set(1);
  b.face.border_radius.set(10);
  // Only the restart button depends on the detection. Fill, border and pointer area share this one
  // test, so they cannot disagree about the state.
  const auto enabled = [this, restart_button] { return !restart_button || playing.get(); };
  b.face.background.set_animated_binding(
      [&b, enabled] { return dark_button_background(enabled(), b.area.pressed.get(), b.area.has_hover.get()); },
      Animation{kButtonFadeMs});
  b.face.border_colour.set_binding(
      [&b, enabled] { return dark_button_border(b.focus.has_focus.get(), b.area.has_hover.get(), enabled()); });
  b.label.font_family.set("Space Grotesk");
  b.label.font_size.set(13);
  b.label.font_weight.set(600);
  b.label.colour.set(Colour::hex("#F3F6FB"));
  b.label.vertical_alignment.set(TextVAlign::Center);
  b.label.overflow.set(TextOverflow::Elide);
  b.area.cursor.set(MouseCursor::Pointer);
  b.area.enabled.set_binding(enabled);
  install_button_behaviour(*this, focus_node, b.area, b.focus, [&act] { act.call(); });
  // Has to stay after install_button_behaviour(), so that a key handler set there does not replace
  // this one.
  if (restart_button) {
    // Focusable while the detection is stopped, but Return and Space are passed on then.
    b.focus.key_pressed.set_handler([this, &act](std::string key) {
      // The untracked read takes the value of the moment without making it a dependency. False
      // reports the key as not handled, both for other keys and while the detection is stopped.
      if (!playing.get_untracked() || !is_activation_key(key)) return false;
      act.call();
      return true;
    });
  }
  (void)width_hint;
}

void PlayPage::init() {
  // Without a main window this is false, so the page then looks as it does with the detection
  // stopped.
  playing.set_binding([this] { return root_value<bool>(*this, [](MainWindow& m) { return is_playing(m.app_state.get()); }); });
  status_level.set_binding([this] {
    // A stopped detection outranks an alert: the dot shows level 3 then, and only a running one
    // chooses between 1 and 0.
    if (!playing.get()) return 3;
    return root_value<bool>(*this, [](MainWindow& m) { return m.status_alert.get(); }) ? 1 : 0;
  });
  view_switch_label.set_binding([this] {
    const bool board = root_value<bool>(*this, [](MainWindow& m) { return m.page_flag.get(); });
    // The label names the view that a click leads to, not the one on display.
    return std::string(board ? "Kamerabild" : "Board-Ansicht");
  });
  view_switch_clicked.set_handler([this] {
    if (ComponentRc r = page_root(*this)) {
      MainWindow& m = main_window_of(r);
      m.page_flag.set(!m.page_flag.get_untracked());
    }
  });
  restart_clicked.set_handler([this] {
    if (ComponentRc r = page_root(*this)) main_window_of(r).restart_detection.call();
  });
  calibrate_clicked.set_handler([this] {
    // The page is selected before calibration starts. The window is looked up again afterwards,
    // because the callback raised by select_page() can change what is there.
    select_page(*this, 2);
    if (ComponentRc r = page_root(*this)) main_window_of(r).start_calibration.call();
  });

  // Camera picture: centred, not clickable.
  camera.init();
  camera.width.set_binding([this] { return camera_area_width(); });
  // Entry 1 is the height of the first cell in the page column, the camera area.
  camera.height.set_binding([this] { return cache_entry(page_column_cache.get(), 1); });
  camera.image.set_binding([this] { return root_value<Image>(*this, [](MainWindow& m) { return m.camera_image.get(); }); });
  camera.aspect.set_binding(
      [this] { return root_value<float>(*this, [](MainWindow& m) { return m.camera_aspect.get(); }); });
  camera.message.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.camera_message.get(); }); });

  init_dark_button(view_switch, kViewSwitchWidthPx, kSwitchFocusNode, view_switch_clicked, false);
  view_switch.label.text.set_binding([this] { return view_switch_label.get(); });
  init_dark_button(restart, 0, kRestartFocusNode, restart_clicked, true);
  restart.label.text.set("Neustart");
  // The opacity sits on the group, so face and label fade together while a restart is not
  // possible.
  restart_group.opacity.set_binding([this] { return playing.get() ? 1.0f : 0.45f; });
  init_dark_button(calibrate, 0, kCalibrateFocusNode, calibrate_clicked, false);
  calibrate.label.text.set("Kalibrieren");
  view_switch.content_cache.set_binding([this] {
    // There is no repeater in this row, so the label is found at entries 0 and 1.
    return solve_box_layout({kViewSwitchWidthPx, kContentSpacingPx, {kContentPaddingPx, kContentPaddingPx},
                             LayoutAlignment::Center,
                             {text_layout_info(view_switch.label, Orientation::Horizontal, 0)}, {}});
  });
  restart.content_cache.set_binding([this] {
    // Entry 1 of the button row is the restart button's width, and entry 3 below is the calibrate
    // button's. The button row is solved from the label sizes alone and must not read these
    // content caches, or the bindings would form a circle.
    return solve_box_layout({cache_entry(button_row_cache.get(), 1), kContentSpacingPx,
                             {kContentPaddingPx, kContentPaddingPx}, LayoutAlignment::Center,
                             {text_layout_info(restart.label, Orientation::Horizontal, 0)}, {}});
  });
  calibrate.content_cache.set_binding([this] {
    return solve_box_layout({cache_entry(button_row_cache.get(), 3), kContentSpacingPx,
                             {kContentPaddingPx, kContentPaddingPx}, LayoutAlignment::Center,
                             {text_layout_info(calibrate.label, Orientation::Horizontal, 0)}, {}});
  });

  // Round card.
  round_card.background.set(Colour::hex("#141B28"));
  round_card.border_width.set(1);
  round_card.border_colour.set(Colour::hex("#263146"));
  round_card.border_radius.set(16);
  dot_shadow.blur.set(8);
  dot_shadow.border_radius.set(kDotPx / 2);
  dot_shadow.colour.set_binding([this] { return glow_colour(level_colour(status_level.get())); });
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([this] { return Brush(level_colour(status_level.get())); });
  round_label.text.set_binding([this] {
    return "RUNDE " + decimal(root_value<int>(*this, [](MainWindow& m) { return m.round_number.get(); }));
  });
  round_label.font_family.set("Orbitron");
  round_label.font_size.set(15);
  round_label.font_weight.set(800);
  round_label.colour.set(Colour::hex("#F3F6FB"));
  status_line.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.status_text.get(); }); });
  status_line.font_size.set(13);
  status_line.font_weight.set(600);
  status_line.wrap.set(TextWrap::WordWrap);
  status_line.overflow.set(TextOverflow::Elide);
  // Unlike the dot, the text takes the alert colour even while the detection is stopped.
  status_line.colour.set_binding([this] {
    const bool alert = root_value<bool>(*this, [](MainWindow& m) { return m.status_alert.get(); });
    return Colour::hex(alert ? "#FFB4B6" : "#F3F6FB");
  });
  hint_line.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.hint_text.get(); }); });
  hint_line.font_size.set(11);
  hint_line.colour.set(Colour::hex("#9AA5B6"));
  hint_line.overflow.set(TextOverflow::Elide);

  // Sum card.
  sum_card.background.set(Colour::hex("#1A1117"));
  sum_card.border_width.set(1);
  sum_card.border_colour.set(Colour::hex("#5A2326"));
  sum_card.border_radius.set(16);
  sum_label.text.set("SUMME");
  sum_label.font_size.set(11);
  sum_label.font_weight.set(700);
  sum_label.letter_spacing.set(1.5f);
  sum_label.colour.set(Colour::hex("#FF9A9E"));
  sum_label.horizontal_alignment.set(TextHAlign::Center);
  sum_value.text.set_binding(
      [this] { return decimal(root_value<int>(*this, [](MainWindow& m) { return m.points_sum.get(); })); });
  sum_value.font_size.set(44);
  sum_value.font_weight.set(700);
  sum_value.colour.set(Colour::hex("#FFFFFF"));
  sum_value.horizontal_alignment.set(TextHAlign::Center);

  // Dynamic children.
  badge_slot.condition.set_binding(
      [this] { return !root_value<std::string>(*this, [](MainWindow& m) { return m.play_notice.get(); }).empty(); });
  badge_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_child_component<PlayPageBadge>(host, badge_slot);
    // The badge gets the camera area's width through a binding, so it follows a resize of the page
    // while it is shown.
    static_cast<PlayPageBadge&>(*c).area_width.set_binding([this] { return camera_area_width(); });
    return c;
  };
  // The number of cards is fixed at three and does not depend on the darts thrown; each card looks
  // up its own dart.
  turn_rows.model.set(std::make_shared<const CountModel>(3));
  turn_rows.factory = [this](ComponentBase& host) { return make_child_component<LiveViewPanel>(host, turn_rows); };
  turn_rows.update_row = [](ComponentBase& instance, int row, const std::any& data) {
    auto& panel = static_cast<LiveViewPanel&>(instance);
    // The row number selects the dart and the row's value selects the strip cell in
    // turn_row_rect(). The model has to hold int values, because any_cast throws on another type.
    panel.index.set(row);
    panel.model_value.set(std::any_cast<int>(data));
  };
  stop_slot.condition.set_binding([this] { return playing.get(); });
  stop_slot.factory = [this](ComponentBase& host) { return make_child_component<StopButton>(host, stop_slot); };
  // The exact opposite of the stop button's condition, so one of the two is wanted at a time.
  start_slot.condition.set_binding([this] { return !playing.get(); });
  start_slot.factory = [this](ComponentBase& host) { return make_child_component<StartButton>(host, start_slot); };

  // Layouts.
  page_column_cache.set_binding([this] {
    // The strip has a fixed height, so the camera area takes what remains after margins and
    // spacing. Entries 0 and 1 belong to the camera area, 2 and 3 to the strip.
    return solve_box_layout({page_height(*this), kColumnSpacingPx, {kPlayMarginPx, kPlayMarginPx},
                             LayoutAlignment::Stretch,
                             {LayoutConstraints::defaults(), fixed_cell(kPlayStripHeightPx)}, {}});
  });
  strip_cache.set_binding([this] {
    BoxLayout b{camera_area_width(), kStripSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    // The dart cards form a repeater, which changes the cache: round card at 0 and 1, the
    // repeater's pair at 2 and 3, sum card at 4 and 5, controls at 6 and 7, then the dart cards'
    // own pairs from 8 on.
    b.cells = strip_cells(Orientation::Horizontal, &b.repeaters);
    return solve_box_layout(b);
  });
  round_column_cache.set_binding([this] {
    // The texts are measured at round_inner_width(), which reads strip_cache. The strip must
    // therefore never be solved from these vertical cells.
    return solve_box_layout({kPlayStripHeightPx, kRoundSpacingPx, {kRoundPaddingPx, kRoundPaddingPx},
                             LayoutAlignment::Stretch, round_cells(Orientation::Vertical), {}});
  });
  round_row_cache.set_binding([this] {
    const LayoutConstraints d = dot_cell();
    return solve_box_layout({round_inner_width(), kRoundRowSpacingPx, {}, LayoutAlignment::Stretch,
                             {box_layout_info_ortho(std::span(&d, 1), {}),
                              text_layout_info(round_label, Orientation::Horizontal, 0)},
                             {}});
  });
  dot_box_cache.set_binding([this] {
    // Centres the dot in the round row's height: in a row 20 high it starts at 4.
    return solve_box_layout({cache_entry(round_column_cache.get(), 1), 0, {}, LayoutAlignment::Center, {dot_cell()}, {}});
  });
  sum_column_cache.set_binding([this] {
    return solve_box_layout({kPlayStripHeightPx, kSumSpacingPx, {kSumPaddingPx, kSumPaddingPx}, LayoutAlignment::Center,
                             {text_layout_info(sum_label, Orientation::Vertical, kSumInnerPx),
                              text_layout_info(sum_value, Orientation::Vertical, kSumInnerPx)},
                             {}});
  });
  controls_cache.set_binding([this] {
    BoxLayout b{kPlayStripHeightPx, kControlsSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    // With a detection button 56 high and a spacing of 8, the row of small buttons starts at 64.
    b.cells = controls_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  button_row_cache.set_binding([this] {
    LayoutConstraints r = dark_button_info(restart, Orientation::Horizontal);
    LayoutConstraints c = dark_button_info(calibrate, Orientation::Horizontal);
    // After the spacing of 8, the two buttons share 202 of the 210 px.
    return solve_box_layout({kControlsWidthPx, kControlsSpacingPx, {}, LayoutAlignment::Stretch, {r, c}, {}});
  });
}

LayoutConstraints PlayPage::dark_button_info(DarkButton& b, Orientation o) {
  const LayoutConstraints l = text_layout_info(b.label, o, 0);
  if (o == Orientation::Vertical) return with_fixed(bounded(box_layout_info_ortho(std::span(&l, 1), {})), kSmallButtonPx);
  LayoutConstraints c = bounded(box_layout_info(std::span(&l, 1), kContentSpacingPx,
                                                {kContentPaddingPx, kContentPaddingPx}, LayoutAlignment::Center));
  // With no minimum and equal stretch the buttons fit the row whatever their captions need; a
  // label that is too long is elided.
  c.min = 0;
  c.stretch = 1;
  return c;
}

float PlayPage::round_inner_width() {
  // A card at its full 250 leaves 222 for the texts, a narrower one less.
  return to_f32(static_cast<double>(cache_entry(strip_cache.get(), 1)) - 2 * kRoundPaddingPx);
}

// The order of the cells here decides which cache entries item_geometry() and turn_row_rect()
// read.
std::vector<LayoutConstraints> PlayPage::strip_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells;
  if (o == Orientation::Horizontal) {
    // 250 wide while the strip has room; in a narrow window the round card gives way down
    // to its round row, so that the controls stay inside the page.
    const float least = std::min(kRoundCardWidthPx, bounded(round_row_info(o)).min + 2 * kRoundPaddingPx);
    // A round row that needs at least 120 gives 148 with the paddings, so the card may shrink from
    // 250 to 148. One that needs 240 would give 268, which is cut to 250 to keep the minimum
    // within the maximum.
    cells.push_back({kRoundCardWidthPx, 100, least, 0, kRoundCardWidthPx, 0});
  } else {
    cells.push_back(fixed_cell(kPlayStripHeightPx));
  }
  const IndexRange rows = turn_rows.range();
  // The repeater starts at cell 1, right after the round card. layout_info() passes null because
  // it needs the cells but not the cache positions.
  if (repeaters) repeaters->push_back({1, static_cast<std::uint32_t>(rows.end - rows.start)});
  for (const ComponentRc& r : turn_rows.instances()) {
    LayoutConstraints c = r.ops().layout_info(*r, o);
    // Equal stretch lets the dart cards divide the width that the other cells leave.
    if (o == Orientation::Horizontal) c.stretch = 1;
    cells.push_back(c);
  }
  cells.push_back(o == Orientation::Horizontal ? fixed_cell(kSumCardWidthPx) : fixed_cell(kPlayStripHeightPx));
  cells.push_back(o == Orientation::Horizontal ? fixed_cell(kControlsWidthPx) : fixed_cell(kPlayStripHeightPx));
  return cells;
}

std::vector<LayoutConstraints> PlayPage::round_cells(Orientation o) {
  // The wrapped status text needs the real width to give its height; the horizontal query passes 0
  // and so stays independent of strip_cache.
  const float w = o == Orientation::Vertical ? round_inner_width() : 0.f;
  LayoutConstraints status = text_layout_info(status_line, o, w);
  // The status line takes the spare height, which keeps the hint at the bottom of the card.
  if (o == Orientation::Vertical) status.stretch = 1;
  return {round_row_info(o), status, text_layout_info(hint_line, o, w)};
}

LayoutConstraints PlayPage::round_row_info(Orientation o) {
  const LayoutConstraints d = dot_cell();
  // The dot stands in a small column of its own, so the horizontal direction runs across that
  // column and the vertical one along it.
  const LayoutConstraints dot_col = o == Orientation::Horizontal
                                        ? box_layout_info_ortho(std::span(&d, 1), {})
                                        : box_layout_info(std::span(&d, 1), 0, {}, LayoutAlignment::Center);
  const std::vector<LayoutConstraints> cells = {dot_col, text_layout_info(round_label, o, 0)};
  if (o == Orientation::Horizontal) return box_layout_info(cells, kRoundRowSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

std::vector<LayoutConstraints> PlayPage::controls_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells;
  std::uint32_t at = 0;
  for (ConditionalSlot* slot : {&stop_slot, &start_slot}) {
    const IndexRange r = slot->range();
    const auto n = static_cast<std::uint32_t>(r.end - r.start);
    // A range is added even for an empty slot, so each slot keeps its pair of entries. With the
    // stop button present the ranges are {0, 1} and {1, 0}, with the start button {0, 0} and {0,
    // 1}; in both cases the small buttons' row stays at entries 4 and 5.
    if (repeaters) repeaters->push_back({at, n});
    for (const ComponentRc& c : slot->instances()) cells.push_back(c.ops().layout_info(*c, o));
    at += n;
  }
  cells.push_back(button_row_info(o));
  return cells;
}

LayoutConstraints PlayPage::button_row_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = {dark_button_info(restart, o), dark_button_info(calibrate, o)};
  if (o == Orientation::Horizontal) return box_layout_info(cells, kControlsSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

LayoutConstraints PlayPage::layout_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    const std::vector<LayoutConstraints> cells = strip_cells(o, nullptr);
    LayoutConstraints strip_c = box_layout_info(cells, kStripSpacingPx, {}, LayoutAlignment::Stretch);
    // Camera area and strip lie one above the other, so the page's width follows from the more
    // demanding of the two plus the margins.
    const LayoutConstraints both[2] = {LayoutConstraints::defaults(), strip_c};
    return box_layout_info_ortho(both, {kPlayMarginPx, kPlayMarginPx});
  }
  const LayoutConstraints cells[2] = {LayoutConstraints::defaults(), fixed_cell(kPlayStripHeightPx)};
  return box_layout_info(cells, kColumnSpacingPx, {kPlayMarginPx, kPlayMarginPx}, LayoutAlignment::Stretch);
}

ItemRect PlayPage::turn_row_rect(int k) {
  const LayoutCache s = strip_cache.get();
  const float first = cache_entry(s, 2);  // where the rows' entries start
  // The rows' pairs start at 8 while the strip has four cell groups, so k = 1 reads position 10
  // and size 11. A negative k is treated as 0.
  const std::size_t at = static_cast<std::size_t>(first) + 2 * static_cast<std::size_t>(std::max(k, 0));
  // A row that the cache does not hold yet gets zero width; the check is needed because the
  // entries are then read by plain index.
  if (at + 1 >= s.size()) return {0, 0, 0, kPlayStripHeightPx};
  return {s[at], 0, s[at + 1], kPlayStripHeightPx};
}

// Entries 0 and 2 belong to the stop and start slots and tell where the slot's own entries lie,
// hence the indexed read.
float PlayPage::detection_button_y(bool stop) { return cache_entry_indexed(controls_cache.get(), stop ? 0 : 2); }

ItemRect PlayPage::item_geometry(std::uint32_t n) {
  // The camera view answers for its inner nodes under its own numbers: page node 6 is its node 1,
  // and 11 is its node 6.
  if (n >= 6 && n <= 11) return camera.item_geometry(n - 5);
  const float aw = camera_area_width();
  switch (n) {
    case 0: return {0, 0, page_width(*this), page_height(*this)};
    case 1: return {kPlayMarginPx, kPlayMarginPx, aw, cache_entry(page_column_cache.get(), 1)};
    case 2: return {kPlayMarginPx, cache_entry(page_column_cache.get(), 2), aw, kPlayStripHeightPx};
    case 3: return {0, 0, aw, cache_entry(page_column_cache.get(), 1)};
    // Keeps the switch 12 px from the top and right edges of the camera area.
    case 4: return {aw - kViewSwitchWidthPx - kSwitchInsetPx, kSwitchInsetPx, kViewSwitchWidthPx, kViewSwitchHeightPx};
    case 12:
    case 14:
    case 15: return {0, 0, kViewSwitchWidthPx, kViewSwitchHeightPx};
    case 13: {
      const LayoutCache c = view_switch.content_cache.get();
      return {cache_entry(c, 0), 0, cache_entry(c, 1), kViewSwitchHeightPx};
    }
    case 16: {
      const LayoutCache st = strip_cache.get();
      return {cache_entry(st, 0), 0, cache_entry(st, 1), kPlayStripHeightPx};
    }
    // Entries 2 and 3 belong to the dart cards' repeater, so the sum card is read at 4 and the
    // controls at 6.
    case 18: return {cache_entry(strip_cache.get(), 4), 0, kSumCardWidthPx, kPlayStripHeightPx};
    case 19: return {cache_entry(strip_cache.get(), 6), 0, kControlsWidthPx, kPlayStripHeightPx};
    case 20:
    case 21:
    case 22: {
      const LayoutCache c = round_column_cache.get();
      // Nodes 20, 21 and 22 map to entries 0, 2 and 4, in the order of round_cells().
      const std::size_t k = 2 * (n - 20);
      return {kRoundPaddingPx, cache_entry(c, k), round_inner_width(), cache_entry(c, k + 1)};
    }
    case 23:
    case 24: {
      const LayoutCache r = round_row_cache.get();
      const std::size_t k = 2 * (n - 23);
      return {cache_entry(r, k), 0, cache_entry(r, k + 1), cache_entry(round_column_cache.get(), 1)};
    }
    case 25:
    // Shadow and dot share one rectangle, so the glow stays centred on the dot.
    case 26: return {0, cache_entry(dot_box_cache.get(), 0), kDotPx, kDotPx};
    case 27:
    case 28: {
      const LayoutCache c = sum_column_cache.get();
      const std::size_t k = 2 * (n - 27);
      return {kSumPaddingPx, cache_entry(c, k), kSumInnerPx, cache_entry(c, k + 1)};
    }
    case 31: {
      const LayoutCache c = controls_cache.get();
      // Entries 0 to 3 belong to the stop and start slots, even to the one that is empty.
      return {0, cache_entry(c, 4), kControlsWidthPx, cache_entry(c, 5)};
    }
    case 32:
    case 33: {
      const LayoutCache r = button_row_cache.get();
      const std::size_t k = 2 * (n - 32);
      return {cache_entry(r, k), 0, cache_entry(r, k + 1), kSmallButtonPx};
    }
    case 34:
    case 36:
    case 37: return {0, 0, cache_entry(button_row_cache.get(), 1), kSmallButtonPx};
    case 35: {
      const LayoutCache c = restart.content_cache.get();
      return {cache_entry(c, 0), 0, cache_entry(c, 1), kSmallButtonPx};
    }
    case 38:
    case 40:
    // Relative to the button's own group, which already carries the x offset; only the width comes
    // from the row.
    case 41: return {0, 0, cache_entry(button_row_cache.get(), 3), kSmallButtonPx};
    case 39: {
      const LayoutCache c = calibrate.content_cache.get();
      return {cache_entry(c, 0), 0, cache_entry(c, 1), kSmallButtonPx};
    }
    // Covers the slot nodes 5, 17, 29 and 30 too; the components created in them give their own
    // rectangles.
    default: return {};
  }
}

AccessibleRole PlayPage::accessible_role(std::uint32_t n) {
  // The faces of the three small buttons are plain rectangles and get their button role here.
  if (n == 12 || n == 34 || n == 38) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

bool PlayPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (n) {
    case 12:
    case 13: out = view_switch_label.get(); return true;
    // These two captions repeat the label texts set in init(), so a new wording has to be entered
    // in both places.
    case 34:
    case 35: out = "Neustart"; return true;
    case 38:
    case 39: out = "Kalibrieren"; return true;
    case 21: out = status_line.text.get(); return true;
    case 22: out = hint_line.text.get(); return true;
    case 24: out = round_label.text.get(); return true;
    case 27: out = sum_label.text.get(); return true;
    case 28: out = sum_value.text.get(); return true;
    default: return false;
  }
}

}  // namespace arwk::ui
