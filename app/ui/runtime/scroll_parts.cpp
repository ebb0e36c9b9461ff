/*
 * Turns sizes, policies and pointer input into scroll offsets and bar geometry for a host's tree.
 * install() binds a chain: content minimum, viewport size, maximum offset, bar visibility, track
 * length, thumb length and position. Arrow clicks, the wheel and thumb drags write viewport_x and
 * viewport_y, from which the thumbs and the content rectangle are derived. Bindings and handlers
 * keep pointers to the struct and its bars, so it must stay at one address after install(). Shape,
 * inner_items() and bar_geometry() share one numbering and have to change together.
 */
#include "ui/runtime/scroll_parts.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/colour_scheme.h"
#include "ui/runtime/easing.h"
#include "ui/runtime/scroll_arrows.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

namespace {

// The bar's breadth across its travel, and the offset change of one arrow click.
constexpr float kBarPx = 14, kArrowStepPx = 10;
constexpr double kMoveMs = 150;
constexpr Animation kLinear{150};


bool dark() { return colour_scheme() == ColourScheme::Dark; }

// Pressed wins over hover: 1 pressed, 2 hovered, 0 neither.
int arrow_state(const PointerArea& a) { return a.pressed.get() ? 1 : a.has_hover.get() ? 2 : 0; }

// An arrow image of width w keeps its aspect, centred in its button.
ItemRect arrow_group(float w, float nat_w, float nat_h, float box_w, float box_h) {
  // A vertical bar's arrow pressed to width 6 gets height 6 × 6 / 8 = 4.5 and sits at (1, 0.75) in
  // its 8 × 6 button.
  const float h = static_cast<float>(static_cast<double>(w) * nat_h / nat_w);
  return {(box_w - w) / 2, (box_h - h) / 2, w, h};
}

}  // namespace

// Siblings are numbered before their descendants: both arrows take 5 and 6, then the first arrow's
// area, group and image take 7 to 9 and the second's 10 to 12.
TreeShape ScrollBarParts::shape() {
  auto arrow = [] { return node({node({node({node()})})}); };
  return node({node({node({node(), node(), arrow(), arrow()})})});
}

TreeShape ScrollParts::viewport_shape(TreeShape content) { return node({std::move(content)}); }

