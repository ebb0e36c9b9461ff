/*
 * Builds the scrolled settings column: three switch rows, a status line, an optional notice and
 * the updates card with its buttons. A click on a row flips its checked property and then raises
 * the row's callback, which the column passes on to the main window. Layout runs through caches
 * bound in init(): the column cache gives each row its height and the card cache its own, and the
 * geometry functions read the results. Node numbers, slot numbers and cell numbers are positional,
 * so a change to the tree has to be carried through items(), dynamic_slot(), row_part(),
 * check_local() and item_geometry().
 */
#include "ui/settings/settings_page.h"

#include <algorithm>

#include "ui/common/hint_text.h"
#include "ui/common/page_heading.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kPagePaddingPx = 24, kColumnSpacingPx = 12, kRowMinHeightPx = 60;
constexpr float kRowPadLeftPx = 16, kRowPadRightPx = 12, kRowPadVerticalPx = 12, kRowSpacingPx = 14;
constexpr float kTrackWidthPx = 46, kTrackHeightPx = 26, kKnobPx = 22, kLabelSpacingPx = 3;
constexpr double kSwitchAnimationMs = 140;
constexpr float kCardPaddingPx = 16, kCardSpacingPx = 10, kButtonSpacingPx = 10;
constexpr std::uint32_t kCheckLayerNode = 35, kCheckBodyNode = 37;

const char* const kRowLabels[3] = {"Diagnose-Berichte an Arrowmark senden", "Surround (Pfeile bis 300 mm z\xC3\xA4hlen)",
                                   "Aufnahme f\xC3\xBCr die Analyse"};
const char* const kDiagnosticsHint =
    "Kamerabilder der W\xC3\xBCrfe und Erkennungsdaten gehen an den Arrowmark-Server, damit Fehlerkennungen analysiert "
    "und verbessert werden k\xC3\xB6nnen. Nur mit deiner Zustimmung, jederzeit abschaltbar. Speicherdauer 90 Tage.";
// Split before "chsten", since its "c" would otherwise be read as a further digit of the hex
// escape.
const char* const kSurroundHint =
    "Z\xC3\xA4hlt auch Pfeile im Surround-Ring statt sie als MISS zu werten. Gilt ab dem n\xC3\xA4" "chsten Start.";

std::string recording_hint(const std::string& documents) {
  return "Speichert Video und Erkennungsdaten auf diesem PC (" + documents +
         "/Arrowmark Brisk). Vor dem Start mit leerem Board einschalten.";
}

LayoutConstraints fixed(float px) { return {px, 100, px, 0, px, 0}; }

// A hint's constraints; across, its text's own, without the width it wraps at (which
// follows the viewport, which follows these constraints).
LayoutConstraints hint_cell(const ComponentRc& c, Orientation o) {
  // The cast needs c to be a HintText, which holds for both slots passed here, the row hints and
  // the notice.
  if (o == Orientation::Horizontal) return text_layout_info(static_cast<HintText&>(*c).text, o, 0);
  return c.ops().layout_info(*c, o);
}

}  // namespace

void SettingsPage::init() {
  install_scroll([](ComponentBase& view, const DynamicSlot& slot) {
    return make_child_component<SettingsColumn>(view, slot);
  });
}

// ---- switch row ----

