#pragma once
// Components: instances in shared handles with strong and weak counts, each type with a
// static node array, a lazily built item table and its 19-slot operation table
// (ComponentOps). The runtime reaches a component only through that table.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/runtime/fatal.h"
#include "ui/runtime/items.h"
#include "ui/runtime/layout.h"
#include "ui/runtime/property.h"

namespace arwk::ui {

class ComponentBase;
class WindowAdapter;
struct WindowShared;
struct ComponentOps;

// ---- handles ------------------------------------------------------------------------

struct StorageLayout {
  std::size_t size = 0;
  std::size_t align = 0;
};

struct ComponentBox {
  std::atomic<std::uint32_t> strong{1};
  std::atomic<std::uint32_t> weak{1};  // the strong handles together hold one
  const ComponentOps* ops = nullptr;
  ComponentBase* instance = nullptr;
  void* storage = nullptr;
  StorageLayout layout;
};

class ComponentWeak;

// A strong handle: the instance is destroyed when the last one goes.
class ComponentRc {
 public:
  ComponentRc() = default;
  ComponentRc(const ComponentRc& o) : box_(o.box_) {
    if (box_) box_->strong.fetch_add(1, std::memory_order_relaxed);
  }
  ComponentRc(ComponentRc&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  ComponentRc& operator=(ComponentRc o) noexcept {
    std::swap(box_, o.box_);
    return *this;
  }
  ~ComponentRc() { reset(); }
  void reset();

  explicit operator bool() const { return box_ != nullptr; }
  ComponentBase* get() const { return box_ ? box_->instance : nullptr; }
  ComponentBase& operator*() const { return *get(); }
  ComponentBase* operator->() const { return get(); }
  const ComponentOps& ops() const { return *box_->ops; }
  std::uint32_t strong_count() const { return box_ ? box_->strong.load() : 0; }
  std::uint32_t weak_count() const { return box_ ? box_->weak.load() : 0; }
  bool operator==(const ComponentRc& o) const { return box_ == o.box_; }

  // Takes over a box whose strong count already includes this handle.
  static ComponentRc adopt(ComponentBox* box) {
    ComponentRc rc;
    rc.box_ = box;
    return rc;
  }
  ComponentBox* box() const { return box_; }

 private:
  ComponentBox* box_ = nullptr;
};

// A weak handle: keeps the storage, not the instance.
class ComponentWeak {
 public:
  ComponentWeak() = default;
  explicit ComponentWeak(const ComponentRc& rc) : ComponentWeak(rc.box()) {}
  explicit ComponentWeak(ComponentBox* box) : box_(box) {
    if (box_) box_->weak.fetch_add(1, std::memory_order_relaxed);
  }
  ComponentWeak(const ComponentWeak& o) : ComponentWeak(o.box_) {}
  ComponentWeak(ComponentWeak&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  ComponentWeak& operator=(ComponentWeak o) noexcept {
    std::swap(box_, o.box_);
    return *this;
  }
  ~ComponentWeak() { reset(); }
  void reset();

  // The instance while it lives, else an empty handle.
  ComponentRc lock() const;
  bool empty() const { return box_ == nullptr; }
  bool operator==(const ComponentWeak& o) const { return box_ == o.box_; }

 private:
  ComponentBox* box_ = nullptr;
};

// ---- item tree records --------------------------------------------------------------

struct ItemNode {
  enum Kind : std::uint8_t { kItem = 0, kDynamic = 1 };
  Kind kind = kItem;
  bool accessible = false;
  std::uint32_t children_count = 0;
  std::uint32_t first_child = 0;
  std::uint32_t parent = 0;
  std::uint32_t item_index = 0;   // item nodes
  std::uint32_t dynamic_index = 0;  // dynamic nodes
  bool is_dynamic() const { return kind == kDynamic; }
};

// How a component type describes its tree; build_node_array numbers it.
struct TreeShape {
  bool dynamic = false;
  std::uint32_t dynamic_index = 0;
  bool accessible = false;
  std::vector<TreeShape> children;
};
inline TreeShape node(std::vector<TreeShape> children = {}, bool accessible = false) {
  return TreeShape{false, 0, accessible, std::move(children)};
}
inline TreeShape accessible_node(std::vector<TreeShape> children = {}) { return node(std::move(children), true); }
inline TreeShape dynamic_node(std::uint32_t dynamic_index) { return TreeShape{true, dynamic_index, false, {}}; }

// Numbers a tree: node 0 the root; each item's children get the next free block of
// consecutive indices when the pre-order walk reaches it; item index = node index less
// the dynamic nodes before it.
std::vector<ItemNode> build_node_array(const TreeShape& root);

struct ItemLocator {
  ItemKind kind = ItemKind::Empty;
  std::uint64_t position = 0;  // byte offset of the item inside the instance
};

struct ItemRef {
  const ItemLocator* locator = nullptr;
  Item* item = nullptr;
  ItemKind kind() const { return locator->kind; }
  template <class T>
  T& as() const {
    return *static_cast<T*>(item);
  }
};

struct ItemWeakRef {
  ComponentWeak component;
  std::uint32_t node = 0;
  bool empty() const { return component.empty(); }
};

struct IndexRange {
  std::uint64_t start = 0, end = 0;
  bool operator==(const IndexRange&) const = default;
};

enum class TraversalOrder : std::uint8_t { FrontToBack = 0, BackToFront = 1 };

inline constexpr std::uint64_t kVisitContinue = ~std::uint64_t{0};

// Visits one item; answers kVisitContinue to go on or any other value to stop the walk.
using ItemVisitor = std::function<std::uint64_t(const ComponentRc& component, std::uint32_t node, ItemRef item)>;

enum class AccessibleRole : std::uint8_t { None, Button, Checkbox, Image, Slider, Text, TextInput };
const char* accessible_role_name(AccessibleRole role);

enum class AccessibleKind : std::uint8_t {
  Label,
  Enabled,
  Orientation,
  Value,
  ValueMaximum,
  ValueMinimum,
  ValueStep,
  PlaceholderText,
  Checked,
  ReadOnly,
};

enum class AccessibilityActionKind : std::uint8_t {
  Default = 0,
  Decrement = 1,
  Increment = 2,
  Expand = 3,
  ReplaceSelectedText = 4,
  SetValue = 5,
};
struct AccessibilityAction {
  AccessibilityActionKind kind = AccessibilityActionKind::Default;
  std::string text;  // for set value
};
inline constexpr std::uint32_t action_bit(AccessibilityActionKind k) { return 1u << static_cast<unsigned>(k); }

// ---- the operation table ------------------------------------------------------------

struct ComponentOps {
  std::uint64_t (*visit_children)(ComponentBase&, std::int64_t start, TraversalOrder, const ItemVisitor&);
  ItemRef (*item_at)(ComponentBase&, std::uint32_t node);
  IndexRange (*subtree_range)(ComponentBase&, std::uint32_t dyn_index);
  void (*subtree_at)(ComponentBase&, std::uint32_t dyn_index, std::uint64_t index, ComponentWeak& inout);
  std::span<const ItemNode> (*item_tree)(ComponentBase&);
  void (*parent_node)(ComponentBase&, ItemWeakRef& inout);
  bool (*embed)(ComponentBase&, const ComponentWeak& foreign, std::uint32_t node);
  std::uint64_t (*subtree_index)(ComponentBase&);
  LayoutConstraints (*layout_info)(ComponentBase&, Orientation);
  bool (*update_dynamic_children)(ComponentBase&);
  ItemRect (*item_geometry)(ComponentBase&, std::uint32_t node);
  AccessibleRole (*accessible_role)(ComponentBase&, std::uint32_t node);
  bool (*accessible_text)(ComponentBase&, std::uint32_t node, AccessibleKind, std::string& inout);
  void (*accessibility_action)(ComponentBase&, std::uint32_t node, const AccessibilityAction&);
  std::uint32_t (*supported_actions)(ComponentBase&, std::uint32_t node);
  bool (*element_infos)(ComponentBase&, std::uint32_t node, std::string& inout);
  void (*window_adapter)(ComponentBase&, bool create, std::shared_ptr<WindowAdapter>& inout);
  StorageLayout (*destroy)(void* storage);
  void (*free_storage)(void* storage, std::size_t size, std::size_t align);
};
static_assert(sizeof(ComponentOps) == 19 * sizeof(void*));

// ---- dynamic children ---------------------------------------------------------------

// A list model of a repeated slot; models are replaced, not changed in place.
class ListModel {
 public:
  virtual ~ListModel() = default;
  virtual std::size_t row_count() const = 0;
  virtual std::any row_data(std::size_t row) const = 0;
};
using ModelRc = std::shared_ptr<const ListModel>;

class CountModel : public ListModel {
 public:
  explicit CountModel(std::size_t n) : n_(n) {}
  std::size_t row_count() const override { return n_; }
  std::any row_data(std::size_t row) const override { return static_cast<int>(row); }