void ScrollParts::setup_bar(ScrollBarParts& b, bool vertical) {
  ScrollBarParts* p = &b;
  // The group's own rectangle is empty, so clipping to it hides the whole bar, while switching the
  // clip off lets the bar draw outside it.
  b.group.clip.set_binding([this, vertical] { return !(vertical ? vertical_bar_shown : horizontal_bar_shown).get(); });
  b.bar.border_width.set(1);
  b.bar.border_radius.set(7);
  b.bar.background.set_binding([p] {
    if (!p->hovered()) return Brush(Colour());
    return Brush(Colour::hex(dark() ? "#2C2C2C" : "#F0F0F0"));
  });
  b.clip.border_radius.set(7);
  set_eased_binding<float>(b.thickness, [p] { return p->hovered() ? 6.f : 2.f; }, kMoveMs, Easing::EaseOut);
  // Eases towards a value that is itself still easing, so the thumb widens slightly behind the
  // bar's thickness.
  set_eased_binding<float>(b.thumb_thickness, [p] { return p->thickness.get(); }, kMoveMs, Easing::EaseOut);
  b.thumb.background.set_binding([] { return Brush(Colour::hex(dark() ? "#FFFFFF14" : "#00000073")); });
  b.thumb.border_radius.set_binding([p] { return p->thumb_thickness.get() / 2; });
  b.first.opacity.set_binding([p] { return p->hovered() ? 1.f : 0.f; });
  b.second.opacity.set_binding([p] { return p->hovered() ? 1.f : 0.f; });
  b.first_group.opacity.set(1);
  b.second_group.opacity.set(1);
  // An arrow narrows by 2 px while pressed; bar_geometry() derives its height from this width.
  const float normal = vertical ? 8.f : 6.f, pressed = vertical ? 6.f : 4.f;
  set_eased_binding<float>(
      b.first_width, [p, normal, pressed] { return p->first_area.pressed.get() ? pressed : normal; }, kMoveMs,
      Easing::EaseOut);
  set_eased_binding<float>(
      b.second_width, [p, normal, pressed] { return p->second_area.pressed.get() ? pressed : normal; }, kMoveMs,
      Easing::EaseOut);
  b.first_image.source.set(Image::from_svg_data(vertical ? kUpArrow : kLeftArrow));
  b.second_image.source.set(Image::from_svg_data(vertical ? kDownArrow : kRightArrow));
  for (auto [image, area] : {std::pair{&b.first_image, &b.first_area}, std::pair{&b.second_image, &b.second_area}}) {
    // The binding outlives this loop pass, so it copies the pointer, which refers to a member of
    // the bar and not to the loop's pair.
    PointerArea* a = area;
    image->colorize.set_animated_binding(
        [a] {
          // Just the hovered state brightens the arrow; a pressed one falls back to the idle
          // colour even with the pointer over it.
          if (arrow_state(*a) == 2) return Colour::hex(dark() ? "#FFFFFFC9" : "#00000099");
          return Colour::hex(dark() ? "#FFFFFF14" : "#00000073");
        },
        kLinear);
  }

  Property<float>& offset = vertical ? viewport_y : viewport_x;
  Property<float>& maximum = vertical ? vertical_maximum : horizontal_maximum;
  Property<float>* off = &offset;
  Property<float>* max = &maximum;
  // Offsets run from 0 down to -maximum, so the first arrow adds and stops at 0: -4 becomes 0, not
  // 6. The second subtracts and stops at -maximum.
  b.first_area.clicked.set_handler([off] { off->set(std::min(off->get_untracked() + kArrowStepPx, 0.f)); });
  b.second_area.clicked.set_handler(
      [off, max] { off->set(std::max(off->get_untracked() - kArrowStepPx, -max->get_untracked())); });
  b.move.pointer_event.set_handler([p, off, max](PointerEvent ev) {
    // Records where the drag begins, with the offset turned positive; drag_step() measures from
    // this point instead of adding up single moves.
    if (ev.button == PointerButton::Left && ev.kind == PointerEventKind::Down)
      p->drag_start = {max->get_untracked(), -off->get_untracked(), p->move.mouse_x.get_untracked(),
                       p->move.mouse_y.get_untracked()};
  });
  b.move.moved.set_handler([this, vertical] { drag_step(vertical); });
  b.move.scrolled.set_handler([off, max, vertical](float dx, float dy) {
    const float d = vertical ? dy : dx;
    // A delta of practically zero along this bar's axis returns false and changes nothing. Any
    // larger one returns true, even when the offset is already at its end.
    if (std::abs(d) < 1e-6f) return false;
    off->set(std::max(-max->get_untracked(), std::min(0.f, off->get_untracked() + d)));
    return true;
  });
}

