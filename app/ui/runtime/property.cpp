/*
 * Maintains the links between properties and the observers that read them. A read under an
 * EvaluationScope records the pair on both sides, a change marks the dependents dirty, and either
 * destructor removes the link from the other side. The animation tick is itself a property, so
 * animated bindings are woken the same way.
 */
#include "ui/runtime/property.h"

namespace arwk::ui {

namespace {
thread_local Observer* g_current = nullptr;

template <class V, class X>
void erase_one(V& v, const X& x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}
}  // namespace

Observer::~Observer() { clear_sources(); }

void Observer::clear_sources() {
  for (const PropertyBase* s : sources_) erase_one(s->dependents_, this);
  sources_.clear();
}

void Observer::add_source(const PropertyBase* source) {
  if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return;
  sources_.push_back(source);
  source->dependents_.push_back(this);
}

EvaluationScope::EvaluationScope(Observer* observer) : previous_(g_current) { g_current = observer; }
// Restoring the previous observer lets evaluations nest: after an inner binding ends, reads count
// for the outer one again.
EvaluationScope::~EvaluationScope() { g_current = previous_; }
Observer* EvaluationScope::current() { return g_current; }

PropertyBase::~PropertyBase() {
  std::vector<Observer*> dependents = std::move(dependents_);
  dependents_.clear();
  for (Observer* o : dependents) {
    // Unlinks first, so the observer's later clear_sources() cannot touch this dead property.
    erase_one(o->sources_, this);
    o->source_destroyed(this);
    o->mark_dirty();
  }
}

void PropertyBase::register_dependency() const {
  if (g_current) g_current->add_source(this);
}

void PropertyBase::notify_dependents() const {
  if (dependents_.empty()) return;
  // Works on a copy because mark_dirty() may change the dependents list during the loop.
  std::vector<Observer*> copy = dependents_;
  for (Observer* o : copy) o->mark_dirty();
}

namespace {
Property<double>& tick() {
  static Property<double> t{0.0};
  return t;
}
int& active_animations() {
  static int n = 0;
  return n;
}
}  // namespace

void update_animations() { tick().set(now_ms()); }
bool has_active_animations() { return active_animations() > 0; }
const PropertyBase& animation_tick_property() { return tick(); }
double animation_tick_ms() { return tick().get(); }
void detail::count_animation(int delta) { active_animations() += delta; }

}  // namespace arwk::ui
