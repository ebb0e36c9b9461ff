#pragma once
// Typed properties with lazy bindings: a binding is evaluated when its property is read
// while dirty, records every property it reads, and turns dirty again when one of them
// changes. Reading a property while its own binding runs is the fatal "Recursion detected".
#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/runtime/clock.h"
#include "ui/runtime/fatal.h"

namespace arwk::ui {

class PropertyBase;

// Anything that depends on properties: bindings, change trackers, slot readers.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer();

  // Called when a property this observer read has changed (or was destroyed).
  virtual void mark_dirty() = 0;
  // Called when a source property goes away; the default does nothing.
  virtual void source_destroyed(const PropertyBase*) {}

  void clear_sources();
  void add_source(const PropertyBase* source);

 private:
  friend class PropertyBase;
  std::vector<const PropertyBase*> sources_;
};

// While alive, property reads register themselves with `observer` (may be null to read
// without registration).
class EvaluationScope {
 public:
  explicit EvaluationScope(Observer* observer);
  ~EvaluationScope();
  EvaluationScope(const EvaluationScope&) = delete;
  EvaluationScope& operator=(const EvaluationScope&) = delete;
  static Observer* current();

 private:
  Observer* previous_;
};

class PropertyBase {
 public:
  PropertyBase() = default;
  PropertyBase(const PropertyBase&) = delete;
  PropertyBase& operator=(const PropertyBase&) = delete;
  ~PropertyBase();

  // Records this property as a source of the observer under evaluation, if any.
  void register_dependency() const;
  // Marks every observer that read this property dirty.
  void notify_dependents() const;
  std::size_t dependent_count() const { return dependents_.size(); }

 private:
  friend class Observer;
  mutable std::vector<Observer*> dependents_;
};

template <class T>
bool values_equal(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}

// Linear interpolation used by animated properties; types that animate provide an overload.
inline float interpolate(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }
inline double interpolate(double a, double b, double t) { return a + (b - a) * t; }

// The animation tick: animated bindings read it while they run, so each tick re-evaluates
// them. The window's frame timer calls update_animations().
void update_animations();
bool has_active_animations();
const PropertyBase& animation_tick_property();
double animation_tick_ms();  // reads the tick with registration
namespace detail {
void count_animation(int delta);
}

struct Animation {
  double duration_ms = 0;
};

template <class T>
class Property;

template <class T>
class BindingImpl : public Observer {
 public:
  explicit BindingImpl(Property<T>* owner) : owner_(owner) {}
  void mark_dirty() override;
  // Computes the new value; `current` is the property's value before this evaluation.
  virtual T evaluate(const T& current) = 0;
  virtual bool intercept_set(const T&) { return false; }
  virtual bool intercept_set_binding(std::function<T()>&) { return false; }

  bool dirty = true;

 protected:
  Property<T>* owner_;
};

template <class T>
class Property : public PropertyBase {
 public:
  Property() = default;
  explicit Property(T value) : value_(std::move(value)) {}
  ~Property() { binding_.reset(); }

  // Reads the value, registering the dependency and evaluating a dirty binding first.
  T get() const {
    register_dependency();
    return get_untracked();
  }
  // Reads without registering a dependency (still evaluates a dirty binding).
  T get_untracked() const {
    if (evaluating_) fatal("Recursion detected");
    if (binding_ && binding_->dirty) evaluate();
    return value_;
  }

  // A direct set replaces a one-way binding; a two-way link forwards it.
  void set(T value) {
    if (binding_) {
      if (binding_->intercept_set(value)) return;
      binding_.reset();
    }
    if (values_equal(value_, value)) return;
    value_ = std::move(value);
    notify_dependents();
  }

  void set_binding(std::function<T()> fn);
  void set_animated_binding(std::function<T()> fn, Animation animation);
  // Animates from the current value to `value`.
  void set_animated_value(T value, Animation animation);
  bool has_binding() const { return binding_ != nullptr; }
  // Properties without a binding are marked constant after initialisation; a no-op here.
  void set_constant() {}

  // For bindings of this runtime.
  void install(std::unique_ptr<BindingImpl<T>> binding) {
    binding_ = std::move(binding);
    notify_dependents();
  }

 private:
  void evaluate() const {
    evaluating_ = true;
    binding_->dirty = false;
    binding_->clear_sources();
    struct Reset {
      const Property* p;
      ~Reset() { p->evaluating_ = false; }
    } reset{this};
    EvaluationScope scope(binding_.get());
    value_ = binding_->evaluate(value_);
  }

  mutable T value_{};
  mutable bool evaluating_ = false;
  std::unique_ptr<BindingImpl<T>> binding_;
};

template <class T>
void BindingImpl<T>::mark_dirty() {
  if (dirty) return;
  dirty = true;
  owner_->notify_dependents();
}