void SettingsSwitchRow::init(std::string label_text, std::string hint_text) {
  layer.opacity.set(1);
  card.border_width.set(1);
  card.border_radius.set(12);
  // The fill follows the pointer and the border follows the switch state, so both can be seen at
  // once.
  card.background.set_binding([this] { return Brush(Colour::hex(touch.has_hover.get() ? "#1A2233" : "#141B28")); });
  card.border_colour.set_binding([this] { return Colour::hex(checked.get() ? "#3DDC97" : "#263146"); });
  label.text.set(std::move(label_text));
  label.font_size.set(14);
  label.font_weight.set(600);
  label.colour.set(Colour::hex("#F3F6FB"));
  track.border_radius.set(kTrackHeightPx / 2);
  track.background.set_animated_binding(
      [this] { return Brush(Colour::hex(checked.get() ? "#1F6B4C" : "#2A3345")); }, Animation{kSwitchAnimationMs});
  knob.border_radius.set(kKnobPx / 2);
  knob.background.set_binding([this] { return Brush(Colour::hex(checked.get() ? "#3DDC97" : "#8A96A8")); });
  // The track is 46 px wide and the knob 22: off, the knob covers 2 to 24, on, 22 to 44, which
  // leaves 2 px free at either end. A change of track or knob size needs new stops here.
  knob_x.set_animated_binding([this] { return checked.get() ? 22.f : 2.f; }, Animation{kSwitchAnimationMs});
  touch.cursor.set(MouseCursor::Pointer);
  // The state is flipped before the callback runs, so the callback is handed the new value, and
  // code that reads checked meanwhile sees the same one.
  touch.clicked.set_handler([this] {
    checked.set(!checked.get());
    toggled.call(checked.get());
  });

  hint.condition.set(true);
  // The text is moved into the closure and copied from there on each call, so the factory can run
  // more than once.
  hint.factory = [this, hint_text = std::move(hint_text)](ComponentBase& h) {
    ComponentRc c;
    HintText& t = make_hint_text(h, hint, {}, c);
    t.text.text.set(hint_text);
    t.width.set_binding([this] { return label_width(); });
    // The hint is the second cell of the label column, hence entries 2 and 3. It comes from a
    // slot, so it is read with cache_entry_indexed; fixed cells use cache_entry.
    t.place = [this](ComponentBase&, HintText&) {
      const LayoutCache l = label_cache.get();
      return ItemRect{0, cache_entry_indexed(l, 2), label_width(), cache_entry_indexed(l, 3)};
    };
    return c;
  };
  label_cache.set_binding([this] {
    // Label and hint are centred as a group in the row's height less the padding: a row of 74 px
    // leaves them 50. The cells are filled in afterwards, because label_cells() also writes the
    // repeater ranges into the same object.
    BoxLayout b{height.get() - 2 * kRowPadVerticalPx, kLabelSpacingPx, {}, LayoutAlignment::Center, {}, {}};
    b.cells = label_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
}

std::vector<LayoutConstraints> SettingsSwitchRow::label_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells{text_layout_info(label, o, 0)};
  // Reading the range before the instances ties the caller's binding to the slot, so the layout is
  // solved again when the hint appears. The pair says that cells from index 1 on belong to the
  // slot, and how many there are.
  const IndexRange r = hint.range();
  if (repeaters) repeaters->push_back({1, static_cast<std::uint32_t>(r.end - r.start)});
  for (const ComponentRc& c : hint.instances()) cells.push_back(hint_cell(c, o));
  return cells;
}

LayoutConstraints SettingsSwitchRow::constraints(Orientation o) {
  const std::vector<LayoutConstraints> cells = label_cells(o, nullptr);
  if (o == Orientation::Horizontal) {
    LayoutConstraints text = box_layout_info_ortho(cells, {});
    // The text column is given stretch here, and the track's minimum and maximum are both 46 px,
    // so extra width goes to the text.
    text.stretch = 1;
    const LayoutConstraints row[] = {text, {kTrackWidthPx, 100, kTrackWidthPx, 0, 0, 1}};
    return box_layout_info(row, kRowSpacingPx, {kRowPadLeftPx, kRowPadRightPx}, LayoutAlignment::Stretch);
  }
  // Text and switch stand side by side, so the taller one decides the minimum and the preferred
  // height. With a text minimum of 50 and a switch of 26, the minimum is 50, and the maximum,
  // first 26, is raised to 50 so as not to fall below it; the padding then makes both 74.
  const LayoutConstraints text = box_layout_info(cells, kLabelSpacingPx, {}, LayoutAlignment::Center);
  const LayoutConstraints sw = fixed(kTrackHeightPx);
  LayoutConstraints c = text;
  c.min = std::max(text.min, sw.min);
  c.preferred = std::max(text.preferred, sw.preferred);
  c.max = std::max(std::min(text.max, sw.max), c.min);
  const float pad = 2 * kRowPadVerticalPx;
  c.min += pad;
  c.preferred += pad;
  // The unbounded value is a marker compared by size and must not have padding added to it.
  if (c.max < kUnboundedPx) c.max += pad;
  return c;
}

ItemRect SettingsSwitchRow::geometry(int part) {
  // Results are relative to the parent of each part. Card and touch area fill the row, so a click
  // anywhere on it switches. In a row 552 px wide, the switch column starts at 552 - 12 - 46 =
  // 494. Part 0, the layer, is placed by the column.
  const float rw = width.get(), rh = height.get(), inner_h = rh - 2 * kRowPadVerticalPx;
  switch (part) {
    case 1:
    case 4: return {0, 0, rw, rh};
    case 2: return {kRowPadLeftPx, kRowPadVerticalPx, label_width(), inner_h};
    case 3: return {rw - kRowPadRightPx - kTrackWidthPx, kRowPadVerticalPx, kTrackWidthPx, inner_h};
    case 5: {
      const LayoutCache l = label_cache.get();
      return {0, cache_entry(l, 0), label_width(), cache_entry(l, 1)};
    }
    // Centred in the switch column: with an inner height of 50 the track starts at y = 12.
    case 6: return {0, (inner_h - kTrackHeightPx) / 2, kTrackWidthPx, kTrackHeightPx};
    case 7: return {knob_x.get(), 2, kKnobPx, kKnobPx};
    default: return {};
  }
}

// ---- column ----

std::span<const ItemNode> SettingsColumn::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    // hint_index is the slot number that dynamic_slot() resolves. The row's layer has the card as
    // its one child, and each row adds eight nodes below its layer, the hint's dynamic node among
    // them.
    auto row = [](std::uint32_t hint_index) {
      return node({accessible_node({node({accessible_node(), dynamic_node(hint_index)}),
                                    node({node({node()})}), node()})});
    };
    const TreeShape card = node({accessible_node(), accessible_node(),
                                 node({TextButtonParts::tree_shape(5), dynamic_node(1)})});
    return build_node_array(
        node({accessible_node(), row(2), accessible_node(), row(3), row(4), dynamic_node(0), card}));
  }();
  return nodes;
}

