#include "ui/runtime/component.h"

#include "ui/runtime/offscreen.h"
#include "ui/runtime/window.h"

namespace arwk::ui {

// ---- handles ------------------------------------------------------------------------

namespace {
void release_weak(ComponentBox* box) {
  if (box->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    box->ops->free_storage(box->storage, box->layout.size, box->layout.align);
    delete box;
  }
}
}  // namespace

void ComponentRc::reset() {
  ComponentBox* box = std::exchange(box_, nullptr);
  if (!box) return;
  if (box->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    box->layout = box->ops->destroy(box->storage);
    box->instance = nullptr;
    release_weak(box);
  }
}

void ComponentWeak::reset() {
  ComponentBox* box = std::exchange(box_, nullptr);
  if (box) release_weak(box);
}

ComponentRc ComponentWeak::lock() const {
  if (!box_) return {};
  std::uint32_t n = box_->strong.load(std::memory_order_relaxed);
  while (n != 0) {
    if (box_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return ComponentRc::adopt(box_);
  }
  return {};
}

// ---- node arrays --------------------------------------------------------------------

std::vector<ItemNode> build_node_array(const TreeShape& root) {
  std::vector<ItemNode> nodes;
  std::vector<const TreeShape*> shapes;
  nodes.push_back({});
  shapes.push_back(&root);
  // Pre-order walk; an item's children take the next free block when the walk reaches it.
  std::function<void(std::uint32_t)> visit = [&](std::uint32_t index) {
    const TreeShape* shape = shapes[index];
    if (shape->dynamic) return;
    const std::uint32_t first = static_cast<std::uint32_t>(nodes.size());
    nodes[index].first_child = first;
    nodes[index].children_count = static_cast<std::uint32_t>(shape->children.size());
    for (const TreeShape& child : shape->children) {
      ItemNode n;
      n.parent = index;
      nodes.push_back(n);
      shapes.push_back(&child);
    }
    for (std::uint32_t k = 0; k < shape->children.size(); ++k) visit(first + k);
  };
  visit(0);
  std::uint32_t dynamic_before = 0;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    const TreeShape* shape = shapes[i];
    ItemNode& n = nodes[i];
    if (shape->dynamic) {
      n.kind = ItemNode::kDynamic;
      n.dynamic_index = shape->dynamic_index;
      n.first_child = 0;
      n.children_count = 0;
      ++dynamic_before;
    } else {
      n.kind = ItemNode::kItem;
      n.accessible = shape->accessible;
      n.item_index = i - dynamic_before;
    }
  }
  return nodes;
}

// ---- slots --------------------------------------------------------------------------

void DynamicSlot::check_not_borrowed() const {
  if (borrowed_) fatal("internal error: slot already in use");
}

IndexRange DynamicSlot::range() const {
  check_not_borrowed();
  generation_.get();
  return {0, instances_.size()};
}

void DynamicSlot::subtree_at(std::uint64_t index, ComponentWeak& inout) const {
  check_not_borrowed();
  if (index < instances_.size() && instances_[index]) inout = ComponentWeak(instances_[index]);
}

std::uint64_t DynamicSlot::visit(TraversalOrder order, const ItemVisitor& visitor) const {
  check_not_borrowed();
  // By index with a strong handle per instance: no allocation, and safe if a visitor
  // changes the slot.
  const std::size_t n = instances_.size();
  for (std::size_t k = 0; k < n && k < instances_.size(); ++k) {
    const std::size_t at = order == TraversalOrder::FrontToBack ? k : n - 1 - k;
    if (at >= instances_.size()) continue;
    ComponentRc c = instances_[at];
    std::uint64_t r = c.ops().visit_children(*c, -1, order, visitor);
    if (r != kVisitContinue) return r;
  }
  return kVisitContinue;
}

ComponentRc DynamicSlot::create(ComponentBase& host, const Factory& factory) {
  if (host.self_weak.empty()) missing_value();
  if (!factory) failed_operation();
  ComponentRc child = factory(host);
  if (!child) failed_operation();
  return child;
}

bool ConditionalSlot::update(ComponentBase& host) {
  check_not_borrowed();
  const bool flag = condition.get_untracked();
  bool changed = false;
  ComponentRc dropped;
  {
    borrowed_ = true;
    struct Unborrow {
      bool& b;
      ~Unborrow() { b = false; }
    } unborrow{borrowed_};
    if (flag && instances_.empty()) {
      instances_.push_back(create(host, factory));
      changed = true;
    } else if (!flag && !instances_.empty()) {
      dropped = std::move(instances_.front());
      instances_.clear();
      changed = true;
    }
  }
  if (changed) mark_changed();
  dropped.reset();  // destroyed here when this was its last strong handle
  if (!instances_.empty()) {
    ComponentRc child = instances_.front();
    changed |= child.ops().update_dynamic_children(*child);
  }
  return changed;
}

bool RepeatedSlot::update(ComponentBase& host) {
  check_not_borrowed();
  ModelRc m = model.get_untracked();
  const std::size_t rows = m ? m->row_count() : 0;
  bool changed = false;
  std::vector<ComponentRc> dropped;
  {
    borrowed_ = true;
    struct Unborrow {
      bool& b;
      ~Unborrow() { b = false; }
    } unborrow{borrowed_};
    const bool rebind = m.get() != bound_model_;
    bound_model_ = m.get();
    while (instances_.size() > rows) {
      dropped.push_back(std::move(instances_.back()));
      instances_.pop_back();
      changed = true;
    }
    const std::size_t kept = instances_.size();
    for (std::size_t r = kept; r < rows; ++r) {
      instances_.push_back(create(host, factory));
      changed = true;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      if (r >= kept || rebind) {
        if (update_row) update_row(*instances_[r], static_cast<int>(r), m->row_data(r));
        changed = true;
      }
    }
  }
  if (changed) mark_changed();
  // Rows leave in order, last row first.
  dropped.clear();
  std::vector<ComponentRc> held = instances_;
  for (const ComponentRc& c : held) changed |= c.ops().update_dynamic_children(*c);
  return changed;
}

// ---- generic bodies -----------------------------------------------------------------

namespace detail {

std::uint64_t visit_tree(ComponentBase& self, std::span<const ItemNode> nodes, std::int64_t start,
                         TraversalOrder order, const ItemVisitor& visitor,
                         const std::function<ItemRef(std::uint32_t)>& item_at,
                         const std::function<DynamicSlot*(std::uint32_t)>& slot_of) {
  ComponentRc strong = self.self_weak.lock();
  if (!strong) missing_value();
  auto visit_node = [&](std::uint32_t n) -> std::uint64_t {
    const ItemNode& node = nodes[n];
    if (node.is_dynamic()) {
      DynamicSlot* slot = slot_of(node.dynamic_index);
      if (!slot) invalid_dyn_index(node.dynamic_index);
      return slot->visit(order, visitor);
    }
    return visitor(strong, n, item_at(n));
  };
  if (start < 0) return visit_node(0);
  if (static_cast<std::uint64_t>(start) >= nodes.size()) index_out_of_bounds(nodes.size(), start);
  const ItemNode& parent = nodes[start];
  if (parent.is_dynamic()) fatal("should not be called with dynamic items");
  const std::uint32_t count = parent.children_count;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t n = parent.first_child + (order == TraversalOrder::FrontToBack ? k : count - 1 - k);
    if (n >= nodes.size()) index_out_of_bounds(nodes.size(), n);
    std::uint64_t r = visit_node(n);
    if (r != kVisitContinue) return r;
  }
  return kVisitContinue;
}

bool update_slots(ComponentBase& self, const std::function<DynamicSlot*(std::uint32_t)>& slot_of,
                  std::uint32_t n) {
  ComponentRc strong = self.self_weak.lock();  // keeps the instance alive while it updates
  bool changed = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    DynamicSlot* slot = slot_of(i);
    if (!slot) invalid_dyn_index(i);
    changed |= slot->update(self);
  }
  return changed;
}