void ScrollParts::install() {
  link_two_way(viewport.viewport_x, viewport_x);
  link_two_way(viewport.viewport_y, viewport_y);
  viewport_width.set_binding([this] {
    const float m = content_min_width.get();
    // A NaN minimum counts as no minimum. Otherwise the content gets at least the view's size, so
    // the maximum below does not go negative: view 300 and minimum 600 give 600 and a maximum of
    // 300.
    return std::isnan(m) ? view_width.get() : std::max(view_width.get(), m);
  });
  viewport_height.set_binding([this] {
    const float m = content_min_height.get();
    return std::isnan(m) ? view_height.get() : std::max(view_height.get(), m);
  });
  viewport.viewport_width.set_binding([this] { return viewport_width.get(); });
  viewport.viewport_height.set_binding([this] { return viewport_height.get(); });
  horizontal_maximum.set_binding([this] { return viewport_width.get() - view_width.get(); });
  vertical_maximum.set_binding([this] { return viewport_height.get() - view_height.get(); });
  // Policy 0 depends on the maximum, 2 shows the bar regardless, and other values hide it. The
  // bars overlay the view without shrinking it, so showing one cannot make the other necessary.
  auto shown = [](int policy, float maximum) { return policy == 2 || (policy == 0 && maximum > 0); };
  horizontal_bar_shown.set_binding([this, shown] { return shown(horizontal_policy.get(), horizontal_maximum.get()); });
  vertical_bar_shown.set_binding([this, shown] { return shown(vertical_policy.get(), vertical_maximum.get()); });
  // Gives up the corner where the two bars would overlap: a 300 px view has a 286 px track while
  // the other bar is shown.
  vertical_track_length.set_binding(
      [this] { return view_height.get() - (horizontal_bar_shown.get() ? kBarPx : 0.f); });
  horizontal_track_length.set_binding(
      [this] { return view_width.get() - (vertical_bar_shown.get() ? kBarPx : 0.f); });

  // Thumb lengths: the visible share of the content along the travel (track − 32).
  set_eased_binding<float>(
      vbar.thumb_length,
      [this] {
        // With view 300, maximum 300 and track 300 the thumb is 300 / 600 × 268 = 134 long. Very
        // long content stops at 16, or at the track's length if that is shorter. The 32 keeps 16
        // px free at each end for the arrows.
        const double m = vertical_maximum.get(), v = view_height.get(), t = vertical_track_length.get();
        // Written as a negation so that a NaN maximum also ends here, before the division.
        if (!(m > 0)) return 0.f;
        return static_cast<float>(std::max(std::min(t, 16.0), v / (m + v) * (t - 32)));
      },
      kMoveMs, Easing::EaseOut);
  set_eased_binding<float>(
      hbar.thumb_length,
      [this] {
        const double m = horizontal_maximum.get(), v = view_width.get(), t = horizontal_track_length.get();
        if (!(m > 0)) return 0.f;
        // The plain floor keeps 16 even on a shorter track: a 10 px track gives a 16 px thumb
        // instead of a 10 px one.
        const double floor = plain_horizontal_floor ? 16.0 : std::min(t, 16.0);
        return static_cast<float>(std::max(floor, v / (m + v) * (t - 32)));
      },
      kMoveMs, Easing::EaseOut);
  // Positions: nothing to scroll (maximum 0) keeps the thumb at its start, never NaN.
  vbar.thumb_position.set_binding([this] {
    const double m = vertical_maximum.get();
    if (!(m > 0)) return 16.f;
    // The offset is negative, so subtracting moves the thumb forward: at -150 of 300 with a 134 px
    // thumb on a 300 px track it stands at 16 + 0.5 × 134 = 83. Fully scrolled, it ends 16 px
    // before the track's end, whatever length the easing has reached.
    return static_cast<float>(16 - viewport_y.get() / m * (vertical_track_length.get() - 32 - vbar.thumb_length.get()));
  });
  hbar.thumb_position.set_binding([this] {
    const double m = horizontal_maximum.get();
    if (!(m > 0)) return 16.f;
    return static_cast<float>(16 -
                              viewport_x.get() / m * (horizontal_track_length.get() - 32 - hbar.thumb_length.get()));
  });
  setup_bar(vbar, true);
  setup_bar(hbar, false);

  // When the content shrinks, the offsets come back into range: no blank space at the end
  // and no thumb outside its track.
  clamp_ = std::make_unique<FrameCheck>([this] {
    // If the maximum drops from 300 to 100 while the offset is -300, the offset becomes -100.
    // Offsets already in range are not written.
    const float my = std::max(0.f, vertical_maximum.get_untracked());
    const float mx = std::max(0.f, horizontal_maximum.get_untracked());
    if (viewport_y.get_untracked() < -my) viewport_y.set(-my);
    if (viewport_x.get_untracked() < -mx) viewport_x.set(-mx);
  });
}