 private:
  std::size_t n_;
};

template <class T>
class VectorModel : public ListModel {
 public:
  explicit VectorModel(std::vector<T> rows) : rows_(std::move(rows)) {}
  std::size_t row_count() const override { return rows_.size(); }
  std::any row_data(std::size_t row) const override { return rows_.at(row); }
  const std::vector<T>& rows() const { return rows_; }

 private:
  std::vector<T> rows_;
};

// One conditional or repeated child slot of a component.
class DynamicSlot {
 public:
  // Creates a child instance for the host (the child's parent).
  using Factory = std::function<ComponentRc(ComponentBase& host)>;

  explicit DynamicSlot(std::uint32_t placeholder_node) : placeholder_node_(placeholder_node) {}
  virtual ~DynamicSlot() = default;
  DynamicSlot(const DynamicSlot&) = delete;
  DynamicSlot& operator=(const DynamicSlot&) = delete;

  // Brings the slot in line with its model; true when an instance changed below it.
  virtual bool update(ComponentBase& host) = 0;
  // The instances' index range; registers the slot as a dependency of the binding under
  // evaluation.
  IndexRange range() const;
  void subtree_at(std::uint64_t index, ComponentWeak& inout) const;
  std::uint64_t visit(TraversalOrder order, const ItemVisitor& visitor) const;
  const std::vector<ComponentRc>& instances() const { return instances_; }
  std::uint32_t placeholder_node() const { return placeholder_node_; }

