/*
 * Builds the manual editor: a card, a hint while accepting is blocked, a spacer and two buttons in
 * one column. init binds the properties to the MainWindow at the page's root; clicks and keys call
 * back into it, and its changed properties then update title, loupe and chips. Heights flow from
 * the page through column_cache and card_cache to the loupe, widths from the row caches to arrows
 * and chips. Node numbers tie item_tree_nodes, items, item_geometry and the accessibility methods
 * together, so a change to the tree touches them all.
 */
#include "ui/calibration/manual_editor.h"

#include <any>
#include <cmath>

#include "ui/calibration/calibration_page.h"
#include "ui/common/button_behaviour.h"
#include "ui/common/hint_text.h"
#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
// The side panel's 340 px less the card's padding of 14 on both sides. The loupe arithmetic relies
// on the same 312: its crossing at x = 156 is half of it.
constexpr float kInnerPx = 312;
constexpr float kCardPaddingPx = 14;
constexpr float kCardSpacingPx = 10;
constexpr float kColumnSpacingPx = 12;
constexpr float kRowSpacingPx = 6;
constexpr float kLoupeFramePx = 200;
constexpr float kLoupeLeastPx = 60;
constexpr float kRowPx = 40;
constexpr float kAcceptPx = 56;
constexpr float kCancelPx = 40;
constexpr float kLabelPaddingPx = 14;
constexpr float kButtonMinWidthPx = 110;
const char* const kArrowLabels[4] = {"\xE2\x86\x90", "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92"};  // ← ↑ ↓ →
// Steps in image pixels with y growing downwards, in the order of kArrowLabels. The index j also
// selects the button and its nodes, so both tables must be reordered together.
const float kArrowSteps[4][2] = {{-0.5f, 0}, {0, -0.5f}, {0, 0.5f}, {0.5f, 0}};
// The literal is split after \x9F because a hex escape swallows all hex digits that follow, and
// the "e" of "enkante" is one.
const char* const kInstruction =
    "Au\xC3\x9F" "enkante des Doppelrings am Draht zwischen den beiden Zahlen. Punkt anklicken und ziehen; "
    "Pfeile: \xC2\xBD Pixel.";
// Split for the same reason: the "B" would be read as part of the escape.
const char* const kAcceptLabel = "\xC3\x9C" "BERNEHMEN & STARTEN";

// Lets positions be computed in double and rounded to float once, at the end.
float to_f32(double v) { return static_cast<float>(v); }

// Yields a default point for a null model, an index outside the rows or a row of another type, so
// the bindings can run before any points exist. The pointer form of any_cast returns null on a
// type mismatch instead of throwing. The point is copied out because p points into the local row.
ManualPoint row_at(const ModelRc& model, int i) {
  if (!model || i < 0 || static_cast<std::size_t>(i) >= model->row_count()) return {};
  const std::any row = model->row_data(static_cast<std::size_t>(i));
  const ManualPoint* p = std::any_cast<ManualPoint>(&row);
  return p ? *p : ManualPoint{};
}

void style_label(PanelButton& b, const char* text, bool large) {
  b.face.border_width.set(1);
  b.face.border_radius.set(large ? 14 : 10);
  b.label.text.set(text);
  b.label.font_family.set(large ? "Orbitron" : "Space Grotesk");
  b.label.font_size.set(large ? 19 : 13);
  b.label.font_weight.set(large ? 700 : 600);
  b.label.letter_spacing.set(large ? 1.f : 0.f);
  b.label.colour.set(Colour::hex("#F3F6FB"));
  b.label.vertical_alignment.set(TextVAlign::Center);
  b.label.overflow.set(TextOverflow::Elide);
  b.area.cursor.set(MouseCursor::Pointer);
}

// The bindings keep a reference to b, so b must live as long as they do; the arrows and cancel,
// members of the editor, are what init passes here.
void secondary_look(PanelButton& b) {
  b.face.background.set_animated_binding(
      [&b] { return dark_button_background(true, b.area.pressed.get(), b.area.has_hover.get()); },
      Animation{kButtonFadeMs});
  b.face.border_colour.set_binding([&b] { return dark_button_border(b.focus.has_focus.get(), b.area.has_hover.get()); });
}