// Order follows the node numbers. The dynamic nodes (notice, hints, install button) have no entry,
// so a row lists seven items for its eight nodes.
std::vector<Item*> SettingsColumn::items() {
  std::vector<Item*> v{&column, &heading, &rows[0].layer, &status_line, &rows[1].layer, &rows[2].layer,
                       &updates_card};
  for (auto& r : rows) {
    for (Item* i : {static_cast<Item*>(&r.card), static_cast<Item*>(&r.label_column),
                    static_cast<Item*>(&r.switch_column), static_cast<Item*>(&r.touch),
                    static_cast<Item*>(&r.label), static_cast<Item*>(&r.track), static_cast<Item*>(&r.knob)})
      v.push_back(i);
  }
  for (Item* i : {static_cast<Item*>(&updates_title), static_cast<Item*>(&update_status),
                  static_cast<Item*>(&button_row)})
    v.push_back(i);
  for (Item* i : check_button.items()) v.push_back(i);
  return v;
}

DynamicSlot* SettingsColumn::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &notice_slot;
    case 1: return &install_slot;
    case 2:
    case 3:
    // Slots 2 to 4 are the hints of rows 0 to 2, in step with row(2), row(3) and row(4) in the
    // tree; 5 is the number handed to TextButtonParts::tree_shape.
    case 4: return &rows[i - 2].hint;
    case 5: return &check_button.icon_slot;
    default: return nullptr;
  }
}