 protected:
  void check_not_borrowed() const;
  void mark_changed() { generation_.set(generation_.get_untracked() + 1); }
  ComponentRc create(ComponentBase& host, const Factory& factory);

  std::vector<ComponentRc> instances_;
  Property<std::uint64_t> generation_{0};
  mutable bool borrowed_ = false;
  std::uint32_t placeholder_node_;
};

// Holds one instance while its condition is true.
class ConditionalSlot : public DynamicSlot {
 public:
  explicit ConditionalSlot(std::uint32_t placeholder_node) : DynamicSlot(placeholder_node) {}
  Property<bool> condition{false};
  Factory factory;
  bool update(ComponentBase& host) override;
  ComponentRc instance() const { return instances_.empty() ? ComponentRc() : instances_.front(); }
};

// Holds one instance per row of its model.
class RepeatedSlot : public DynamicSlot {
 public:
  using RowUpdate = std::function<void(ComponentBase& instance, int row, const std::any& data)>;
  explicit RepeatedSlot(std::uint32_t placeholder_node) : DynamicSlot(placeholder_node) {}
  Property<ModelRc> model;
  Factory factory;
  RowUpdate update_row;
  bool update(ComponentBase& host) override;

 private:
  const ListModel* bound_model_ = nullptr;
};

// ---- the window's shared record -----------------------------------------------------

// Shared by all components of one window; holds the window once it exists.
struct WindowShared {
  std::shared_ptr<WindowAdapter> window;  // the window cell
  ComponentWeak root;
};

// ---- the component base --------------------------------------------------------------

// Members every component has; the type's own members come in the derived class, and
// window_shared, declared in the base, is released after all of them.
class ComponentBase {
 public:
  ComponentBase() = default;
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  const char* type_name() const { return type_name_; }
  const ComponentOps& ops() const { return *ops_; }
  ComponentRc self() const { return self_weak.lock(); }

  ComponentWeak self_weak;
  ComponentWeak parent;
  std::uint32_t parent_node = 0;  // the placeholder node in the parent's tree
  std::shared_ptr<WindowShared> window_shared;

  // Shared bodies; a component type hides the ones it answers itself.
  std::uint64_t subtree_index() { return kVisitContinue; }
  LayoutConstraints layout_info(Orientation) { return LayoutConstraints::defaults(); }
  ItemRect item_geometry(std::uint32_t) { return {}; }
  bool accessible_text(std::uint32_t, AccessibleKind, std::string&) { return false; }
  void accessibility_action(std::uint32_t, const AccessibilityAction&) {}
  std::uint32_t supported_actions(std::uint32_t) { return 0; }
  bool element_infos(std::uint32_t, std::string&) { return false; }
  bool embed(const ComponentWeak&, std::uint32_t) { embed_unsupported(); }
  DynamicSlot* dynamic_slot(std::uint32_t) { return nullptr; }
  std::uint32_t dynamic_slot_count() { return 0; }
  void init() {}

 protected:
  ~ComponentBase() = default;