void window_adapter_body(ComponentBase& self, bool create, std::shared_ptr<WindowAdapter>& inout) {
  if (!self.window_shared) missing_value();
  WindowShared& shared = *self.window_shared;
  if (!shared.window && create) {
    shared.window = create_window(shared);
    if (!shared.window) failed_operation();
  }
  inout = shared.window;
}

void unregister_from_window(ComponentBase& self, std::span<const ItemLocator> table) {
  std::shared_ptr<WindowAdapter> window = self.window_shared->window;  // held for the call
  window->unregister_item_tree(self, table);
}

void free_storage_body(void* storage, std::size_t size, std::size_t align) {
  if (align == 0 || (align & (align - 1)) != 0 || size > (std::size_t{1} << 63) - align) failed_operation();
  ::operator delete(storage, size, std::align_val_t(align));
}

AccessibleRole default_role(ItemKind kind) {
  switch (kind) {
    case ItemKind::Text: return AccessibleRole::Text;
    case ItemKind::Image:
    case ItemKind::ClippedImage: return AccessibleRole::Image;
    case ItemKind::TextInput: return AccessibleRole::TextInput;
    default: return AccessibleRole::Button;
  }
}

}  // namespace detail

const char* accessible_role_name(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::None: return "none";
    case AccessibleRole::Button: return "button";
    case AccessibleRole::Checkbox: return "checkbox";
    case AccessibleRole::Image: return "image";
    case AccessibleRole::Slider: return "slider";
    case AccessibleRole::Text: return "text";
    case AccessibleRole::TextInput: return "text-input";
  }
  return "none";
}