void SettingsColumn::init() {
  ComponentRc root = root_window();
  // May be null if the column has no window yet. The rows are then left without a link to the
  // window's flags, while the bindings below look the window up again for themselves.
  MainWindow* mw = root ? &main_window_of(root) : nullptr;
  auto root_text = [this](Property<std::string> MainWindow::*member) {
    return [this, member] {
      ComponentRc r = root_window();
      return r ? (main_window_of(r).*member).get() : std::string();
    };
  };
  const Colour muted = Colour::hex("#9AA5B6");

  init_page_heading(heading);
  heading.text.set("Einstellungen");
  status_line.text.set_binding(root_text(&MainWindow::diagnostics_status_text));
  status_line.font_size.set(12);
  status_line.colour.set(muted);
  status_line.wrap.set(TextWrap::WordWrap);

  // The three rows, each shared two-way with its root flag and raising its root callback.
  const std::string documents = mw ? mw->documents_folder.get_untracked() : std::string("~/Documents");
  const std::string hints[3] = {kDiagnosticsHint, kSurroundHint, recording_hint(documents)};
  // flags, callbacks, hints and kRowLabels share one index, so a row is defined by the same
  // position in all four.
  Property<bool> MainWindow::*flags[3] = {&MainWindow::diagnostics_upload_enabled, &MainWindow::surround_enabled,
                                          &MainWindow::recording_enabled};
  Callback<void(bool)> MainWindow::*callbacks[3] = {&MainWindow::set_diagnostics_upload, &MainWindow::set_surround,
                                                    &MainWindow::set_recording};
  for (int r = 0; r < 3; ++r) {
    SettingsSwitchRow& row = rows[r];
    row.init(kRowLabels[r], hints[r]);
    row.width.set_binding([this] { return column_width(); });
    // The status line sits between the first two rows, so rows 0, 1 and 2 are cells 1, 3 and 4,
    // and their heights are entries 3, 7 and 9.
    const std::size_t cell = r == 0 ? 1 : static_cast<std::size_t>(r + 2);
    row.height.set_binding([this, cell] { return cache_entry(column_cache.get(), 2 * cell + 1); });
    if (mw) link_two_way(row.checked, mw->*flags[r]);
    // The member pointer is copied into the closure, as the array goes out of scope with init();
    // the window is looked up at the time of the click.
    row.toggled.set_handler([this, cb = callbacks[r]](bool on) {
      if (ComponentRc rr = root_window()) (main_window_of(rr).*cb).call(on);
    });
  }

  // The settings notice, while the worker has one.
  notice_slot.condition.set_binding([this] {
    ComponentRc r = root_window();
    return r && !main_window_of(r).settings_notice.get().empty();
  });
  notice_slot.factory = [this, root_text](ComponentBase& host) {
    ComponentRc c;
    HintText& t = make_hint_text(host, notice_slot, {}, c);
    t.text.text.set_binding(root_text(&MainWindow::settings_notice));
    t.width.set_binding([this] { return column_width(); });
    // Gets the column as its parent and captures nothing. The notice is cell 5, so its offset and
    // height are the indexed entries 10 and 11.
    t.place = [](ComponentBase& parent, HintText&) {
      auto& col = static_cast<SettingsColumn&>(parent);
      const LayoutCache l = col.column_cache.get();
      return ItemRect{kPagePaddingPx, cache_entry_indexed(l, 10), col.column_width(), cache_entry_indexed(l, 11)};
    };
    return c;
  };

  // The updates card.
  style_card(updates_card);
  updates_title.text.set("UPDATES");
  updates_title.font_size.set(12);
  updates_title.font_weight.set(700);
  updates_title.letter_spacing.set(1);
  updates_title.colour.set(muted);
  update_status.text.set_binding(root_text(&MainWindow::update_status_text));
  update_status.font_size.set(13);
  update_status.colour.set(Colour::hex("#F3F6FB"));
  update_status.wrap.set(TextWrap::WordWrap);
  check_button.install(*this, kCheckKeyNode, "Nach Updates suchen", dark_text_button_style());
  // The check button is cell 0 of the button row, so entry 1 is its width.
  check_button.width.set_binding([this] { return cache_entry(button_row_cache.get(), 1); });
  check_button.clicked.set_handler([this] {
    if (ComponentRc r = root_window()) main_window_of(r).check_for_updates.call();
  });
  check_button.icon_slot.condition.set(false);  // no button here shows an icon
  check_button.icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };
  // The button exists while update_available is set. Its appearing changes the slot's range, which
  // re-solves the button row and the column's horizontal constraints.
  install_slot.condition.set_binding([this] {
    ComponentRc r = root_window();
    return r && main_window_of(r).update_available.get();
  });
  install_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_text_button<InstallUpdateButton>(
        host, install_slot, "Update installieren", red_text_button_style(),
        [this] {
          if (ComponentRc r = root_window()) main_window_of(r).install_update.call();
        },
        [](ComponentBase& parent) {
          // Second cell of the row, and from a slot, hence the indexed entries 2 and 3. Its x
          // therefore follows from the width of the check button plus the 10 px spacing.
          const LayoutCache b = static_cast<SettingsColumn&>(parent).button_row_cache.get();
          return ItemRect{cache_entry_indexed(b, 2), 0, cache_entry_indexed(b, 3), kTextButtonHeightPx};
        });
    auto& b = static_cast<InstallUpdateButton&>(*c);
    b.parts.icon_slot.condition.set(false);
    b.parts.icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };
    return c;
  };

  column_cache.set_binding([this] {
    // The cells are assigned after the struct is made so that column_cells() can fill in
    // b.repeaters; without that range the solver would not know which cell belongs to the notice.
    BoxLayout b{viewport_height(), kColumnSpacingPx, {kPagePaddingPx, kPagePaddingPx}, LayoutAlignment::Start, {}, {}};
    b.cells = column_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  card_cache.set_binding([this] {
    // Entry 13 is the height of cell 6, the updates card. That number holds with and without a
    // notice, as the slot keeps its own pair of entries, 10 and 11.
    return solve_box_layout({cache_entry(column_cache.get(), 13), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                             LayoutAlignment::Stretch, card_cells(Orientation::Vertical), {}});
  });
  button_row_cache.set_binding([this] {
    BoxLayout b{column_width() - 2 * kCardPaddingPx, kButtonSpacingPx, {}, LayoutAlignment::Start, {}, {}};
    b.cells = button_cells(Orientation::Horizontal, &b.repeaters);
    return solve_box_layout(b);
  });
}

std::vector<LayoutConstraints> SettingsColumn::button_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells{check_button.constraints(o)};
  // As in label_cells(): the range makes the binding follow the slot and marks the cells from
  // index 1 on as the install button's.
  const IndexRange r = install_slot.range();
  if (repeaters) repeaters->push_back({1, static_cast<std::uint32_t>(r.end - r.start)});
  for (const ComponentRc& c : install_slot.instances()) cells.push_back(c.ops().layout_info(*c, o));
  return cells;
}

