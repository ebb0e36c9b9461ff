/*
 * Runs a complete scrollable component: it defines the node tree, binds the layout values, handles
 * input and answers geometry queries by node number. Sizes flow from the view and the content's
 * minimum to maximums, tracks and thumbs; input flows back through viewport_x and viewport_y,
 * which move both content and thumbs. The tree, items(), item_geometry() and the content slot's
 * index depend on one numbering, so a node added to one must be added to all. init() hands out
 * pointers to members, so the object must not move afterwards.
 */
#include "ui/runtime/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/scroll_arrows.h"

namespace arwk::ui {

namespace {
constexpr float kBarPx = 14, kArrowStepPx = 10;
constexpr Animation kBarAnimation{150};

}  // namespace

// The array is built on the first call and kept for the rest of the program, so the returned span
// stays valid. Siblings are numbered before descendants, which puts the content placeholder at 4,
// the index its slot is constructed with.
std::span<const ItemNode> ScrollView::item_tree_nodes() {
  auto arrow = [] { return node({node({node()})}); };
  auto bar = [&] { return node({node({node({node(), node(), arrow(), arrow()})})}); };
  static const std::vector<ItemNode> nodes = build_node_array(node({node({dynamic_node(0)}), bar(), bar()}));
  return nodes;
}

// Follows node order but leaves out node 4, which belongs to the content. From the vertical bar
// on, an item's position is therefore one less than its node number: vbar is node 5 and entry 4.
std::vector<Item*> ScrollView::items() {
  return {&root,  &viewport, &vgroup, &hgroup,   &vbar,       &vclip,    &vthumb,     &vmove,     &up,
          &down,  &up_area,  &up_image, &down_area, &down_image, &hbar,   &hclip,      &hthumb,    &hmove,
          &left,  &right,    &left_area, &left_image, &right_area, &right_image};
}

// The factory and the condition must both be in place before update(), which creates the child
// within this call.
void ScrollView::set_content(DynamicSlot::Factory factory) {
  content.factory = std::move(factory);
  content.condition.set(true);
  content.update(*this);
}

void ScrollView::init() {
  link_two_way(viewport.viewport_x, viewport_x);
  link_two_way(viewport.viewport_y, viewport_y);
  // The view size comes first on purpose: comparing with a NaN minimum is false, and std::max then
  // returns its first argument. The result is at least the view's size, which keeps the maximums
  // from going negative.
  viewport_width.set_binding([this] { return std::max(view_width.get(), content_min_width.get()); });
  viewport_height.set_binding([this] { return std::max(view_height.get(), content_min_height.get()); });
  viewport.viewport_width.set_binding([this] { return viewport_width.get(); });
  viewport.viewport_height.set_binding([this] { return viewport_height.get(); });
  horizontal_maximum.set_binding([this] { return viewport_width.get() - view_width.get(); });
  vertical_maximum.set_binding([this] { return viewport_height.get() - view_height.get(); });
  // As needed means there is something to scroll: content exactly as large as the view has maximum
  // 0 and gets no bar.
  auto shown = [](int policy, float maximum) { return policy == 2 || (policy == 0 && maximum > 0); };
  horizontal_bar_shown.set_binding([this, shown] { return shown(horizontal_policy.get(), horizontal_maximum.get()); });
  vertical_bar_shown.set_binding([this, shown] { return shown(vertical_policy.get(), vertical_maximum.get()); });
  // Stops short of the other bar when that one is shown, so their ends do not overlap in the
  // corner.
  vertical_track_length.set_binding(
      [this] { return view_height.get() - (horizontal_bar_shown.get() ? kBarPx : 0.f); });
  horizontal_track_length.set_binding(
      [this] { return view_width.get() - (vertical_bar_shown.get() ? kBarPx : 0.f); });
  // The groups have empty rectangles, so their clip hides a bar completely and costs no layout
  // change.
  vgroup.clip.set_binding([this] { return !vertical_bar_shown.get(); });
  hgroup.clip.set_binding([this] { return !horizontal_bar_shown.get(); });

  // Thumbs: the length shows the visible share of the content, at least min(track, 16).
  vstate.thumb_length.set_animated_binding(
      [this] {
        // View 300, content 1200 and track 300 give maximum 900 and a thumb of 300 / 1200 × 268 =
        // 67 px. The 32 taken off the track is 16 px at each end for the arrow buttons.
        const double m = vertical_maximum.get(), v = view_height.get(), t = vertical_track_length.get();
        // Without anything to scroll the thumb has no length, and the position below skips its
        // division by the maximum.
        if (m <= 0) return 0.f;
        return static_cast<float>(std::max(std::min(t, 16.0), v / (m + v) * (t - 32)));
      },
      kBarAnimation);
  hstate.thumb_length.set_animated_binding(
      [this] {
        const double m = horizontal_maximum.get(), v = view_width.get(), t = horizontal_track_length.get();
        if (m <= 0) return 0.f;
        return static_cast<float>(std::max(std::min(t, 16.0), v / (m + v) * (t - 32)));
      },
      kBarAnimation);
  vstate.thumb_position.set_binding([this] {
    const double m = vertical_maximum.get();
    if (m <= 0) return 16.f;
    // Adds the scrolled share of the free travel to the 16 px start, the offset being negative. At
    // -450 of 900 with a 67 px thumb on a 300 px track this is 16 + 0.5 × 201 = 116.5.
    return static_cast<float>(16 - viewport_y.get() / m * (vertical_track_length.get() - 32 - vstate.thumb_length.get()));
  });
  hstate.thumb_position.set_binding([this] {
    const double m = horizontal_maximum.get();
    if (m <= 0) return 16.f;
    return static_cast<float>(16 -
                              viewport_x.get() / m * (horizontal_track_length.get() - 32 - hstate.thumb_length.get()));
  });

  auto setup_bar = [this](FramedRectangleItem& bar, ClipItem& clip, FramedRectangleItem& thumb, PointerArea& move,
                          OpacityItem& a, OpacityItem& b, PointerArea& aa, PointerArea& ba, ScrollBarState& st) {
    // Includes the arrow areas, so the bar stays wide when the pointer goes from the track onto an
    // arrow. The references reach members of the view, not this lambda's parameters, so the
    // bindings may keep copies of it.
    auto hover = [&move, &aa, &ba] { return move.has_hover.get() || aa.has_hover.get() || ba.has_hover.get(); };
    bar.border_width.set(1);
    bar.border_radius.set(7);
    bar.background.set_binding([hover] { return Brush(hover() ? Colour::hex("#2C2C2C") : Colour()); });
    clip.border_radius.set(7);
    st.thickness.set_animated_binding([hover] { return hover() ? 6.f : 2.f; }, kBarAnimation);
    thumb.background.set(Colour::hex("#FFFFFF14"));
    ScrollBarState* s = &st;
    // Half the current thickness keeps the thumb's ends round throughout the widening.
    thumb.border_radius.set_binding([s] { return s->thickness.get() / 2; });
    a.opacity.set_binding([hover] { return hover() ? 1.f : 0.f; });
    b.opacity.set_binding([hover] { return hover() ? 1.f : 0.f; });
  };
  setup_bar(vbar, vclip, vthumb, vmove, up, down, up_area, down_area, vstate);
  setup_bar(hbar, hclip, hthumb, hmove, left, right, left_area, right_area, hstate);

  struct Arrow {
    ImageItem* image;
    PointerArea* area;
    const char* svg;
  };
  for (Arrow a : {Arrow{&up_image, &up_area, kUpArrow}, Arrow{&down_image, &down_area, kDownArrow},
                  Arrow{&left_image, &left_area, kLeftArrow}, Arrow{&right_image, &right_area, kRightArrow}}) {
    a.image->source.set(Image::from_svg_data(a.svg));
    // The table entry is a local copy; the binding keeps the pointer to the member instead.
    PointerArea* area = a.area;
    a.image->colorize.set_animated_binding(
        [this, area] { return Colour::hex(arrow_state(*area) == 2 ? "#FFFFFFC9" : "#FFFFFF14"); }, Animation{150});
  }
  // Scrolling back adds to a negative offset and stops at 0; the opposite arrow stops at -maximum,
  // so a step near an end is shortened.
  up_area.clicked.set_handler([this] { viewport_y.set(std::min(viewport_y.get_untracked() + kArrowStepPx, 0.f)); });
  down_area.clicked.set_handler([this] {
    viewport_y.set(std::max(viewport_y.get_untracked() - kArrowStepPx, -vertical_maximum.get_untracked()));
  });
  left_area.clicked.set_handler([this] { viewport_x.set(std::min(viewport_x.get_untracked() + kArrowStepPx, 0.f)); });
  right_area.clicked.set_handler([this] {
    viewport_x.set(std::max(viewport_x.get_untracked() - kArrowStepPx, -horizontal_maximum.get_untracked()));
  });

  // Dragging a bar: the offset follows the pointer along the thumb's travel.
  vmove.pointer_event.set_handler([this](PointerEvent ev) {
    // A left press fixes the drag's reference: maximum, positive offset and pointer position, in
    // the order drag_step() reads them.
    if (ev.button == PointerButton::Left && ev.kind == PointerEventKind::Down)
      vstate.drag_start = {vertical_maximum.get_untracked(), -viewport_y.get_untracked(), vmove.mouse_x.get_untracked(),
                           vmove.mouse_y.get_untracked()};
  });
  hmove.pointer_event.set_handler([this](PointerEvent ev) {
    if (ev.button == PointerButton::Left && ev.kind == PointerEventKind::Down)
      hstate.drag_start = {horizontal_maximum.get_untracked(), -viewport_x.get_untracked(),
                           hmove.mouse_x.get_untracked(), hmove.mouse_y.get_untracked()};
  });
  vmove.moved.set_handler([this] { drag_step(true); });
  hmove.moved.set_handler([this] { drag_step(false); });
  vmove.scrolled.set_handler([this](float, float dy) {
    // The vertical bar looks at dy alone and the horizontal one at dx alone, so a purely sideways
    // wheel movement over this bar returns false and scrolls nothing.
    if (std::abs(dy) < 1e-6f) return false;
    viewport_y.set(std::max(-vertical_maximum.get_untracked(), std::min(0.f, viewport_y.get_untracked() + dy)));
    return true;
  });
  hmove.scrolled.set_handler([this](float dx, float) {
    if (std::abs(dx) < 1e-6f) return false;
    viewport_x.set(std::max(-horizontal_maximum.get_untracked(), std::min(0.f, viewport_x.get_untracked() + dx)));
    return true;
  });

  // When the content shrinks, the viewport brings its offsets back into range, so the
  // content never shows scrolled past its end.
  clamp_ = std::make_unique<FrameCheck>([this] {
    // Corrects offsets that lie beyond the new end: -500 with a maximum now at 200 becomes -200.
    // When everything fits, the limit is 0 and the content returns to its start.
    const float my = std::max(0.f, vertical_maximum.get_untracked());
    const float mx = std::max(0.f, horizontal_maximum.get_untracked());
    if (viewport_y.get_untracked() < -my) viewport_y.set(-my);
    if (viewport_x.get_untracked() < -mx) viewport_x.set(-mx);
  });
}

// Computes the offset from the drag's start and the total pointer distance, so rounding does not
// build up over many moves. With maximum 400 and travel 184, a 46 px movement scrolls by 100.
void ScrollView::drag_step(bool vertical_bar) {
  ScrollBarState& st = vertical_bar ? vstate : hstate;
  PointerArea& move = vertical_bar ? vmove : hmove;
  Property<float>& offset_prop = vertical_bar ? viewport_y : viewport_x;
  const float maximum = (vertical_bar ? vertical_maximum : horizontal_maximum).get_untracked();
  const float px = move.mouse_x.get_untracked(), py = move.mouse_y.get_untracked();
  // A maximum that differs from the recorded one means the content or view was resized mid-drag;
  // taking a new reference here prevents a jump.
  if (std::abs(st.drag_start[0] - maximum) >= 0.000001f) st.drag_start = {maximum, -offset_prop.get_untracked(), px, py};
  const float track = (vertical_bar ? vertical_track_length : horizontal_track_length).get_untracked();
  const float travel = track - 32 - st.thumb_length.get_untracked();
  const float delta = vertical_bar ? py - st.drag_start[3] : px - st.drag_start[2];
  float offset = st.drag_start[1] + delta * maximum / travel;
  // Limits the far end; the sign test below limits the near one. Zero travel can make the quotient
  // infinite or NaN, and NaN ends as the maximum.
  offset = std::min(maximum, offset);
  if (std::isnan(offset)) offset = maximum;
  offset_prop.set(offset > 0 ? -offset : -0.f);
  scrolled.call();
}

// Gives each node's rectangle relative to its parent. Node 4 has no case because the content's
// root takes its place from content_rect().
ItemRect ScrollView::item_geometry(std::uint32_t n) {
  const float vw = view_width.get(), vh = view_height.get();
  auto arrow_image = [](float w, float natural_w, float natural_h, float box_w, float box_h) {
    const float h = w * natural_h / natural_w;
    return ItemRect{(box_w - w) / 2, (box_h - h) / 2, w, h};
  };
  switch (n) {
    case 0: return {x.get(), y.get(), vw, vh};
    case 1: return {0, 0, vw, vh};
    case 2:
    case 3: return {};
    case 5: return {vw - kBarPx, 0, kBarPx, vertical_track_length.get()};
    case 6: return {0, 0, kBarPx, vertical_track_length.get()};
    case 7: {
      const float t = vstate.thickness.get();
      // Anchored at x = 10 on the right, so a thickness change from 2 to 6 moves the left edge
      // from 8 to 4.
      return {10 - t, vstate.thumb_position.get(), t, vstate.thumb_length.get()};
    }
    case 8: return {0, 0, kBarPx, vertical_track_length.get()};
    case 9: return {3, 4, 8, 6};
    case 10: return {3, vertical_track_length.get() - 10, 8, 6};
    case 11:
    case 13: return {0, 0, 8, 6};
    // Pressing shrinks the arrow at once, without easing: width 6 gives height 4.5, centred at (1,
    // 0.75).
    case 12: return arrow_image(up_area.pressed.get() ? 6 : 8, 8, 6, 8, 6);
    case 14: return arrow_image(down_area.pressed.get() ? 6 : 8, 8, 6, 8, 6);
    case 15: return {0, vh - kBarPx, horizontal_track_length.get(), kBarPx};
    case 16: return {0, 0, horizontal_track_length.get(), kBarPx};
    case 17: {
      const float t = hstate.thickness.get();
      return {hstate.thumb_position.get(), 10 - t, hstate.thumb_length.get(), t};
    }
    case 18: return {0, 0, horizontal_track_length.get(), kBarPx};
    case 19: return {4, 3, 6, 8};
    // Ends 4 px before the track's end, matching the left arrow's 4 px margin at the start.
    case 20: return {horizontal_track_length.get() - 10, 3, 6, 8};
    case 21:
    case 23: return {0, 0, 6, 8};
    case 22: return arrow_image(left_area.pressed.get() ? 4 : 6, 6, 8, 6, 8);
    case 24: return arrow_image(right_area.pressed.get() ? 4 : 6, 6, 8, 6, 8);
    default: return {};
  }
}

}  // namespace arwk::ui
