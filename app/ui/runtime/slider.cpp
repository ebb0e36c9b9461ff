/*
 * Turns pointer, key and accessibility input into one clamped value and lays out the slider's nine
 * items from it. The three kinds of input meet in set_user_value(), which stores the value and
 * calls changed; released is called once the interaction ends. During a drag the thumb follows
 * drag_value_ instead of value, so outside writes cannot move it under the pointer. fraction() and
 * value_at() are the two directions of one mapping and have to agree on thumb size and vertical
 * flip.
 */
#include "ui/runtime/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/runtime/keys.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

// 42 gives "42" and 0.5 gives "0.5". Seven significant digits hide float noise, so 0.1f prints as
// "0.1". Whole numbers from 1e15 up take the %g form, as "1e+15".
std::string number_text(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  if (v == std::trunc(v) && std::abs(v) < 1e15) {
    // Negative zero equals zero, so it is replaced here and does not print as "-0".
    std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
  } else {
    std::snprintf(buf, sizeof buf, "%.7g", v);
  }
  return buf;
}

// Nodes are numbered level by level, so the thumb's children are 5 and 6 and the input's are 7 and
// 8. items() and geometry() rely on the same order.
TreeShape SliderParts::tree_shape() {
  return node({node(), node(), node({node(), node()}), node({node(), node()})}, true);
}

std::span<const ItemNode> Slider::item_tree_nodes() {
  // Built once and shared by all sliders, so the returned span stays valid.
  static const std::vector<ItemNode> nodes = build_node_array(tree_shape());
  return nodes;
}

// The distance the thumb's centre can travel: 200 px of width less the 16 px thumb leaves 184. A
// slider smaller than its thumb gives 0.
float SliderParts::length() {
  const float l = (vertical.get() ? height.get() : width.get()) - kThumbPx;
  return std::max(l, 0.f);
}

float SliderParts::shown_value() { return dragging_.get() ? drag_value_.get() : value.get(); }

float SliderParts::fraction() {
  const float lo = minimum.get(), hi = maximum.get();
  // Written as a negation so that a NaN bound, like an empty or reversed range, gives 0 and not a
  // division.
  if (!(hi > lo)) return 0;
  return std::clamp((shown_value() - lo) / (hi - lo), 0.f, 1.f);
}

// Maps a position along the slider back to a value. At width 200 and range 0 to 100, position 54
// gives (54 - 8) / 184 = 0.25, so 25. Vertical sliders flip it, as y grows downwards and the
// maximum is at the top.
float SliderParts::value_at(float along) {
  const float l = length();
  float f = l > 0 ? std::clamp((along - kThumbPx / 2) / l, 0.f, 1.f) : 0.f;
  if (vertical.get_untracked()) f = 1 - f;
  return minimum.get_untracked() + f * (maximum.get_untracked() - minimum.get_untracked());
}

void SliderParts::set_user_value(float v) {
  const float lo = minimum.get_untracked(), hi = maximum.get_untracked();
  // std::clamp needs its bounds in order, so a reversed range is sorted first.
  v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  const bool drag = dragging_.get_untracked();
  // During a drag the comparison is with the user's own value; an outside write to value must not
  // hide or fake a change.
  const float current = drag ? drag_value_.get_untracked() : value.get_untracked();
  if (std::abs(v - current) < 1e-6f) return;
  if (drag) drag_value_.set(v);
  // Stored before the callback, so a listener that reads value sees the new one.
  value.set(v);
  changed.call(v);
}

void SliderParts::end_drag(bool raise) {
  const float v = drag_value_.get_untracked();
  // From here shown_value() reads value again. A cancelled drag stops after this, keeping the
  // present value and calling no released.
  dragging_.set(false);
  if (!raise) return;
  if (value.get_untracked() != v) value.set(v);  // the user's value wins over one written meanwhile
  released.call(v);
}