std::vector<LayoutConstraints> SettingsColumn::card_cells(Orientation o) {
  // Widths follow the viewport, whose width follows the horizontal constraints: read it
  // only for heights.
  const float iw = o == Orientation::Vertical ? column_width() - 2 * kCardPaddingPx : 0;
  std::vector<LayoutConstraints> cells{text_layout_info(updates_title, o, iw), text_layout_info(update_status, o, iw)};
  // The buttons share one height, so the row is fixed vertically whether one or two are shown;
  // across, their widths and the spacing add up.
  if (o == Orientation::Vertical) {
    cells.push_back(fixed(kTextButtonHeightPx));
  } else {
    const std::vector<LayoutConstraints> b = button_cells(o, nullptr);
    cells.push_back(box_layout_info(b, kButtonSpacingPx, {}, LayoutAlignment::Start));
  }
  return cells;
}

std::vector<LayoutConstraints> SettingsColumn::column_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  const float cw = o == Orientation::Vertical ? column_width() : 0;  // as in card_cells
  auto row_cell = [o](SettingsSwitchRow& r) {
    LayoutConstraints c = bounded(r.constraints(o));
    // Set after bounded(), so the 60 px take the place of the minimum worked out from the row's
    // content: 50 becomes 60, and 74 becomes 60 as well.
    if (o == Orientation::Vertical) c.min = kRowMinHeightPx;
    return c;
  };
  std::vector<LayoutConstraints> cells;
  cells.push_back(text_layout_info(heading, o, 0));
  cells.push_back(row_cell(rows[0]));
  cells.push_back(text_layout_info(status_line, o, cw));
  cells.push_back(row_cell(rows[1]));
  cells.push_back(row_cell(rows[2]));
  const IndexRange notes = notice_slot.range();
  // The 5 is the number of cells pushed so far. A new cell above the notice needs this index
  // raised, along with the cell numbers in init() and item_geometry().
  if (repeaters) repeaters->push_back({5, static_cast<std::uint32_t>(notes.end - notes.start)});
  for (const ComponentRc& c : notice_slot.instances()) cells.push_back(hint_cell(c, o));
  const std::vector<LayoutConstraints> card = card_cells(o);
  // Down the card its cells are summed with spacing; across, they overlap and just the padding is
  // added.
  LayoutConstraints c = o == Orientation::Vertical
                            ? box_layout_info(card, kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                                              LayoutAlignment::Stretch)
                            : box_layout_info_ortho(card, {kCardPaddingPx, kCardPaddingPx});
  cells.push_back(bounded(c));
  return cells;
}

LayoutConstraints SettingsColumn::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = column_cells(o, nullptr);
  if (o == Orientation::Vertical)
    return box_layout_info(cells, kColumnSpacingPx, {kPagePaddingPx, kPagePaddingPx}, LayoutAlignment::Start);
  return box_layout_info_ortho(cells, {kPagePaddingPx, kPagePaddingPx});
}

