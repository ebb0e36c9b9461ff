#pragma once
// Eased animations: a binding that moves from the shown value to each new target of its
// expression over a duration along an easing curve (linear, or ease-out: cubic Bézier
// 0, 0, 0.58, 1), on the UI clock like the linear animations of property.h. The first
// evaluation takes the target without animating.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/runtime/property.h"

namespace arwk::ui {

enum class Easing : std::uint8_t { Linear, EaseOut };

// The eased progress for a linear progress t (clamped to 0..1).
double ease(Easing easing, double t);

namespace detail {

template <class T>
class EasedBinding : public BindingImpl<T> {
 public:
  EasedBinding(Property<T>* owner, std::function<T()> fn, double duration_ms, Easing easing)
      : BindingImpl<T>(owner), fn_(std::move(fn)), duration_ms_(duration_ms), easing_(easing) {}
  ~EasedBinding() override {
    if (active_) count_animation(-1);
  }
  T evaluate(const T& current) override {
    T target = fn_();
    if (first_) {
      first_ = false;
      to_ = target;
      return target;
    }
    if (!values_equal(target, to_)) {
      from_ = current;
      to_ = target;
      start_ms_ = now_ms();
      if (!active_ && duration_ms_ > 0) {
        active_ = true;
        count_animation(+1);
      }
    }
    if (!active_) return to_;
    const double t = (now_ms() - start_ms_) / duration_ms_;
    if (t >= 1.0) {
      active_ = false;
      count_animation(-1);
      return to_;
    }
    animation_tick_ms();  // evaluated again at the next tick
    return interpolate(from_, to_, ease(easing_, std::max(0.0, t)));
  }

 private:
  std::function<T()> fn_;
  double duration_ms_;
  Easing easing_;
  bool first_ = true;
  bool active_ = false;
  double start_ms_ = 0;
  T from_{}, to_{};
};

}  // namespace detail

template <class T>
void set_eased_binding(Property<T>& property, std::function<T()> fn, double duration_ms, Easing easing) {
  property.install(std::make_unique<detail::EasedBinding<T>>(&property, std::move(fn), duration_ms, easing));
}

}  // namespace arwk::ui
