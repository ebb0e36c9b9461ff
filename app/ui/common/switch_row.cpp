/*
 * Builds the items, bindings and geometry of a row that works as one large switch. install() wires
 * everything once: a click changes checked, and the colours and the knob follow from bindings on
 * it, so code that writes checked gets the same look. The row's width flows through row_layout
 * into the label column and the hint, its height through label_layout and toggle_layout, and
 * geometry() reads the results. The bindings hold this, so the object must stay at its address
 * once installed.
 */
#include "ui/common/switch_row.h"

#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {

constexpr float kPadStartPx = 16, kPadEndPx = 12, kPadAcrossPx = 12, kSpacingPx = 14, kLabelSpacingPx = 3;

// Height left between the paddings: a 60 px row leaves 60 - 24 = 36.
float inner(float h) { return static_cast<float>(static_cast<double>(h) - 2.0 * kPadAcrossPx); }

LayoutConstraints switch_cell(Orientation o) {
  return LayoutConstraints::fixed(o == Orientation::Horizontal ? kSwitchWidthPx : kSwitchHeightPx, 1);
}

}  // namespace

TreeShape SwitchRowParts::tree_shape(std::uint32_t hint_dynamic_index) {
  return node({accessible_node({node({accessible_node(), dynamic_node(hint_dynamic_index)}),
                                node({node({node()})}), node()})});
}

HintText* SwitchRowParts::hint_instance() const {
  // The returned pointer does not keep the hint alive, so callers use it at once and do not store
  // it.
  ComponentRc c = hint.instance();
  return c ? static_cast<HintText*>(c.get()) : nullptr;
}

LayoutConstraints SwitchRowParts::label_column_info(Orientation o) {
  std::vector<LayoutConstraints> cells{text_layout_info(row_label, o, -1)};
  hint.range();  // a hint coming or going changes the column
  if (HintText* h = hint_instance()) cells.push_back(hint_layout_info(*h, o));
  if (o == Orientation::Horizontal) return box_layout_info_ortho(cells, {});
  return box_layout_info(cells, kLabelSpacingPx, {}, LayoutAlignment::Center);
}

void SwitchRowParts::install(ComponentBase&, std::string label, std::string hint_text) {
  visibility.opacity.set(1);
  row_box.border_width.set(1);
  row_box.border_radius.set(12);
  row_box.background.set_binding(
      [this] { return Brush(Colour::hex(row_touch.has_hover.get() ? "#1A2233" : "#141B28")); });
  row_box.border_colour.set_binding([this] { return Colour::hex(checked.get() ? "#3DDC97" : "#263146"); });
  track.border_radius.set(kSwitchHeightPx / 2);
  track.background.set_animated_binding(
      [this] { return Brush(Colour::hex(checked.get() ? "#1F6B4C" : "#2A3345")); }, Animation{kSwitchMoveMs});
  knob.border_radius.set(kSwitchKnobPx / 2);
  knob.background.set_binding([this] { return Brush(Colour::hex(checked.get() ? "#3DDC97" : "#8A96A8")); });
  // Both ends leave 2 px beside the knob: off at 2, on at 46 - 22 - 2 = 22.
  knob_x.set_animated_binding([this] { return checked.get() ? kSwitchKnobOnPx : kSwitchKnobOffPx; },
                              Animation{kSwitchMoveMs});

  row_label.text.set(std::move(label));
  row_label.font_size.set(14);
  row_label.font_weight.set(600);
  row_label.colour.set(Colour::hex("#F3F6FB"));

  row_touch.cursor.set(MouseCursor::Pointer);
  row_touch.clicked.set_handler([this] {
    // The state is stored before the call, so a toggled handler that reads checked sees the new
    // value.
    const bool next = !checked.get_untracked();
    checked.set(next);
    toggled.call(next);
  });

  // If the label column takes all spare width, a 400 px row gives it 400 - 16 - 14 - 46 - 12 = 312
  // px and the switch starts at 16 + 312 + 14 = 342.
  row_layout.set_binding([this] {
    LayoutConstraints lc = bounded(label_column_info(Orientation::Horizontal));
    lc.stretch = 1;
    return solve_box_layout({row_width.get(), kSpacingPx, {kPadStartPx, kPadEndPx}, LayoutAlignment::Stretch,
                             {lc, switch_cell(Orientation::Horizontal)}, {}});
  });
  label_layout.set_binding([this] {
    std::vector<LayoutConstraints> cells{text_layout_info(row_label, Orientation::Vertical, -1)};
    hint.range();
    std::uint32_t hints = 0;
    if (HintText* h = hint_instance()) {
      cells.push_back(hint_layout_info(*h, Orientation::Vertical));
      hints = 1;
    }
    // The last argument marks cell 1 as conditional with zero or one instance, so the hint's
    // entries are reached through stored indices.
    return solve_box_layout(
        {inner(row_height.get()), kLabelSpacingPx, {}, LayoutAlignment::Center, cells, {{1, hints}}});
  });
  toggle_layout.set_binding([this] {
    return solve_box_layout(
        {inner(row_height.get()), 0, {}, LayoutAlignment::Center, {switch_cell(Orientation::Vertical)}, {}});
  });

  if (!hint_text.empty()) {
    hint.condition.set(true);
    // The text is captured by value because the factory can run after install() has returned.
    hint.factory = [this, hint_text](ComponentBase& host) {
      ComponentRc out;
      HintText& h = make_hint_text(host, hint, HintStyle{}, out);
      h.text.text.set(hint_text);
      h.width.set_binding([this] { return cache_entry(row_layout.get(), 1); });
      h.place = [this](ComponentBase&, HintText&) {
        const LayoutCache l = label_layout.get();
        // Entries 2 and 3 hold indices, not pixels, hence the indexed reads.
        return ItemRect{0, cache_entry_indexed(l, 2), cache_entry(row_layout.get(), 1), cache_entry_indexed(l, 3)};
      };
      return out;
    };
  }
}