bool SettingsColumn::row_part(std::uint32_t n, int& row, int& part) {
  // Parts: 0 layer, 1 card, 2 label column, 3 switch column, 4 touch area, 5 label,
  // 6 track, 7 knob; nodes from b = 8 + 8r in the order card, columns, touch, label,
  // [hint], track, knob.
  static constexpr int kPartAt[8] = {1, 2, 3, 4, 5, -1, 6, 7};
  // Node 22, for example, lies in the block of row 1, which starts at 16; offset 6 gives part 6,
  // the track. Node 21 is that row's hint, marked -1 because it is a slot with no part, so the
  // function returns false. row and part are written only on success.
  for (int r = 0; r < 3; ++r) {
    if (n == kRowLayerNodes[r]) {
      row = r;
      part = 0;
      return true;
    }
    const std::uint32_t b = 8 + 8 * static_cast<std::uint32_t>(r);
    if (n >= b && n < b + 8 && kPartAt[n - b] >= 0) {
      row = r;
      part = kPartAt[n - b];
      return true;
    }
  }
  return false;
}

int SettingsColumn::check_local(std::uint32_t n) {
  // The button's nodes are not in one run here: the install slot, node 36, is numbered between the
  // layer (35) and the body (37). A plain subtraction would be off by one from the body on. Node
  // 38, the icon slot, falls to -1.
  switch (n) {
    case kCheckLayerNode: return 0;
    case kCheckBodyNode: return 1;
    case 39: return 3;
    case kCheckKeyNode: return 4;
    case 41: return 5;
    default: return -1;
  }
}

ItemRect SettingsColumn::item_geometry(std::uint32_t n) {
  const float cw = column_width(), iw = cw - 2 * kCardPaddingPx;
  const LayoutCache col = column_cache.get();
  auto cell = [&](std::size_t k) { return ItemRect{kPagePaddingPx, cache_entry(col, 2 * k), cw, cache_entry(col, 2 * k + 1)}; };
  int row = 0, part = 0;
  // Layers (part 0) are placed as cells of the column; the other parts are placed by the row
  // itself, relative to their parents.
  if (row_part(n, row, part)) return part == 0 ? cell(row == 0 ? 1 : row + 2) : rows[row].geometry(part);
  switch (n) {
    case 0: return column_rect(*this);
    case 1: return cell(0);
    case 3: return cell(2);
    // Node 7 is the updates card, cell 6: the notice's slot, node 6, takes cell 5 before it.
    case 7: return cell(6);
    case 32:
    case 33:
    case 34: {
      const LayoutCache c = card_cache.get();
      // Title, update status and button row are cells 0 to 2 of the card, in node order.
      const std::size_t k = n - 32;
      return {kCardPaddingPx, cache_entry(c, 2 * k), iw, cache_entry(c, 2 * k + 1)};
    }
    case kCheckLayerNode: {
      const LayoutCache b = button_row_cache.get();
      return {cache_entry(b, 0), 0, cache_entry(b, 1), kTextButtonHeightPx};
    }
    default:
      // The layer, local 0, has its own case above because its place comes from the button row's
      // cache.
      if (const int l = check_local(n); l > 0) return check_button.geometry(static_cast<std::uint32_t>(l));
      return {};
  }
}

AccessibleRole SettingsColumn::accessible_role(std::uint32_t n) {
  int row = 0, part = 0;
  // The card stands for the whole row as a checkbox; track, knob and touch area get no role, so
  // the switch is announced once.
  if (row_part(n, row, part)) return part == 1 ? AccessibleRole::Checkbox : part == 5 ? AccessibleRole::Text
                                                                                      : AccessibleRole::None;
  if (const int l = check_local(n); l > 0) return check_button.role(static_cast<std::uint32_t>(l));
  return n == 1 || n == 3 || n == 32 || n == 33 ? AccessibleRole::Text : AccessibleRole::None;
}

bool SettingsColumn::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  int row = 0, part = 0;
  // Row nodes are settled in this block. The card answers with both its state and its label, the
  // latter taken from the label item, while the label node answers with the text alone.
  if (row_part(n, row, part)) {
    if (part == 1 && kind == AccessibleKind::Checked) {
      out = rows[row].checked.get() ? "true" : "false";
      return true;
    }
    if ((part == 1 || part == 5) && kind == AccessibleKind::Label) {
      out = rows[row].label.text.get();
      return true;
    }
    return false;
  }
  // Asked before the filter on labels below, so the button sees the other kinds as well.
  if (const int l = check_local(n); l > 0) return check_button.accessible(static_cast<std::uint32_t>(l), kind, out);
  if (kind != AccessibleKind::Label) return false;
  const TextItem* t = n == 1 ? &heading : n == 3 ? &status_line : n == 32 ? &updates_title : n == 33 ? &update_status
                                                                                                  : nullptr;
  if (!t) return false;
  out = t->text.get();
  return true;
}

}  // namespace arwk::ui