namespace detail {

template <class T>
class FnBinding : public BindingImpl<T> {
 public:
  FnBinding(Property<T>* owner, std::function<T()> fn) : BindingImpl<T>(owner), fn_(std::move(fn)) {}
  T evaluate(const T&) override { return fn_(); }

 private:
  std::function<T()> fn_;
};

// Linear animation towards the value of `fn` (or a fixed target), restarted whenever the
// target changes; the first evaluation takes the target without animating.
template <class T>
class AnimatedBinding : public BindingImpl<T> {
 public:
  // With `start`, the first evaluation animates from it instead of jumping to the target.
  AnimatedBinding(Property<T>* owner, std::function<T()> fn, Animation animation, const T* start)
      : BindingImpl<T>(owner), fn_(std::move(fn)), animation_(animation), first_(start == nullptr) {
    if (start) to_ = *start;
  }
  ~AnimatedBinding() override {
    if (active_) detail::count_animation(-1);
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
      if (!active_ && animation_.duration_ms > 0) {
        active_ = true;
        detail::count_animation(+1);
      }
    }
    if (!active_) return to_;
    double t = (now_ms() - start_ms_) / animation_.duration_ms;
    if (t >= 1.0) {
      active_ = false;
      detail::count_animation(-1);
      return to_;
    }
    animation_tick_ms();  // re-evaluate at the next tick
    return interpolate(from_, to_, std::max(0.0, t));
  }

 private:
  std::function<T()> fn_;
  Animation animation_;
  bool first_;
  bool active_ = false;
  double start_ms_ = 0;
  T from_{}, to_{};
};

// Forwards reads, sets and new bindings to another property.
template <class T>
class TwoWayBinding : public BindingImpl<T> {
 public:
  TwoWayBinding(Property<T>* owner, Property<T>* other) : BindingImpl<T>(owner), other_(other) {
    this->add_source(other);
  }
  T evaluate(const T& current) override { return other_ ? other_->get() : current; }
  bool intercept_set(const T& value) override {
    if (other_) other_->set(value);
    return other_ != nullptr;
  }
  bool intercept_set_binding(std::function<T()>& fn) override {
    if (other_) other_->set_binding(std::move(fn));
    return other_ != nullptr;
  }
  void source_destroyed(const PropertyBase* p) override {
    if (p == other_) other_ = nullptr;
  }

 private:
  Property<T>* other_;
};

}  // namespace detail

template <class T>
void Property<T>::set_binding(std::function<T()> fn) {
  if (binding_ && binding_->intercept_set_binding(fn)) return;
  install(std::make_unique<detail::FnBinding<T>>(this, std::move(fn)));
}

template <class T>
void Property<T>::set_animated_binding(std::function<T()> fn, Animation animation) {
  install(std::make_unique<detail::AnimatedBinding<T>>(this, std::move(fn), animation, nullptr));
}

template <class T>
void Property<T>::set_animated_value(T value, Animation animation) {
  // Settle the current value first, so the animation starts from what is shown.
  T current = get_untracked();
  auto binding = std::make_unique<detail::AnimatedBinding<T>>(
      this, [value] { return value; }, animation, &current);
  binding_.reset();
  value_ = current;
  install(std::move(binding));
}

// Links `control` both ways with `source`: both then show the source's value, and a set
// or a new binding on either goes to the source.
template <class T>
void link_two_way(Property<T>& control, Property<T>& source) {
  control.install(std::make_unique<detail::TwoWayBinding<T>>(&control, &source));
}

// Callbacks: raising one without a handler returns the empty value of its result.
template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  void set_handler(std::function<R(A...)> handler) { handler_ = std::move(handler); }
  bool has_handler() const { return static_cast<bool>(handler_); }
  R call(A... args) const {
    if (!handler_) return R();
    return handler_(std::forward<A>(args)...);
  }

 private:
  std::function<R(A...)> handler_;
};

// Evaluates a function with dependency tracking and runs a handler when its result
// changes; check() is cheap while nothing it read changed.
template <class T>
class ChangeTracker : public Observer {
 public:
  void init(std::function<T()> eval, std::function<void(const T&)> on_change) {
    eval_ = std::move(eval);
    on_change_ = std::move(on_change);
    dirty_ = true;
    check(false);
  }
  void mark_dirty() override { dirty_ = true; }
  bool dirty() const { return dirty_; }
  // Re-evaluates when dirty and calls the handler if the value changed.
  void check(bool notify = true) {
    if (!dirty_ || !eval_) return;
    dirty_ = false;
    clear_sources();
    T value;
    {
      EvaluationScope scope(this);
      value = eval_();
    }
    if (!has_value_ || !values_equal(value, value_)) {
      bool first = !has_value_;
      value_ = value;
      has_value_ = true;
      if (notify && !first && on_change_) on_change_(value_);
    }
  }

 private:
  std::function<T()> eval_;
  std::function<void(const T&)> on_change_;
  T value_{};
  bool has_value_ = false;
  bool dirty_ = true;
};

}  // namespace arwk::ui