// ---- window factory -----------------------------------------------------------------

namespace {
WindowFactory& factory_slot() {
  static WindowFactory f;
  return f;
}
}  // namespace

WindowFactory set_window_factory(WindowFactory factory) {
  WindowFactory previous = std::move(factory_slot());
  factory_slot() = std::move(factory);
  return previous;
}

std::shared_ptr<WindowAdapter> create_window(WindowShared& shared) {
  if (factory_slot()) return factory_slot()(shared);
  auto w = std::make_shared<OffscreenWindow>(0.f, 0.f);
  w->set_root(shared.root);
  return w;
}

std::shared_ptr<WindowAdapter> window_of(const ComponentRc& component, bool create) {
  std::shared_ptr<WindowAdapter> w;
  component.ops().window_adapter(*component, create, w);
  return w;
}

// ---- tree walk ----------------------------------------------------------------------

void walk_items(const ComponentRc& root, const std::function<bool(const WalkItem&)>& enter,
                const std::function<void(const WalkItem&)>& leave) {
  struct Walker {
    const std::function<bool(const WalkItem&)>& enter;
    const std::function<void(const WalkItem&)>& leave;
    float ox = 0, oy = 0;
    int depth = 0;
    ItemVisitor visitor;
  } w{enter, leave, 0, 0, 0, {}};
  w.visitor = [&w](const ComponentRc& c, std::uint32_t node, ItemRef item) -> std::uint64_t {
    ItemRect r = c.ops().item_geometry(*c, node);
    WalkItem wi{&c, node, item, {w.ox + r.x, w.oy + r.y, r.width, r.height}, w.depth};
    if (w.enter(wi)) {
      const float sx = w.ox, sy = w.oy;
      w.ox = wi.rect.x;
      w.oy = wi.rect.y;
      ++w.depth;
      c.ops().visit_children(*c, node, TraversalOrder::FrontToBack, w.visitor);
      --w.depth;
      w.ox = sx;
      w.oy = sy;
    }
    if (w.leave) w.leave(wi);
    return kVisitContinue;
  };
  root.ops().visit_children(*root, -1, TraversalOrder::FrontToBack, w.visitor);
}

std::vector<HitItem> items_at(const ComponentRc& root, float x, float y) {
  std::vector<HitItem> hits;
  struct Hit {
    std::vector<HitItem>& hits;
    float x, y;
    void children(const ComponentRc& c, std::int64_t start, float ox, float oy) {
      ItemVisitor v = [&](const ComponentRc& comp, std::uint32_t node, ItemRef item) -> std::uint64_t {
        const ItemRect g = comp.ops().item_geometry(*comp, node);
        const ItemRect r{ox + g.x, oy + g.y, g.width, g.height};
        const bool inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
        const bool clips = item.kind() == ItemKind::Scroll ||
                           (item.kind() == ItemKind::Clip && item.as<ClipItem>().clip.get_untracked());
        if (clips && !inside) return kVisitContinue;
        children(comp, node, r.x, r.y);  // later children lie on top
        if (inside) hits.push_back({comp, node, item, r});
        return kVisitContinue;
      };
      c.ops().visit_children(*c, start, TraversalOrder::BackToFront, v);
    }
  } h{hits, x, y};
  h.children(root, -1, 0, 0);
  return hits;
}

}  // namespace arwk::ui
