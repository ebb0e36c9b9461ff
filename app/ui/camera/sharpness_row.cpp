/*
 * Builds the sharpness card: a caption, the autofocus switch and the focus slider, stacked
 * vertically. The column layout gives the card its place and height, and content_layout divides
 * that height among the three cells. Switch and slider state is linked both ways with the main
 * window, while user actions also go out through its set_autofocus and set_focus callbacks. Since
 * both controls are embedded parts, geometry and accessibility calls translate the tree's node
 * numbers into their local ones.
 */
#include "ui/camera/sharpness_row.h"

#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kPaddingPx = 14, kSpacingPx = 6;

// The switch row's local node for a node of this tree (nodes 2 and 4 to 11), else -1.
int switch_local(std::uint32_t n) {
  if (n == 2) return 0;
  // The roots sit beside the caption, so the inner nodes start later: node 4 is local 1 and node
  // 11 is local 8.
  if (n >= 4 && n <= 11) return static_cast<int>(n) - 3;
  return -1;
}

// The slider's local node (nodes 3 and 12 to 19), else -1.
int slider_local(std::uint32_t n) {
  if (n == 3) return 0;
  if (n >= 12 && n <= 19) return static_cast<int>(n) - 11;
  return -1;
}

}  // namespace

std::span<const ItemNode> SharpnessRow::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(
      node({accessible_node(), SwitchRowParts::tree_shape(0), SliderParts::tree_shape()}));
  return nodes;
}

std::vector<Item*> SharpnessRow::items() {
  const std::vector<Item*> sw = autofocus.items();  // 0 visibility, 1 box, 2, 3, 4, 5 label, 6, 7
  const std::vector<Item*> sl = slider.items();     // 0 root, 1 .. 8
  // Both roots come before any inner item, matching the tree's numbering of siblings before
  // children. Appending the whole switch first would put the slider's root out of place.
  std::vector<Item*> v{&card, &caption, sw[0], sl[0]};
  for (int k = 1; k < 8; ++k) v.push_back(sw[k]);
  for (int k = 1; k < 9; ++k) v.push_back(sl[k]);
  return v;
}

std::vector<LayoutConstraints> SharpnessRow::cells(Orientation o) {
  return {text_layout_info(caption, o, -1), autofocus.constraints(o), slider.constraints(o)};
}

void SharpnessRow::setup(CameraColumn& column) {
  // Attach first: the root lookup further down in this method goes through the link.
  link.attach(*this, &column);
  card.background.set(Colour::hex("#141B28"));
  card.border_colour.set(Colour::hex("#263146"));
  card.border_width.set(1);
  card.border_radius.set(16);
  caption.text.set("SCH\xC3\x84RFE");
  caption.font_size.set(12);
  caption.font_weight.set(700);
  caption.colour.set(Colour::hex("#9AA5B6"));

  ComponentRc root = link.root();
  // This pointer serves only the two-way links made during setup. The closures look the window up
  // again on each call instead of capturing it. With no root at this point, the links are not made
  // and both controls keep their own values.
  MainWindow* mw = root ? &main_window_of(root) : nullptr;
  if (mw) link_two_way(autofocus.checked, mw->autofocus_enabled);
  autofocus.install(*this, "Autofokus", kAutofocusHintText);
  autofocus.row_width.set_binding([this] { return link.card_row_width(); });
  autofocus.row_height.set_binding([this] { return cache_entry(content_layout.get(), 3); });
  autofocus.toggled.set_handler([this](bool on) {
    if (ComponentRc r = link.root()) main_window_of(r).set_autofocus.call(on);
  });

  slider.install(*this, kSliderFocusNode);
  slider.x.set(14);
  slider.y.set_binding([this] { return cache_entry(content_layout.get(), 4); });
  slider.width.set_binding([this] { return link.card_row_width(); });
  slider.height.set_binding([this] { return cache_entry(content_layout.get(), 5); });
  if (mw) link_two_way(slider.value, mw->focus_value);
  slider.minimum.set_binding([this] {
    MainWindow* m = link.main_window();
    // Without a main window both ends of the range are 0.
    return m ? m->focus_min.get() : 0.f;
  });
  slider.maximum.set_binding([this] {
    MainWindow* m = link.main_window();
    return m ? m->focus_max.get() : 0.f;
  });
  slider.enabled.set_binding([this] {
    MainWindow* m = link.main_window();
    // Manual focus is usable only while autofocus is off; without a main window the slider stays
    // enabled.
    return !m || !m->autofocus_enabled.get();
  });
  slider.released.set_handler([this](float v) {
    if (ComponentRc r = link.root()) main_window_of(r).set_focus.call(v);
  });

  // The cache holds position and height pairs: 0 and 1 for the caption, 2 and 3 for the switch, 4
  // and 5 for the slider. Two paddings of 14 and two gaps of 6 take 40 px, so a 140 px card leaves
  // 100 px for the cells.
  content_layout.set_binding([this] {
    return solve_box_layout({link.column_indexed(kColumnSharpnessEntry + 1), kSpacingPx, {kPaddingPx, kPaddingPx},
                             LayoutAlignment::Stretch, cells(Orientation::Vertical), {}});
  });
}