// The bindings and handlers capture this and the owner as raw pointers, so neither may move or be
// destroyed while they can still run.
void SliderParts::install(ComponentBase& owner, std::uint32_t focus_node) {
  ComponentBase* self = &owner;
  rail.background.set_binding([] { return Brush(Colour::hex("#222C3D")); });
  rail.border_radius.set(2);
  track.background.set_binding([this] { return Brush(Colour::hex(enabled.get() ? "#3EC6FF" : "#3A4A66")); });
  track.border_radius.set(2);
  thumb.border_radius.set(kThumbPx / 2);
  thumb.border_width.set(2);
  thumb.background.set_binding([this] {
    return Brush(Colour::hex(!enabled.get() ? "#5F6B7E" : touch.pressed.get() ? "#D6DEEA" : "#F3F6FB"));
  });
  thumb.border_colour.set_binding([this] { return Colour::hex(enabled.get() ? "#3EC6FF" : "#3A4A66"); });
  ring.border_width.set(2);
  // The ring lies 3 px outside the thumb, so its radius is the thumb's 8 plus 3.
  ring.border_radius.set(kThumbPx / 2 + 3);
  ring.border_colour.set_binding([this] { return focus.has_focus.get() ? Colour::hex("#3EC6FF80") : Colour(); });
  dot.background.set_binding([this] { return Brush(Colour::hex(enabled.get() ? "#3EC6FF" : "#3A4A66")); });
  dot.border_radius.set(3);
  touch.enabled.set_binding([this] { return enabled.get(); });
  focus.enabled.set_binding([this] { return enabled.get(); });

  touch.pointer_event.set_handler([this, self, focus_node](PointerEvent ev) {
    if (ev.button != PointerButton::Left) return;
    if (ev.kind == PointerEventKind::Down) {
      if (!enabled.get_untracked()) return;
      if (WindowCore* w = window_core_of(*self)) w->set_focus({self->self_weak, focus_node});
      const bool v = vertical.get_untracked();
      const float along = v ? touch.mouse_y.get_untracked() : touch.mouse_x.get_untracked();
      const float centre = kThumbPx / 2 + (v ? 1 - fraction() : fraction()) * length();
      // Set before dragging_, or the thumb would show the value left from the previous drag for a
      // moment.
      drag_value_.set(value.get_untracked());
      dragging_.set(true);
      // At width 200 and value 25 the centre is 54. A press at 58 keeps an offset of 4, so a move
      // to 104 is read as 100 and gives 50. A press outside the thumb jumps to that point instead.
      if (std::abs(along - centre) <= kThumbPx / 2) {
        grab_offset_ = along - centre;  // dragging the thumb keeps the grab point under the pointer
      } else {
        grab_offset_ = 0;
        set_user_value(value_at(along));
      }
    } else if (ev.kind == PointerEventKind::Up && dragging_.get_untracked()) {
      // A slider disabled during the drag still ends it, but without calling released.
      end_drag(enabled.get_untracked());
    } else if (ev.kind == PointerEventKind::Cancel && dragging_.get_untracked()) {
      end_drag(false);
    }
  });
  touch.moved.set_handler([this] {
    if (!dragging_.get_untracked() || !enabled.get_untracked()) return;
    const float along = vertical.get_untracked() ? touch.mouse_y.get_untracked() : touch.mouse_x.get_untracked();
    set_user_value(value_at(along - grab_offset_));
  });
  focus.key_pressed.set_handler([this](std::string k) {
    if (!enabled.get_untracked()) return false;
    const float s = step.get_untracked();
    float v = value.get_untracked();
    if (k == keys::kRight || k == keys::kUp) {
      v += s;
    } else if (k == keys::kLeft || k == keys::kDown) {
      v -= s;
    } else if (k == keys::kPageUp) {
      v += 10 * s;
    } else if (k == keys::kPageDown) {
      v -= 10 * s;
    } else if (k == keys::kHome) {
      v = minimum.get_untracked();
    } else if (k == keys::kEnd) {
      v = maximum.get_untracked();
    } else {
      return false;
    }
    const float before = value.get_untracked();
    set_user_value(v);
    // Repeats of a held key may move the value many times; this flag makes the key release call
    // released once, and not at all if nothing moved.
    if (value.get_untracked() != before) key_moved_ = true;
    return true;
  });
  focus.key_released.set_handler([this](std::string) {
    if (!key_moved_) return false;
    key_moved_ = false;
    released.call(value.get_untracked());
    return true;
  });
}