// Yields the label's x and width inside a button. Centring between equal paddings puts a 60 px
// label in a 340 px button at (340 - 60) / 2 = 140. The spacing of 8 has no effect with a single
// cell.
LayoutCache label_row(PanelButton& b, float width) {
  return solve_box_layout({width, 8, {kLabelPaddingPx, kLabelPaddingPx}, LayoutAlignment::Center,
                           {text_layout_info(b.label, Orientation::Horizontal, 0)}, {}});
}
}  // namespace

// Siblings get consecutive numbers, then the children of each follow in turn: 1 to 5 are the
// root's children, 6 to 10 the card's, 19 to 22 the arrow groups. A button's face, label, focus
// and area are four neighbours, starting at 23, 27, 31 and 35 for the arrows, 39 for accept and 43
// for cancel. The array is static because the returned span points into it.
std::span<const ItemNode> ManualCalibrationEditor::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    const TreeShape button = node({accessible_node({accessible_node(), node(), node()})});
    const TreeShape card = node({node({accessible_node(), accessible_node()}),
                                 node({node({accessible_node(), node(), node(), node()})}), node({dynamic_node(1)}),
                                 node({button, button, button, button}), accessible_node()});
    return build_node_array(node({card, dynamic_node(0), node(), button, button}));
  }();
  return nodes;
}

// The order is that of the node numbers, leaving out the dynamic nodes 2 (hint) and 18 (chips).
// Items after the first gap thus sit one place before their node number, and those after the
// second two places: the first arrow group is node 19 but entry 17.
std::vector<Item*> ManualCalibrationEditor::items() {
  std::vector<Item*> v{&root,        &card,        &spacer,      &accept.group, &cancel.group, &title_row,
                       &loupe_frame, &marker_row,  &arrow_row,   &instruction,  &title,        &loupe_label,
                       &loupe_clip,  &loupe_image, &hair_h,      &hair_v,       &ring};
  for (PanelButton& a : arrows) v.push_back(&a.group);
  for (PanelButton& a : arrows) v.insert(v.end(), {&a.face, &a.label, &a.focus, &a.area});
  v.insert(v.end(), {&accept.face, &accept.label, &accept.focus, &accept.area, &cancel.face, &cancel.label,
                     &cancel.focus, &cancel.area});
  return v;
}

// The numbers are those given to dynamic_node in the tree: 0 for the hint, 1 for the chips.
DynamicSlot* ManualCalibrationEditor::dynamic_slot(std::uint32_t i) {
  if (i == 0) return &hint_slot;
  if (i == 1) return &chips;
  return nullptr;
}

// Passes the step on for the point selected at this moment; the editor keeps no coordinates of its
// own. The read is untracked because this runs from an event, not from a binding.
void ManualCalibrationEditor::arrow(float dx, float dy) {
  ComponentRc r = page_root(*this);
  if (!r) return;
  MainWindow& m = main_window_of(r);
  m.drag_manual_point.call(m.selected_manual_point.get_untracked(), dx, dy);
}