ItemRect SwitchRowParts::geometry(std::uint32_t n) {
  const float w = row_width.get(), h = row_height.get();
  switch (n) {
    case 1:
    case 4: return {0, 0, w, h};
    case 2: {
      const LayoutCache r = row_layout.get();
      return {cache_entry(r, 0), kPadAcrossPx, cache_entry(r, 1), inner(h)};
    }
    case 3: {
      const LayoutCache r = row_layout.get();
      return {cache_entry(r, 2), kPadAcrossPx, cache_entry(r, 3), inner(h)};
    }
    case 5: {
      const LayoutCache l = label_layout.get();
      return {0, cache_entry(l, 0), cache_entry(row_layout.get(), 1), cache_entry(l, 1)};
    }
    // In a 60 px row the 26 px track is centred at (36 - 26) / 2 = 5.
    case 7: return {0, cache_entry(toggle_layout.get(), 0), kSwitchWidthPx, kSwitchHeightPx};
    case 8: return {knob_x.get(), 2, kSwitchKnobPx, kSwitchKnobPx};
    // The hint, node 6, ends here with an empty rectangle; its real one comes from the place
    // function set in install().
    default: return {};
  }
}

LayoutConstraints SwitchRowParts::constraints(Orientation o) {
  LayoutConstraints lc = bounded(label_column_info(o));
  if (o == Orientation::Horizontal) {
    lc.stretch = 1;
    const LayoutConstraints cells[] = {lc, switch_cell(o)};
    return bounded(box_layout_info(cells, kSpacingPx, {kPadStartPx, kPadEndPx}, LayoutAlignment::Stretch));
  }
  const LayoutConstraints sw = box_layout_info(std::vector{switch_cell(o)}, 0, {}, LayoutAlignment::Center);
  const LayoutConstraints cells[] = {lc, sw};
  // Across the row the taller of label column and switch counts, plus 12 px above and below.
  LayoutConstraints c = bounded(box_layout_info_ortho(cells, {kPadAcrossPx, kPadAcrossPx}));
  c.min = kSwitchRowMinHeightPx;
  return c;
}

AccessibleRole SwitchRowParts::role(std::uint32_t n) const {
  return n == 1 ? AccessibleRole::Checkbox : n == 5 ? AccessibleRole::Text : AccessibleRole::None;
}

bool SwitchRowParts::accessible(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n == 1 && kind == AccessibleKind::Checked) {
    out = checked.get() ? "true" : "false";
    return true;
  }
  // Checkbox and text share one label, so the switch is announced by the words shown beside it.
  if ((n == 1 || n == 5) && kind == AccessibleKind::Label) {
    out = row_label.text.get();
    return true;
  }
  return false;
}

}  // namespace arwk::ui