// Places are relative to the parent node, so the ring (5) and the dot (6) move with the thumb (3).
ItemRect SliderParts::geometry(std::uint32_t n) {
  const float w = width.get(), h = height.get();
  const bool v = vertical.get();
  const float f = fraction(), l = length();
  const float centre = kThumbPx / 2 + (v ? 1 - f : f) * l;
  switch (n) {
    case 0: return {x.get(), y.get(), w, h};
    case 1: return v ? ItemRect{w / 2 - 2, kThumbPx / 2, 4, l} : ItemRect{kThumbPx / 2, h / 2 - 2, l, 4};
    case 2:
      // A vertical track fills from the thumb's centre down. At height 200 and value 25 of 0 to
      // 100, the centre is 8 + 0.75 * 184 = 146 and the track 46 high.
      return v ? ItemRect{w / 2 - 2, centre, 4, h - kThumbPx / 2 - centre}
               : ItemRect{kThumbPx / 2, h / 2 - 2, centre - kThumbPx / 2, 4};
    case 3:
      return v ? ItemRect{w / 2 - kThumbPx / 2, centre - kThumbPx / 2, kThumbPx, kThumbPx}
               : ItemRect{centre - kThumbPx / 2, h / 2 - kThumbPx / 2, kThumbPx, kThumbPx};
    case 4: return {0, 0, w, h};
    case 5: return {-3, -3, kThumbPx + 6, kThumbPx + 6};
    case 6: return {kThumbPx / 2 - 3, kThumbPx / 2 - 3, 6, 6};
    case 7:
    case 8: return {0, 0, w, h};
    default: return {};
  }
}

LayoutConstraints SliderParts::constraints(Orientation o) {
  const bool v = vertical.get();
  // True when the asked axis is the one the slider runs along; that axis stretches, and the other
  // needs at least 20.
  const bool along = (o == Orientation::Horizontal) != v;
  LayoutConstraints c = LayoutConstraints::defaults();
  c.preferred = 0;
  c.min = along ? 0 : 20;
  c.stretch = along ? 1 : 0;
  return c;
}

bool SliderParts::accessible(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 0) return false;
  switch (kind) {
    case AccessibleKind::Value: out = number_text(value.get()); return true;
    case AccessibleKind::ValueMaximum: out = number_text(maximum.get()); return true;
    case AccessibleKind::ValueMinimum: out = number_text(minimum.get()); return true;
    case AccessibleKind::ValueStep:
      out = number_text(std::min(step.get(), (maximum.get() - minimum.get()) / 100));
      return true;
    case AccessibleKind::Enabled: out = enabled.get() ? "true" : "false"; return true;
    case AccessibleKind::Orientation: out = vertical.get() ? "vertical" : "horizontal"; return true;
    default: return false;
  }
}

void SliderParts::action(std::uint32_t n, const AccessibilityAction& a) {
  // Actions are refused during a drag, since the pointer holds the value then.
  if (n != 0 || !enabled.get_untracked() || dragging_.get_untracked()) return;
  const float before = value.get_untracked();
  switch (a.kind) {
    case AccessibilityActionKind::Increment: set_user_value(before + step.get_untracked()); break;
    case AccessibilityActionKind::Decrement: set_user_value(before - step.get_untracked()); break;
    case AccessibilityActionKind::SetValue: {
      char* end = nullptr;
      const float v = std::strtof(a.text.c_str(), &end);
      // No digits leave end at the start of the text, and "nan" or "inf" fail the finite test;
      // both change nothing. A number outside the range is clamped later.
      if (end != a.text.c_str() && std::isfinite(v)) set_user_value(v);
      break;
    }
    default: return;
  }
  // An action is a whole interaction: it ends like the release of a key that moved it.
  if (value.get_untracked() != before) released.call(value.get_untracked());
}

std::uint32_t SliderParts::actions(std::uint32_t n) {
  if (n != 0) return 0;
  return action_bit(AccessibilityActionKind::Increment) | action_bit(AccessibilityActionKind::Decrement) |
         action_bit(AccessibilityActionKind::SetValue);
}

}  // namespace arwk::ui