 private:
  template <class T>
  friend struct ComponentTraits;
  template <class T, class... A>
  friend ComponentRc make_component(const std::shared_ptr<WindowShared>&, const ComponentWeak&, std::uint32_t,
                                    A&&...);
  const ComponentOps* ops_ = nullptr;
  const char* type_name_ = "";
};

// Creates the window through the installed factory (the default is an offscreen window).
using WindowFactory = std::function<std::shared_ptr<WindowAdapter>(WindowShared&)>;
WindowFactory set_window_factory(WindowFactory factory);
std::shared_ptr<WindowAdapter> create_window(WindowShared& shared);

// ---- generic bodies -----------------------------------------------------------------

namespace detail {
std::uint64_t visit_tree(ComponentBase& self, std::span<const ItemNode> nodes, std::int64_t start,
                         TraversalOrder order, const ItemVisitor& visitor,
                         const std::function<ItemRef(std::uint32_t)>& item_at,
                         const std::function<DynamicSlot*(std::uint32_t)>& slot_of);
bool update_slots(ComponentBase& self, const std::function<DynamicSlot*(std::uint32_t)>& slot_of, std::uint32_t n);
void window_adapter_body(ComponentBase& self, bool create, std::shared_ptr<WindowAdapter>& inout);
void unregister_from_window(ComponentBase& self, std::span<const ItemLocator> table);
void free_storage_body(void* storage, std::size_t size, std::size_t align);
AccessibleRole default_role(ItemKind kind);
}  // namespace detail

// The item table of type T, built on first use from an instance and published with a
// compare-and-swap; never freed.
template <class T>
std::span<const ItemLocator> item_table(T& instance) {
  static std::atomic<const std::vector<ItemLocator>*> slot{nullptr};
  const std::vector<ItemLocator>* table = slot.load(std::memory_order_acquire);
  if (!table) {
    auto* built = new std::vector<ItemLocator>();
    const char* base = reinterpret_cast<const char*>(&instance);
    for (Item* item : instance.items()) {
      built->push_back({item->kind, static_cast<std::uint64_t>(reinterpret_cast<const char*>(item) - base)});
    }
    const std::vector<ItemLocator>* expected = nullptr;
    if (slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
      table = built;
    } else {
      delete built;
      table = expected;
    }
  }
  return *table;
}

// Item lookup: bounds, dynamic nodes, then the table entry at the node's item index.
template <class T>
ItemRef item_at_body(T& self, std::uint32_t node) {
  std::span<const ItemNode> nodes = T::item_tree_nodes();
  if (node >= nodes.size()) index_out_of_bounds(nodes.size(), node);
  if (nodes[node].is_dynamic()) fatal("internal error: item lookup on a dynamic node");
  std::span<const ItemLocator> table = item_table(self);
  const ItemLocator& loc = table[nodes[node].item_index];
  return {&loc, reinterpret_cast<Item*>(reinterpret_cast<char*>(&self) + loc.position)};
}

template <class T>
struct ComponentTraits {
  static T& cast(ComponentBase& c) { return static_cast<T&>(c); }
  static DynamicSlot* slot(T& t, std::uint32_t i) {
    return i < t.dynamic_slot_count() ? t.dynamic_slot(i) : nullptr;
  }
  static const ComponentOps& ops() {
    static const ComponentOps table = {
        // visit_children
        [](ComponentBase& c, std::int64_t start, TraversalOrder order, const ItemVisitor& v) -> std::uint64_t {
          T& t = cast(c);
          return detail::visit_tree(
              c, T::item_tree_nodes(), start, order, v, [&](std::uint32_t n) { return item_at_body(t, n); },
              [&](std::uint32_t i) { return slot(t, i); });
        },
        // item_at
        [](ComponentBase& c, std::uint32_t n) { return item_at_body(cast(c), n); },
        // subtree_range
        [](ComponentBase& c, std::uint32_t i) -> IndexRange {
          DynamicSlot* s = slot(cast(c), i);
          if (!s) invalid_dyn_index(i);
          return s->range();
        },
        // subtree_at
        [](ComponentBase& c, std::uint32_t i, std::uint64_t index, ComponentWeak& inout) {
          DynamicSlot* s = slot(cast(c), i);
          if (!s) invalid_dyn_index(i);
          s->subtree_at(index, inout);
        },
        // item_tree
        [](ComponentBase&) { return T::item_tree_nodes(); },
        // parent_node
        [](ComponentBase& c, ItemWeakRef& inout) {
          if (ComponentRc p = c.parent.lock()) inout = ItemWeakRef{ComponentWeak(p), c.parent_node};
        },
        // embed
        [](ComponentBase& c, const ComponentWeak& f, std::uint32_t n) { return cast(c).embed(f, n); },
        // subtree_index
        [](ComponentBase& c) { return cast(c).subtree_index(); },
        // layout_info
        [](ComponentBase& c, Orientation o) { return cast(c).layout_info(o); },
        // update_dynamic_children
        [](ComponentBase& c) {
          T& t = cast(c);
          return detail::update_slots(c, [&](std::uint32_t i) { return slot(t, i); }, t.dynamic_slot_count());
        },
        // item_geometry
        [](ComponentBase& c, std::uint32_t n) { return cast(c).item_geometry(n); },
        // accessible_role
        [](ComponentBase& c, std::uint32_t n) -> AccessibleRole {
          std::span<const ItemNode> nodes = T::item_tree_nodes();
          if (n >= nodes.size() || !nodes[n].accessible || nodes[n].is_dynamic()) return AccessibleRole::None;
          if constexpr (requires(T& t) { t.accessible_role(n); }) {
            return cast(c).accessible_role(n);
          } else {
            return detail::default_role(item_at_body(cast(c), n).kind());
          }
        },
        // accessible_text
        [](ComponentBase& c, std::uint32_t n, AccessibleKind k, std::string& s) {
          return cast(c).accessible_text(n, k, s);
        },
        // accessibility_action
        [](ComponentBase& c, std::uint32_t n, const AccessibilityAction& a) { cast(c).accessibility_action(n, a); },
        // supported_actions
        [](ComponentBase& c, std::uint32_t n) { return cast(c).supported_actions(n); },
        // element_infos
        [](ComponentBase& c, std::uint32_t n, std::string& s) { return cast(c).element_infos(n, s); },
        // window_adapter
        [](ComponentBase& c, bool create, std::shared_ptr<WindowAdapter>& inout) {
          detail::window_adapter_body(c, create, inout);
        },
        // destroy: the drop step while the instance is whole, then its members
        [](void* storage) -> StorageLayout {
          T* t = static_cast<T*>(storage);
          if (!t->window_shared) missing_value();
          if (t->window_shared->window) detail::unregister_from_window(*t, item_table(*t));
          t->~T();
          return {sizeof(T), alignof(T)};
        },
        // free_storage
        &detail::free_storage_body,
    };
    return table;
  }
};

// Creates an instance of T in a new handle: sets its record, parent link and placeholder
// node, its own weak handle, then runs T::init().
template <class T, class... A>
ComponentRc make_component(const std::shared_ptr<WindowShared>& shared, const ComponentWeak& parent,
                           std::uint32_t parent_node, A&&... args) {
  static_assert(std::is_base_of_v<ComponentBase, T>);
  void* storage = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
  T* t = new (storage) T(std::forward<A>(args)...);
  auto* box = new ComponentBox();
  box->ops = &ComponentTraits<T>::ops();
  box->instance = t;
  box->storage = storage;
  t->ops_ = box->ops;
  t->type_name_ = T::kTypeName;
  t->window_shared = shared ? shared : std::make_shared<WindowShared>();
  t->parent = parent;
  t->parent_node = parent_node;
  ComponentRc rc = ComponentRc::adopt(box);
  t->self_weak = ComponentWeak(rc);
  if (!shared) t->window_shared->root = ComponentWeak(rc);
  t->init();
  return rc;
}

// A root component: a new window record whose root it is.
template <class T, class... A>
ComponentRc make_root_component(A&&... args) {
  return make_component<T>(nullptr, ComponentWeak(), 0, std::forward<A>(args)...);
}

// A child for a slot of `host`: the host's record, the host as parent.
template <class T, class... A>
ComponentRc make_child_component(ComponentBase& host, const DynamicSlot& slot, A&&... args) {
  return make_component<T>(host.window_shared, host.self_weak, slot.placeholder_node(), std::forward<A>(args)...);
}

// Walks every item below `root` (its dynamic children updated first by the caller):
// enter and leave get each item with its rectangle in window coordinates.
struct WalkItem {
  const ComponentRc* component;
  std::uint32_t node;
  ItemRef item;
  ItemRect rect;  // window coordinates
  int depth;
};
void walk_items(const ComponentRc& root, const std::function<bool(const WalkItem&)>& enter,
                const std::function<void(const WalkItem&)>& leave = {});

// The items under a window point, topmost first (clip items and scroll viewports cut off
// what lies outside them); for delivering pointer events.
struct HitItem {
  ComponentRc component;
  std::uint32_t node = 0;
  ItemRef item;
  ItemRect rect;  // window coordinates
};
std::vector<HitItem> items_at(const ComponentRc& root, float x, float y);

}  // namespace arwk::ui