// Scales pointer movement by maximum / travel, so the thumb stays under the pointer. With maximum
// 300 and travel 134, moving 67 px scrolls by 150.
void ScrollParts::drag_step(bool vertical) {
  ScrollBarParts& b = vertical ? vbar : hbar;
  Property<float>& offset_prop = vertical ? viewport_y : viewport_x;
  const float maximum = (vertical ? vertical_maximum : horizontal_maximum).get_untracked();
  const float px = b.move.mouse_x.get_untracked(), py = b.move.mouse_y.get_untracked();
  // The content changed size during the drag, so the stored start no longer fits the new scale;
  // the drag restarts from the current offset and pointer.
  if (std::abs(b.drag_start[0] - maximum) >= 0.000001f) b.drag_start = {maximum, -offset_prop.get_untracked(), px, py};
  const double track = (vertical ? vertical_track_length : horizontal_track_length).get_untracked();
  const double travel = track - 32 - b.thumb_length.get_untracked();
  const double delta = vertical ? py - b.drag_start[3] : px - b.drag_start[2];
  double offset = b.drag_start[1] + delta * maximum / travel;
  // When the thumb leaves no travel, the division gives an infinity or NaN; positive infinity and
  // NaN end at the maximum, negative infinity at 0 below.
  offset = std::min<double>(maximum, offset);
  if (std::isnan(offset)) offset = maximum;
  offset_prop.set(offset > 0 ? -static_cast<float>(offset) : -0.f);
  // Called after the offset is written, so a listener reads the new value. Arrow clicks and the
  // wheel do not call it.
  scrolled.call();
}

// Rectangles are relative to the parent node, and the horizontal half mirrors the vertical one
// with the axes swapped.
ItemRect ScrollParts::bar_geometry(bool vertical, std::uint32_t n) {
  ScrollBarParts& b = vertical ? vbar : hbar;
  if (vertical) {
    const float v = vertical_track_length.get();
    switch (n) {
      case 0: return {};
      case 1: return {view_width.get() - kBarPx, 0, kBarPx, v};
      case 2:
      case 4: return {0, 0, kBarPx, v};
      case 3: {
        const float t = b.thumb_thickness.get();
        // The thumb's right edge stays at 10 of the bar's 14 px, so it widens to the left: from
        // 8–10 at thickness 2 to 4–10 at 6.
        return {10 - t, b.thumb_position.get(), t, b.thumb_length.get()};
      }
      case 5: return {3, 4, 8, 6};
      // Starts 10 px before the end and is 6 px high, which leaves the same 4 px margin as the
      // first arrow has at the top.
      case 6: return {3, v - 10, 8, 6};
      case 7:
      case 10: return {0, 0, 8, 6};
      case 8: return arrow_group(b.first_width.get(), 8, 6, 8, 6);
      case 11: return arrow_group(b.second_width.get(), 8, 6, 8, 6);
      case 9: {
        const ItemRect g = arrow_group(b.first_width.get(), 8, 6, 8, 6);
        // Node 8 already carries the centring offset, so the image inside it starts at 0.
        return {0, 0, g.width, g.height};
      }
      case 12: {
        const ItemRect g = arrow_group(b.second_width.get(), 8, 6, 8, 6);
        return {0, 0, g.width, g.height};
      }
      default: return {};
    }
  }
  const float h = horizontal_track_length.get();
  switch (n) {
    case 0: return {};
    case 1: return {0, view_height.get() - kBarPx, h, kBarPx};
    case 2:
    case 4: return {0, 0, h, kBarPx};
    case 3: {
      const float t = b.thumb_thickness.get();
      return {b.thumb_position.get(), 10 - t, b.thumb_length.get(), t};
    }
    case 5: return {4, 3, 6, 8};
    case 6: return {h - 10, 3, 6, 8};
    case 7:
    case 10: return {0, 0, 6, 8};
    case 8: return arrow_group(b.first_width.get(), 6, 8, 6, 8);
    case 11: return arrow_group(b.second_width.get(), 6, 8, 6, 8);
    case 9: {
      const ItemRect g = arrow_group(b.first_width.get(), 6, 8, 6, 8);
      return {0, 0, g.width, g.height};
    }
    case 12: {
      const ItemRect g = arrow_group(b.second_width.get(), 6, 8, 6, 8);
      return {0, 0, g.width, g.height};
    }
    default: return {};
  }
}

}  // namespace arwk::ui