void ManualCalibrationEditor::init() {
  // These readers are locals of init, so the bindings below capture them by value. They are called
  // inside the bindings, where their get() makes the binding follow the MainWindow property.
  const auto selected = [this] { return root_value<int>(*this, [](MainWindow& m) { return m.selected_manual_point.get(); }); };
  const auto model = [this] { return root_value<ModelRc>(*this, [](MainWindow& m) { return m.manual_points.get(); }); };
  // An empty hint text is the one condition for accepting; the hint slot, the button's look and
  // its key handler all derive from this property.
  accept_enabled.set_binding([this] {
    return root_value<std::string>(*this, [](MainWindow& m) { return m.manual_hint_text.get(); }).empty();
  });

  card.background.set(Colour::hex("#141B28"));
  card.border_width.set(1);
  card.border_colour.set(Colour::hex("#263146"));
  card.border_radius.set(16);
  point_title.set_binding([selected, model] {
    const int i = selected();
    // Rows count from 0 but are shown from 1, matching the chips: row 0 reads "PUNKT 1" here and
    // "P1" on its chip.
    return "PUNKT " + decimal(i + 1) + " \xC2\xB7 " + row_at(model(), i).label;
  });
  title.text.set_binding([this] { return point_title.get(); });
  title.font_size.set(14);
  title.font_weight.set(700);
  title.colour.set(Colour::hex("#FFE680"));
  loupe_label.text.set("4\xC3\x97 LUPE");
  loupe_label.font_size.set(11);
  loupe_label.colour.set(Colour::hex("#9AA5B6"));
  loupe_frame.background.set(Colour::hex("#080B10"));
  loupe_frame.border_radius.set(12);
  loupe_clip.border_radius.set(12);
  const auto image = [this] { return root_value<Image>(*this, [](MainWindow& m) { return m.camera_image.get(); }); };
  loupe.set_binding([this, selected, model, image] {
    const ManualPoint p = row_at(model(), selected());
    const Image img = image();
    // Half the current loupe height is passed instead of the default 100, so the point stays under
    // the crossing when a low window shrinks the loupe. At a height of 120 the crossing lies at
    // 60.
    return loupe_view(p.x, p.y, img.width(), img.height(), loupe_height() / 2);
  });
  loupe_image.source.set_binding(image);
  // Without smoothing the enlarged image pixels keep hard edges, which helps in placing a point to
  // half a pixel.
  loupe_image.smooth.set(false);
  loupe_image.source_clip_x.set_binding([this] { return static_cast<float>(loupe.get().crop_x); });
  loupe_image.source_clip_y.set_binding([this] { return static_cast<float>(loupe.get().crop_y); });
  loupe_image.source_clip_width.set(static_cast<float>(kLoupeCropWidth));
  loupe_image.source_clip_height.set(static_cast<float>(kLoupeCropHeight));
  hair_h.background.set(Colour::hex("#FFFFFF55"));
  hair_v.background.set(Colour::hex("#FFFFFF55"));
  ring.border_width.set(2);
  ring.border_colour.set(Colour::hex("#FFE680"));
  ring.border_radius.set(9);
  instruction.text.set(kInstruction);
  instruction.font_size.set(12);
  instruction.colour.set(Colour::hex("#9AA5B6"));
  instruction.wrap.set(TextWrap::WordWrap);

  for (int j = 0; j < 4; ++j) {
    PanelButton& b = arrows[j];
    style_label(b, kArrowLabels[j], false);
    secondary_look(b);
    const float dx = kArrowSteps[j][0], dy = kArrowSteps[j][1];
    // Focus is the third of a button's four nodes, hence face + 2. The steps are captured as
    // copies since the loop's locals are gone when a click arrives.
    install_button_behaviour(*this, kArrowFace[j] + 2, b.area, b.focus, [this, dx, dy] { arrow(dx, dy); });
    // The row cache holds a position and a size for each arrow, so the width of arrow j is entry 2
    // * j + 1; for j = 2 that is entry 5.
    b.row_cache.set_binding([this, j] { return label_row(arrows[j], cache_entry(arrow_row_cache.get(), 2 * j + 1)); });
  }
  style_label(accept, kAcceptLabel, true);
  accept.group.opacity.set_binding([this] { return accept_enabled.get() ? 1.f : 0.45f; });
  accept.face.background.set_animated_binding(
      [this] {
        // Disabled is tested first, so a blocked button shows neither the pressed nor the hover
        // colour.
        if (!accept_enabled.get()) return Brush(Colour::hex("#121823"));
        if (accept.area.pressed.get()) return Brush(Colour::hex("#C93C41"));
        return Brush(Colour::hex(accept.area.has_hover.get() ? "#F05A5F" : "#E5484D"));
      },
      Animation{kButtonFadeMs});
  accept.face.border_colour.set_binding([this] {
    // Focus comes before the disabled test here, so keyboard users still see where they are while
    // the button is blocked.
    if (accept.focus.has_focus.get()) return Colour::hex("#3EC6FF");
    if (!accept_enabled.get()) return Colour::hex("#222C3D");
    return Colour::hex(accept.area.has_hover.get() ? "#F05A5F" : "#E5484D");
  });
  accept.area.enabled.set_binding([this] { return accept_enabled.get(); });
  install_button_behaviour(*this, kAcceptFocusNode, accept.area, accept.focus, [this] {
    if (ComponentRc r = page_root(*this)) main_window_of(r).accept_manual_calibration.call();
  });
  // Keys arrive through focus, which the area's enabled flag does not cover, so the handler tests
  // accept_enabled itself. It returns false for a blocked button or another key and true once it
  // has acted. It is set after install_button_behaviour so that this handler is the one that
  // stays.
  accept.focus.key_pressed.set_handler([this](std::string key) {
    if (!accept_enabled.get_untracked() || !is_activation_key(key)) return false;
    if (ComponentRc r = page_root(*this)) main_window_of(r).accept_manual_calibration.call();
    return true;
  });
  accept.row_cache.set_binding([this] { return label_row(accept, kCalibrationSidePx); });
  style_label(cancel, "Abbrechen", false);
  secondary_look(cancel);
  install_button_behaviour(*this, kCancelFocusNode, cancel.area, cancel.focus, [this] {
    if (ComponentRc r = page_root(*this)) main_window_of(r).cancel_manual_calibration.call();
  });
  cancel.row_cache.set_binding([this] { return label_row(cancel, kCalibrationSidePx); });

  // The hint exists exactly while accepting is blocked. Its cell takes height from the column, and
  // the layout then moves or shrinks the others.
  hint_slot.condition.set_binding([this] { return !accept_enabled.get(); });
  hint_slot.factory = [this](ComponentBase& host) {
    ComponentRc c;
    // make_hint_text fills c and returns a reference to the hint; returning c hands the hint over
    // to the slot.
    HintText& h = make_hint_text(host, hint_slot, {13, Colour::hex("#FFB4B6")}, c);
    h.width.set(kCalibrationSidePx);
    h.text.text.set_binding(
        [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.manual_hint_text.get(); }); });
    // The cast relies on the hint's parent being this editor.
    h.place = [](ComponentBase& parent, HintText&) { return static_cast<ManualCalibrationEditor&>(parent).hint_rect(); };
    return c;
  };
  chips.model.set_binding(model);
  chips.factory = [this](ComponentBase& host) { return make_child_component<CalibrationPointMarker>(host, chips); };
  // The row number is all a chip is given; its label, selection and rectangle all follow from
  // index.
  chips.update_row = [](ComponentBase& instance, int row, const std::any&) {
    static_cast<CalibrationPointMarker&>(instance).index.set(row);
  };

  // Layouts.
  column_cache.set_binding([this] {
    BoxLayout b{column_height(), kColumnSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    b.cells = column_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  // The card's height is the solved size of the column's first cell. card_info must therefore work
  // from the constraints alone: reading card_cache there would make the two caches depend on each
  // other.
  card_cache.set_binding([this] {
    return solve_box_layout({cache_entry(column_cache.get(), 1), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                             LayoutAlignment::Stretch, card_cells(Orientation::Vertical), {}});
  });
  title_cache.set_binding([this] {
    LayoutConstraints t = text_layout_info(title, Orientation::Horizontal, 0);
    // The title takes the spare width, which moves the loupe label to the right edge.
    t.stretch = 1;
    return solve_box_layout({kInnerPx, 0, {}, LayoutAlignment::Stretch,
                             {t, text_layout_info(loupe_label, Orientation::Horizontal, 0)}, {}});
  });
  marker_row_cache.set_binding([this] {
    BoxLayout b{kInnerPx, kRowSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    const IndexRange r = chips.range();
    // The row consists of repeated cells alone, so the range starts at cell 0; chip_rect depends
    // on this form of the cache.
    b.repeaters.push_back({0, static_cast<std::uint32_t>(r.end - r.start)});
    for (const ComponentRc& c : chips.instances()) b.cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
    return solve_box_layout(b);
  });
  arrow_row_cache.set_binding([this] {
    BoxLayout b{kInnerPx, kRowSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    for (PanelButton& a : arrows) {
      LayoutConstraints c = label_cell(a, Orientation::Horizontal);
      // A minimum of 0 drops the label's own minimum, so the four arrows always fit into the 312 -
      // 3 * 6 = 294 px they share.
      c.min = 0;
      c.stretch = 1;
      b.cells.push_back(c);
    }
    return solve_box_layout(b);
  });
}

// The page's height less the margin above and below: 700 gives 664. Without a calibration page
// among the parents it is 0.
float ManualCalibrationEditor::column_height() {
  CalibrationPage* p = calibration_page_of(*this);
  return p ? to_f32(static_cast<double>(page_height(*p)) - 2 * kCalibrationMarginPx) : 0.f;
}

// Entry 3 is the size of the card's second cell, the loupe frame.
float ManualCalibrationEditor::loupe_height() { return cache_entry(card_cache.get(), 3); }

// Adds the padding on both sides in the horizontal case: a preferred text width of 50 becomes 78.
// It reads the text and not row_cache, since that cache depends on the width being worked out from
// this cell.
LayoutConstraints ManualCalibrationEditor::label_cell(PanelButton& b, Orientation o) {
  const LayoutConstraints l = text_layout_info(b.label, o, 0);
  if (o == Orientation::Vertical) return l;
  return {kUnboundedPx, 100, l.min + 2 * kLabelPaddingPx, 0, l.preferred + 2 * kLabelPaddingPx, 0};
}

// The order of the five cells fixes the entries of card_cache: title 0 and 1, loupe 2 and 3, chips
// 4 and 5, arrows 6 and 7, instruction 8 and 9. Rows lie across the card's direction, so their
// heights come from the ortho form or are fixed.
std::vector<LayoutConstraints> ManualCalibrationEditor::card_cells(Orientation o) {
  const bool v = o == Orientation::Vertical;
  const std::vector<LayoutConstraints> title_cells = {text_layout_info(title, o, 0), text_layout_info(loupe_label, o, 0)};
  const LayoutConstraints title_c = v ? box_layout_info_ortho(title_cells, {})
                                      : box_layout_info(title_cells, 0, {}, LayoutAlignment::Stretch);
  // The loupe is 200 high; in a low window it gives way (down to 60) before the buttons
  // under the card would leave the page.
  const LayoutConstraints loupe_c = v ? LayoutConstraints{kLoupeFramePx, 100, kLoupeLeastPx, 0, kLoupeFramePx, 0}
                                      : fixed_cell(kInnerPx);
  std::vector<LayoutConstraints> chip_cells;
  // The result is not needed, but as in marker_row_cache range() is called before instances() is
  // read; keep this order.
  chips.range();
  for (const ComponentRc& c : chips.instances()) chip_cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
  const LayoutConstraints markers_c =
      v ? fixed_cell(kRowPx) : box_layout_info(chip_cells, kRowSpacingPx, {}, LayoutAlignment::Stretch);
  std::vector<LayoutConstraints> arrow_cells;
  for (PanelButton& a : arrows) arrow_cells.push_back(label_cell(a, Orientation::Horizontal));
  const LayoutConstraints arrows_c =
      v ? fixed_cell(kRowPx) : box_layout_info(arrow_cells, kRowSpacingPx, {}, LayoutAlignment::Stretch);
  // The instruction wraps, so its height can be found only for a given width, here 312.
  return {title_c, loupe_c, markers_c, arrows_c, text_layout_info(instruction, o, kInnerPx)};
}

LayoutConstraints ManualCalibrationEditor::card_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = card_cells(o);
  if (o == Orientation::Vertical) {
    LayoutConstraints c = box_layout_info(cells, kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch);
    c.stretch = 1;
    return c;
  }
  return box_layout_info_ortho(cells, {kCardPaddingPx, kCardPaddingPx});
}

// Lists card, hint, spacer, accept and cancel. layout_info passes null for repeaters because it
// needs just the constraints and solves nothing.
std::vector<LayoutConstraints> ManualCalibrationEditor::column_cells(Orientation o,
                                                                     std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells{bounded(card_info(o))};
  const IndexRange r = hint_slot.range();
  // The range is recorded even when its count is 0. It keeps two entries for the hint in the
  // cache, so the spacer, accept and cancel stay at 4, 6 and 8 whether the hint exists or not.
  if (repeaters) repeaters->push_back({1, static_cast<std::uint32_t>(r.end - r.start)});
  for (const ComponentRc& c : hint_slot.instances()) cells.push_back(c.ops().layout_info(*c, o));
  cells.push_back(spacer_cell());
  if (o == Orientation::Vertical) {
    cells.push_back(fixed_cell(kAcceptPx));
    cells.push_back(fixed_cell(kCancelPx));
  } else {
    for (PanelButton* b : {&accept, &cancel}) {
      LayoutConstraints c = label_cell(*b, o);
      c.min = std::max(c.min, kButtonMinWidthPx);
      cells.push_back(c);
    }
  }
  return cells;
}

LayoutConstraints ManualCalibrationEditor::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = column_cells(o, nullptr);
  if (o == Orientation::Vertical) return box_layout_info(cells, kColumnSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

// The first entry of the cache says where the chips' pairs begin, so chip 2 is read 4 entries
// after that. A negative index counts as 0, and an index beyond the cache gives an empty
// rectangle.
ItemRect ManualCalibrationEditor::chip_rect(int index) {
  const LayoutCache m = marker_row_cache.get();
  if (m.size() < 2) return {};
  const std::size_t at = static_cast<std::size_t>(m[0]) + 2 * static_cast<std::size_t>(std::max(index, 0));
  if (at + 1 >= m.size()) return {};
  return {m[at], 0, m[at + 1], kRowPx};
}

// Entries 2 and 3 lead to the hint's own position and size, hence the indexed read; a plain
// cache_entry would return the index itself.
ItemRect ManualCalibrationEditor::hint_rect() {
  const LayoutCache c = column_cache.get();
  return {0, cache_entry_indexed(c, 2), kCalibrationSidePx, cache_entry_indexed(c, 3)};
}

// Rectangles are relative to the parent node: the root's to the page, a face's to its group. That
// is why faces, focus and areas start at 0, 0 and the card's rows at x = 14. The arrows are
// handled in the loop, the other items in the switch.
ItemRect ManualCalibrationEditor::item_geometry(std::uint32_t n) {
  const LayoutCache c = column_cache.get();
  const LayoutCache k = card_cache.get();
  const float lh = loupe_height();
  for (int j = 0; j < 4; ++j) {
    const LayoutCache a = arrow_row_cache.get();
    const float bw = cache_entry(a, 2 * j + 1);
    if (n == 19 + static_cast<std::uint32_t>(j)) return {cache_entry(a, 2 * j), 0, bw, kRowPx};
    const std::uint32_t face = kArrowFace[j];
    if (n == face || n == face + 2 || n == face + 3) return {0, 0, bw, kRowPx};
    if (n == face + 1) {
      const LayoutCache l = arrows[j].row_cache.get();
      return {cache_entry(l, 0), 0, cache_entry(l, 1), kRowPx};
    }
  }
  switch (n) {
    case 0: {
      CalibrationPage* p = calibration_page_of(*this);
      return {p ? p->side_x() : 0.f, kCalibrationMarginPx, kCalibrationSidePx, column_height()};
    }
    case 1: return {0, cache_entry(c, 0), kCalibrationSidePx, cache_entry(c, 1)};
    // The spacer, accept and cancel follow the card and the hint's pair of indices.
    case 3: return {0, cache_entry(c, 4), kCalibrationSidePx, cache_entry(c, 5)};
    case 4: return {0, cache_entry(c, 6), kCalibrationSidePx, kAcceptPx};
    case 5: return {0, cache_entry(c, 8), kCalibrationSidePx, kCancelPx};
    case 6: return {kCardPaddingPx, cache_entry(k, 0), kInnerPx, cache_entry(k, 1)};
    case 7: return {kCardPaddingPx, cache_entry(k, 2), kInnerPx, lh};
    case 8: return {kCardPaddingPx, cache_entry(k, 4), kInnerPx, cache_entry(k, 5)};
    case 9: return {kCardPaddingPx, cache_entry(k, 6), kInnerPx, cache_entry(k, 7)};
    case 10: return {kCardPaddingPx, cache_entry(k, 8), kInnerPx, cache_entry(k, 9)};
    case 11:
    case 12: {
      const LayoutCache t = title_cache.get();
      // Title and loupe label have their pairs at 0 and 2 of title_cache; their height is that of
      // the title row in the card.
      const std::size_t e = n == 11 ? 0 : 2;
      return {cache_entry(t, e), 0, cache_entry(t, e + 1), cache_entry(k, 1)};
    }
    case 13: return {0, 0, kInnerPx, lh};
    case 14: {
      const LoupeView l = loupe.get();
      // With a 200 px loupe and a point well inside the picture, y is 100 - 25 * 26 / 7 = 7.14, so
      // a strip of background shows above and below the 185.7 px picture. Near an edge the picture
      // moves further and the clip cuts it.
      return {l.image_x, l.image_y, kLoupeWidthPx, kLoupeImageHeightPx};
    }
    case 15: return {0, to_f32(lh / 2.0), kInnerPx, 1};
    case 16: return {156, 0, 1, lh};
    // The ring is 18 px wide, so it starts 9 px before the crossing: 156 - 9 = 147. Its border
    // radius of 9 makes it a circle.
    case 17: return {147, to_f32(lh / 2.0 - 9), 18, 18};
    case 39:
    case 41:
    case 42: return {0, 0, kCalibrationSidePx, kAcceptPx};
    case 40: {
      const LayoutCache l = accept.row_cache.get();
      return {cache_entry(l, 0), 0, cache_entry(l, 1), kAcceptPx};
    }
    case 43:
    case 45:
    case 46: return {0, 0, kCalibrationSidePx, kCancelPx};
    case 44: {
      const LayoutCache l = cancel.row_cache.get();
      return {cache_entry(l, 0), 0, cache_entry(l, 1), kCancelPx};
    }
    default: return {};
  }
}

AccessibleRole ManualCalibrationEditor::accessible_role(std::uint32_t n) {
  // The faces of the four arrows, accept and cancel; other nodes take the role of their item's
  // kind.
  if (n == 23 || n == 27 || n == 31 || n == 35 || n == 39 || n == 43) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

// A button's face and its label node give the same text, so both read alike. The result is false
// for other kinds and for nodes without a text, and out is then left untouched.
bool ManualCalibrationEditor::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  for (int j = 0; j < 4; ++j)
    if (n == kArrowFace[j] || n == kArrowFace[j] + 1) {
      out = kArrowLabels[j];
      return true;
    }
  switch (n) {
    case 10: out = kInstruction; return true;
    case 11: out = title.text.get(); return true;
    case 12: out = loupe_label.text.get(); return true;
    case 39:
    case 40: out = kAcceptLabel; return true;
    case 43:
    case 44: out = "Abbrechen"; return true;
    default: return false;
  }
}

// ---- one chip ----

std::span<const ItemNode> CalibrationPointMarker::item_tree_nodes() {
  // Numbered like a button of the editor: 0 group, 1 face, 2 label, 3 focus, 4 area.
  static const std::vector<ItemNode> nodes =
      build_node_array(node({accessible_node({accessible_node(), node(), node()})}));
  return nodes;
}

// The width belongs to the parent's layout of the whole row; once the parent is gone it is 0.
float CalibrationPointMarker::width() {
  ComponentRc p = parent.lock();
  return p ? static_cast<ManualCalibrationEditor&>(*p).chip_rect(index.get()).width : 0.f;
}

void CalibrationPointMarker::init() {
  selected.set_binding([this] {
    return root_value<int>(*this, [](MainWindow& m) { return m.selected_manual_point.get(); }) == index.get();
  });
  select.set_handler([this] {
    // Sets the shared selection, not the chip's own flag. The selected binding of the old and the
    // new chip follows from it, as do the editor's title and loupe.
    if (ComponentRc r = page_root(*this)) main_window_of(r).selected_manual_point.set(index.get_untracked());
  });
  chip.border_width.set(1);
  chip.border_radius.set(10);
  chip.background.set_animated_binding(
      [this] {
        // Pressed is tested before hover because a pressed chip normally has the pointer over it
        // as well.
        const bool s = selected.get(), p = area.pressed.get(), h = area.has_hover.get();
        if (s && p) return Brush(Colour::hex("#C93C41"));
        if (s && h) return Brush(Colour::hex("#F05A5F"));
        if (s) return Brush(Colour::hex("#E5484D"));
        return dark_button_background(true, p, h);
      },
      Animation{kButtonFadeMs});
  chip.border_colour.set_binding([this] {
    if (focus.has_focus.get()) return Colour::hex("#3EC6FF");
    const bool h = area.has_hover.get();
    if (selected.get()) return Colour::hex(h ? "#F05A5F" : "#E5484D");
    return Colour::hex(h ? "#3A4A66" : "#222C3D");
  });
  label.text.set_binding([this] { return "P" + decimal(index.get() + 1); });
  label.font_family.set("Space Grotesk");
  label.font_size.set(13);
  label.font_weight.set(600);
  label.colour.set(Colour::hex("#F3F6FB"));
  label.vertical_alignment.set(TextVAlign::Center);
  label.overflow.set(TextOverflow::Elide);
  area.cursor.set(MouseCursor::Pointer);
  install_button_behaviour(*this, kFocusNode, area, focus, [this] { select.call(); });
  row_cache.set_binding([this] {
    return solve_box_layout({width(), 8, {kLabelPaddingPx, kLabelPaddingPx}, LayoutAlignment::Center,
                             {text_layout_info(label, Orientation::Horizontal, 0)}, {}});
  });
}

// Must not call width(): the parent's marker_row_cache reads this to compute that width, so it
// would depend on itself. The horizontal minimum of 0 lets many chips share the row, with the
// label cut short by its elide setting.
LayoutConstraints CalibrationPointMarker::layout_info(Orientation o) {
  const LayoutConstraints l = text_layout_info(label, o, 0);
  if (o == Orientation::Vertical) return {kRowPx, 100, kRowPx, 0, kRowPx, 1};
  return {kUnboundedPx, 100, 0, 0, l.preferred + 2 * kLabelPaddingPx, 1};
}

ItemRect CalibrationPointMarker::item_geometry(std::uint32_t n) {
  const float w = width();
  switch (n) {
    case 0: {
      ComponentRc p = parent.lock();
      // Relative to the marker row, as chip_rect counts from the row's left edge.
      return p ? static_cast<ManualCalibrationEditor&>(*p).chip_rect(index.get()) : ItemRect{};
    }
    case 1:
    case 3:
    case 4: return {0, 0, w, kRowPx};
    case 2: {
      const LayoutCache r = row_cache.get();
      return {cache_entry(r, 0), 0, cache_entry(r, 1), kRowPx};
    }
    default: return {};
  }
}

AccessibleRole CalibrationPointMarker::accessible_role(std::uint32_t n) {
  if (n == 1) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

bool CalibrationPointMarker::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  // Nodes 1 and 2, face and label, both read as the chip's visible text.
  if (kind != AccessibleKind::Label || (n != 1 && n != 2)) return false;
  out = label.text.get();
  return true;
}

}  // namespace arwk::ui