ItemRect SharpnessRow::item_geometry(std::uint32_t n) {
  const float w = link.card_row_width();
  switch (n) {
    case 0:
      return {0, link.column_indexed(kColumnSharpnessEntry), minus(link.width(), 8),
              link.column_indexed(kColumnSharpnessEntry + 1)};
    case 1: return {14, cache_entry(content_layout.get(), 0), w, cache_entry(content_layout.get(), 1)};
    case 2: return {14, cache_entry(content_layout.get(), 2), w, cache_entry(content_layout.get(), 3)};
    default: break;
  }
  // The switch's local 0 was placed above as node 2, hence `> 0`. The slider carries its own x, y,
  // width and height, so its root is resolved here too and the test is `>= 0`.
  if (const int s = switch_local(n); s > 0) return autofocus.geometry(static_cast<std::uint32_t>(s));
  if (const int s = slider_local(n); s >= 0) return slider.geometry(static_cast<std::uint32_t>(s));
  return {};
}

LayoutConstraints SharpnessRow::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> c = cells(o);
  // Heights add up with the gaps between them; widths are combined across the stack, so no spacing
  // enters there.
  if (o == Orientation::Vertical)
    return bounded(box_layout_info(c, kSpacingPx, {kPaddingPx, kPaddingPx}, LayoutAlignment::Stretch));
  return bounded(box_layout_info_ortho(c, {kPaddingPx, kPaddingPx}));
}

AccessibleRole SharpnessRow::accessible_role(std::uint32_t n) {
  if (n == 1) return AccessibleRole::Text;
  if (n == 3) return AccessibleRole::Slider;
  if (const int s = switch_local(n); s > 0) return autofocus.role(static_cast<std::uint32_t>(s));
  return AccessibleRole::None;
}

bool SharpnessRow::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n == 1 && kind == AccessibleKind::Label) {
    out = caption.text.get();
    return true;
  }
  if (const int s = switch_local(n); s > 0) return autofocus.accessible(static_cast<std::uint32_t>(s), kind, out);
  if (const int s = slider_local(n); s >= 0) return slider.accessible(static_cast<std::uint32_t>(s), kind, out);
  return false;
}

void SharpnessRow::accessibility_action(std::uint32_t n, const AccessibilityAction& a) {
  // Only slider nodes act here; an action on any other node is ignored, in line with the 0 that
  // supported_actions reports for it.
  if (const int s = slider_local(n); s >= 0) slider.action(static_cast<std::uint32_t>(s), a);
}

std::uint32_t SharpnessRow::supported_actions(std::uint32_t n) {
  const int s = slider_local(n);
  return s >= 0 ? slider.actions(static_cast<std::uint32_t>(s)) : 0;
}

ComponentRc make_sharpness_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  ComponentRc c = make_child_component<SharpnessRow>(host, slot);
  static_cast<SharpnessRow&>(*c).setup(column);
  return c;
}

}  // namespace arwk::ui
