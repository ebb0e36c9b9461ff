/*
 * Builds two small component types, a leaf with two items and a host with a conditional and a
 * repeated slot, and drives them through their ComponentOps. Setting a property on the host
 * changes no children by itself: update_dynamic_children acts on the slot's condition or model,
 * and the ranges, tree walks and hit tests show the new children after that. Destructors write to
 * one shared event log, which a test that compares it clears first. Fatal errors are caught as
 * exceptions so that their messages can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/runtime/component.h"
#include "ui/runtime/offscreen.h"

namespace arwk::ui {
namespace {

std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// 0:frame(1:text); a row of the host's repeated slot, or its conditional child.
struct Leaf : ComponentBase {
  static constexpr const char* kTypeName = "Leaf";
  FramedRectangleItem frame;
  TextItem label;
  Property<int> row{-1};

  // The body runs before the members are destroyed, so the label can still be read; the untracked
  // read registers no dependency.
  ~Leaf() { events().push_back("~Leaf " + label.text.get_untracked()); }
  static std::span<const ItemNode> item_tree_nodes() {
    // The returned span points into this vector, so it has to be static to outlive the call.
    static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
    return nodes;
  }
  // The order must match the item numbers of the node array: frame is item 0, label is item 1.
  std::vector<Item*> items() { return {&frame, &label}; }
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {10, 5, 50, 20};
    if (n == 1) return {2, 2, 46, 16};
    return {};
  }
  // Reports the row that update_row stored. A conditional child never gets one, keeps -1 and so
  // answers kVisitContinue.
  std::uint64_t subtree_index() {
    const int r = row.get();
    return r < 0 ? kVisitContinue : static_cast<std::uint64_t>(r);
  }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
    if (n != 1 || kind != AccessibleKind::Label) return false;
    out = label.text.get();
    return true;
  }
};

// 0:window(1:rect, 2:[0 Leaf], 3:text(5:pointer), 4:[1 Leaf, repeated])
struct Host : ComponentBase {
  static constexpr const char* kTypeName = "Host";
  WindowItem window;
  RectangleItem bar;
  TextItem title;
  PointerArea touch;
  Property<bool> show{false};
  Property<int> rows_wanted{0};
  bool factory_reads_slot = false;
  // The number is the slot's node in the host's tree, 2 here and 4 below; a child's parent_node
  // reports it back, so it must agree with item_tree_nodes.
  ConditionalSlot conditional{2};
  RepeatedSlot rows{4};

  ~Host() { events().push_back("~Host"); }
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(
        node({node(), dynamic_node(0), accessible_node({node()}), dynamic_node(1)}));
    return nodes;
  }
  // Dynamic nodes take no item number, so node 3 is item 2 (title) and node 5 is item 3 (touch).
  std::vector<Item*> items() { return {&window, &bar, &title, &touch}; }
  void init() {
    // The bindings live in the host's own slots. A strong handle in them would keep the host alive
    // through itself, so they hold a weak one and lock it for each evaluation.
    ComponentWeak self = self_weak;
    conditional.condition.set_binding([self] {
      ComponentRc h = self.lock();
      return h && static_cast<Host&>(*h).show.get();
    });
    // Capturing this is enough here, as the factory is stored in a slot that is a member of the
    // same host.
    conditional.factory = [this](ComponentBase& host) {
      // Reads the slot while that very slot is being updated, to provoke the fatal error the last
      // but one test expects.
      if (factory_reads_slot) host.ops().subtree_range(host, 0);
      ComponentRc c = make_child_component<Leaf>(host, conditional);
      static_cast<Leaf&>(*c).label.text.set("conditional");
      return c;
    };
    // Reading rows_wanted inside the binding makes the model depend on it, so a new count leads to
    // a new CountModel at the next update.
    rows.model.set_binding([self]() -> ModelRc {
      ComponentRc h = self.lock();
      if (!h) return nullptr;
      return std::make_shared<CountModel>(static_cast<Host&>(*h).rows_wanted.get());
    });
    rows.factory = [this](ComponentBase& host) { return make_child_component<Leaf>(host, rows); };
    // Gives a row its number and text; the factory above sets neither. The data must hold exactly
    // an int, or any_cast throws.
    rows.update_row = [](ComponentBase& c, int row, const std::any& data) {
      auto& leaf = static_cast<Leaf&>(c);
      leaf.row.set(row);
      leaf.label.text.set("row " + std::to_string(std::any_cast<int>(data)));
    };
  }
  // Every index but 0 yields the repeated slot, so this does not reject a bad index itself;
  // dynamic_slot_count states the valid range.
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? static_cast<DynamicSlot*>(&conditional) : &rows; }
  std::uint32_t dynamic_slot_count() { return 2; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  // Rectangles are relative to the parent item: node 5 at 0,0 inside node 3 lies at 100,50 in the
  // window. The dynamic nodes 2 and 4 have no geometry of their own.
  ItemRect item_geometry(std::uint32_t n) {
    switch (n) {
      case 0: return {0, 0, 400, 300};
      case 1: return {0, 0, 400, 40};
      case 3: return {100, 50, 200, 30};
      case 5: return {0, 0, 200, 30};
      default: return {};
    }
  }
};

// The cast is unchecked: the handle must be non-null and hold a Host.
Host& host_of(const ComponentRc& rc) { return static_cast<Host&>(*rc); }

// Runs f with fatal errors thrown as FatalError while the guard lives, and returns the message as
// a copy, since what() points into the exception. Other exceptions pass through to the test
// framework.
std::string fatal_message(const std::function<void()>& f) {
  ThrowOnFatal guard;
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "";
}

TEST(NodeArray, NumbersTheMainWindowTreeAsTheRuleSays) {
  // 0:window(1:rect(5:rect, 6:pointer, 7:empty(15:image), 8:text, 9:text, 10:empty,
  //   11:[0], 12:rect(16:text, 17:pointer), 13:rect(18, 19), 14:rect(20, 21)),
  //   2:empty(22:[1], 23:[2]), 3:frame, 4:[3])
  auto button = [] { return node({accessible_node(), node()}); };
  const std::vector<ItemNode> nodes = build_node_array(node({
      node({node(), node(), node({accessible_node()}), accessible_node(), accessible_node(), node(), dynamic_node(0),
            button(), button(), button()}),
      node({dynamic_node(1), dynamic_node(2)}),
      node(),
      dynamic_node(3),
  }));
  // Siblings are numbered as one block, and a child's whole subtree comes before the children of
  // the next sibling: everything below node 1 takes 5 to 21, so the children of node 2 start at
  // 22.
  ASSERT_EQ(nodes.size(), 24u);
  EXPECT_EQ(nodes[0].first_child, 1u);
  EXPECT_EQ(nodes[0].children_count, 4u);
  EXPECT_EQ(nodes[1].first_child, 5u);
  EXPECT_EQ(nodes[1].children_count, 10u);
  EXPECT_EQ(nodes[7].first_child, 15u);
  EXPECT_EQ(nodes[15].parent, 7u);
  EXPECT_EQ(nodes[12].first_child, 16u);
  EXPECT_EQ(nodes[14].first_child, 20u);
  EXPECT_EQ(nodes[2].first_child, 22u);
  // Item numbers skip dynamic nodes: node 4 is the only one before node 5, giving 4; nodes 4 and
  // 11 come before node 21, giving 19.
  EXPECT_EQ(nodes[5].item_index, 4u);
  EXPECT_EQ(nodes[21].item_index, 19u);
  EXPECT_TRUE(nodes[4].is_dynamic());
  EXPECT_EQ(nodes[4].dynamic_index, 3u);
  EXPECT_EQ(nodes[11].dynamic_index, 0u);
  EXPECT_EQ(nodes[23].parent, 2u);
  EXPECT_TRUE(nodes[15].accessible);
  EXPECT_EQ(nodes[6].children_count, 0u);
  EXPECT_EQ(nodes[6].first_child, 15u);  // the next free index when the walk reached it
  int items = 0;
  for (const ItemNode& n : nodes) items += !n.is_dynamic();
  EXPECT_EQ(items, 20);
}

TEST(Component, ItemLookupAndItsFailures) {
  ComponentRc h = make_root_component<Host>();
  const ComponentOps& ops = h.ops();
  ItemRef r0 = ops.item_at(*h, 0);
  EXPECT_EQ(r0.kind(), ItemKind::Window);
  EXPECT_EQ(r0.item, &host_of(h).window);
  ItemRef r5 = ops.item_at(*h, 5);
  EXPECT_EQ(r5.kind(), ItemKind::PointerArea);
  EXPECT_EQ(r5.item, &host_of(h).touch);
  EXPECT_EQ(ops.item_tree(*h).size(), 6u);
  // Node 2 exists but is a slot without an item; 6 is one past the last node; slot index 2 is one
  // past the host's two slots.
  EXPECT_EQ(fatal_message([&] { ops.item_at(*h, 2); }), "internal error: item lookup on a dynamic node");
  EXPECT_EQ(fatal_message([&] { ops.item_at(*h, 6); }), "index out of bounds: the len is 6 but the index is 6");
  EXPECT_EQ(fatal_message([&] { ops.subtree_range(*h, 2); }), "internal error: invalid dyn_index 2");

  ComponentRc leaf = make_root_component<Leaf>();
  EXPECT_EQ(leaf.ops().item_at(*leaf, 1).kind(), ItemKind::Text);
  // Leaf defines neither slots nor embed, yet its ops still answer: any slot index is invalid and
  // embed is fatal. The rfind from position 0 tests only the start of that message.
  EXPECT_EQ(fatal_message([&] { leaf.ops().subtree_range(*leaf, 0); }), "internal error: invalid dyn_index 0");
  EXPECT_EQ(fatal_message([&] { leaf.ops().embed(*leaf, ComponentWeak(), 0); }).rfind("not yet implemented", 0), 0u);
  EXPECT_FALSE(ops.embed(*h, ComponentWeak(), 0));
  // Roles: from the accessible flags; none elsewhere and past the end.
  EXPECT_EQ(leaf.ops().accessible_role(*leaf, 1), AccessibleRole::Text);
  EXPECT_EQ(leaf.ops().accessible_role(*leaf, 0), AccessibleRole::None);
  EXPECT_EQ(leaf.ops().accessible_role(*leaf, 9), AccessibleRole::None);
  std::string text = "unchanged";
  EXPECT_FALSE(leaf.ops().element_infos(*leaf, 0, text));
  EXPECT_EQ(text, "unchanged");
  // Host defines no subtree_index, so the ops supply the default.
  EXPECT_EQ(ops.subtree_index(*h), kVisitContinue);
}

TEST(Component, ConditionalChildFollowsItsCondition) {
  events().clear();
  ComponentRc h = make_root_component<Host>();
  const ComponentOps& ops = h.ops();
  EXPECT_FALSE(ops.update_dynamic_children(*h));
  EXPECT_EQ(ops.subtree_range(*h, 0), (IndexRange{0, 0}));
  ComponentWeak out;
  ops.subtree_at(*h, 0, 0, out);
  EXPECT_TRUE(out.empty());  // an empty slot leaves the handle

  host_of(h).show.set(true);
  EXPECT_EQ(ops.subtree_range(*h, 0), (IndexRange{0, 0}));  // only an update creates it
  // The result says whether the children changed, so a second update with the same condition
  // returns false.
  EXPECT_TRUE(ops.update_dynamic_children(*h));
  EXPECT_FALSE(ops.update_dynamic_children(*h));
  EXPECT_EQ(ops.subtree_range(*h, 0), (IndexRange{0, 1}));
  ops.subtree_at(*h, 0, 0, out);
  ComponentRc child = out.lock();
  ASSERT_TRUE(child);
  EXPECT_STREQ(child->type_name(), "Leaf");
  ComponentWeak untouched;
  // The range is 0 to 1 with the end excluded, so index 1 names no child and the handle stays as
  // it was.
  ops.subtree_at(*h, 0, 1, untouched);
  EXPECT_TRUE(untouched.empty());
  ItemWeakRef parent;
  child.ops().parent_node(*child, parent);
  EXPECT_EQ(parent.component.lock(), h);
  EXPECT_EQ(parent.node, 2u);
  // This strong handle would keep the child alive past the switch-off, and the destructor entry
  // expected below would be missing.
  child.reset();

  host_of(h).show.set(false);
  EXPECT_TRUE(ops.update_dynamic_children(*h));
  EXPECT_EQ(events(), (std::vector<std::string>{"~Leaf conditional"}));
  EXPECT_TRUE(out.lock() == ComponentRc());
  EXPECT_EQ(ops.subtree_range(*h, 0), (IndexRange{0, 0}));
}

TEST(Component, BindingThatReadsAConditionalSlotIsEvaluatedAgainWhenTheChildComes) {
  ComponentRc h = make_root_component<Host>();
  Property<float> layout;
  int evaluations = 0;
  // Reading the range makes the binding depend on the slot. It runs once for the empty slot (10 +
  // 30 * 0) and once after the child is created (10 + 30 * 1 = 40); the update that changes
  // nothing causes no third run.
  layout.set_binding([&] {
    ++evaluations;
    IndexRange r = h.ops().subtree_range(*h, 0);
    return 10.f + 30.f * static_cast<float>(r.end - r.start);
  });
  EXPECT_FLOAT_EQ(layout.get(), 10.f);
  host_of(h).show.set(true);
  EXPECT_FLOAT_EQ(layout.get(), 10.f);  // the condition alone does not change the slot
  h.ops().update_dynamic_children(*h);
  EXPECT_FLOAT_EQ(layout.get(), 40.f);
  h.ops().update_dynamic_children(*h);
  EXPECT_FLOAT_EQ(layout.get(), 40.f);
  EXPECT_EQ(evaluations, 2);
}

TEST(Component, RepeatedRowsFollowTheirModel) {
  events().clear();
  ComponentRc h = make_root_component<Host>();
  const ComponentOps& ops = h.ops();
  host_of(h).rows_wanted.set(3);
  EXPECT_TRUE(ops.update_dynamic_children(*h));
  EXPECT_EQ(ops.subtree_range(*h, 1), (IndexRange{0, 3}));
  for (std::uint64_t i = 0; i < 3; ++i) {
    ComponentWeak w;
    ops.subtree_at(*h, 1, i, w);
    // The strong handle ends with each pass of the loop, so that shrinking the model can really
    // destroy the last row.
    ComponentRc row = w.lock();
    ASSERT_TRUE(row);
    EXPECT_EQ(row.ops().subtree_index(*row), i);
    std::string label;
    EXPECT_TRUE(row.ops().accessible_text(*row, 1, AccessibleKind::Label, label));
    EXPECT_EQ(label, "row " + std::to_string(i));
  }
  EXPECT_FALSE(ops.update_dynamic_children(*h));
  host_of(h).rows_wanted.set(2);
  EXPECT_TRUE(ops.update_dynamic_children(*h));
  // Going from 3 to 2 rows removes only the last one; rows 0 and 1 stay alive and log nothing.
  EXPECT_EQ(events(), (std::vector<std::string>{"~Leaf row 2"}));
  EXPECT_EQ(ops.subtree_range(*h, 1), (IndexRange{0, 2}));
}

TEST(Component, TreeWalkVisitsSlotsStopsAndAnswersAllOnes) {
  ComponentRc h = make_root_component<Host>();
  host_of(h).show.set(true);
  host_of(h).rows_wanted.set(2);
  h.ops().update_dynamic_children(*h);
  std::vector<std::string> seen;
  ItemVisitor v = [&](const ComponentRc& c, std::uint32_t n, ItemRef) {
    seen.push_back(std::string(c->type_name()) + ":" + std::to_string(n));
    return kVisitContinue;
  };
  // Parent -1 stands for the level above the root, so the visitor sees node 0 alone; parent 0
  // below visits the root's direct children, with each slot replaced by the roots of its children.
  EXPECT_EQ(h.ops().visit_children(*h, -1, TraversalOrder::FrontToBack, v), kVisitContinue);
  EXPECT_EQ(seen, (std::vector<std::string>{"Host:0"}));
  seen.clear();
  h.ops().visit_children(*h, 0, TraversalOrder::FrontToBack, v);
  EXPECT_EQ(seen, (std::vector<std::string>{"Host:1", "Leaf:0", "Host:3", "Leaf:0", "Leaf:0"}));
  seen.clear();
  h.ops().visit_children(*h, 0, TraversalOrder::BackToFront, v);
  EXPECT_EQ(seen, (std::vector<std::string>{"Leaf:0", "Leaf:0", "Host:3", "Leaf:0", "Host:1"}));
  ItemVisitor stop = [](const ComponentRc&, std::uint32_t n, ItemRef) -> std::uint64_t {
    return n == 3 ? 77 : kVisitContinue;
  };
  // A visitor result other than kVisitContinue ends the walk and is handed back unchanged: the
  // visit to Host:3 returns 77.
  EXPECT_EQ(h.ops().visit_children(*h, 0, TraversalOrder::FrontToBack, stop), 77u);
  EXPECT_EQ(fatal_message([&] { h.ops().visit_children(*h, 2, TraversalOrder::FrontToBack, v); }),
            "should not be called with dynamic items");

  // The generic walk gives window coordinates.
  std::vector<ItemRect> rects;
  walk_items(h, [&](const WalkItem& w) {
    if (std::string(w.component->get()->type_name()) == "Leaf" && w.node == 1) rects.push_back(w.rect);
    return true;
  });
  ASSERT_EQ(rects.size(), 3u);
  // The leaf's frame is at 10,5 and its label at 2,2 within it, which adds up to 12,7. One
  // conditional child and two rows make the three rectangles.
  EXPECT_EQ(rects[0], (ItemRect{12, 7, 46, 16}));
}

TEST(Component, ItemsAtAPointTopmostFirst) {
  ComponentRc h = make_root_component<Host>();
  auto names = [&](float x, float y) {
    std::vector<std::string> out;
    for (const HitItem& hit : items_at(h, x, y)) out.push_back(std::string(hit.component->type_name()) + ":" + std::to_string(hit.node));
    return out;
  };
  // The point lies in the title (x 100 to 300, y 50 to 80) and in the pointer area that fills it;
  // the child is listed before its parent.
  EXPECT_EQ(names(150, 60), (std::vector<std::string>{"Host:5", "Host:3", "Host:0"}));
  EXPECT_EQ(names(350, 20), (std::vector<std::string>{"Host:1", "Host:0"}));
  host_of(h).show.set(true);
  h.ops().update_dynamic_children(*h);
  // The conditional leaf follows the bar in the tree and so lies above it; its label covers x 12
  // to 58 and y 7 to 23.
  EXPECT_EQ(names(20, 12), (std::vector<std::string>{"Leaf:1", "Leaf:0", "Host:1", "Host:0"}));
  EXPECT_TRUE(names(500, 20).empty());
}

TEST(Component, WindowIsCreatedOnDemandOnce) {
  int made = 0;
  WindowFactory previous = set_window_factory([&](WindowShared&) {
    ++made;
    return std::make_shared<OffscreenWindow>(400.f, 300.f);
  });
  ComponentRc h = make_root_component<Host>();
  std::shared_ptr<WindowAdapter> w;
  // With false the call only looks for an existing window; with true it creates one if there is
  // none.
  h.ops().window_adapter(*h, false, w);
  EXPECT_FALSE(w);
  h.ops().window_adapter(*h, true, w);
  ASSERT_TRUE(w);
  std::shared_ptr<WindowAdapter> again;
  h.ops().window_adapter(*h, true, again);
  EXPECT_EQ(w, again);
  EXPECT_EQ(made, 1);
  // The factory is shared by all tests and the one set here refers to the local counter, so the
  // previous one must be put back before the test ends.
  set_window_factory(std::move(previous));
}

TEST(Component, DestructionUnregistersParentFirstAndReleasesTheRecordLast) {
  events().clear();
  std::weak_ptr<WindowShared> record;
  std::vector<std::string> unregistered;
  {
    ComponentRc h = make_root_component<Host>();
    // A weak reference watches the record's lifetime without extending it.
    record = h->window_shared;
    auto window = std::make_shared<OffscreenWindow>(400.f, 300.f);
    window->set_root(h);
    window->on_unregister = [&](const ComponentBase& c, std::size_t items) {
      EXPECT_FALSE(record.expired());  // every drop still finds the window
      unregistered.push_back(std::string(c.type_name()) + " " + std::to_string(items));
    };
    h->window_shared->window = window;
    host_of(h).show.set(true);
    host_of(h).rows_wanted.set(2);
    h.ops().update_dynamic_children(*h);

    // Switching a condition off while shown: only the child's items leave.
    host_of(h).show.set(false);
    h.ops().update_dynamic_children(*h);
    EXPECT_EQ(unregistered, (std::vector<std::string>{"Leaf 2"}));
    unregistered.clear();
    events().clear();
    // A row held elsewhere outlives its parent and still finds the window.
    ComponentWeak w;
    h.ops().subtree_at(*h, 1, 0, w);
    ComponentRc kept = w.lock();
    h.reset();
    // The host reports its four items first, then row 1 its two. Row 0 is missing because kept
    // still holds it.
    EXPECT_EQ(unregistered, (std::vector<std::string>{"Host 4", "Leaf 2"}));
    // The host's own destructor body runs before its members (the slots) go.
    EXPECT_EQ(events(), (std::vector<std::string>{"~Host", "~Leaf row 1"}));
    EXPECT_FALSE(record.expired());
    ItemWeakRef parent;
    kept.ops().parent_node(*kept, parent);
    EXPECT_TRUE(parent.empty());  // the parent is gone: the reference stays empty
    kept.reset();
    EXPECT_EQ(unregistered, (std::vector<std::string>{"Host 4", "Leaf 2", "Leaf 2"}));
    EXPECT_TRUE(record.expired());  // released with the last component
    EXPECT_TRUE(w.lock() == ComponentRc());
  }
}

TEST(Component, DestructionWithoutAWindowUnregistersNothing) {
  events().clear();
  ComponentRc h = make_root_component<Host>();
  host_of(h).show.set(true);
  h.ops().update_dynamic_children(*h);
  std::shared_ptr<WindowAdapter> w;
  h.ops().window_adapter(*h, false, w);
  EXPECT_FALSE(w);
  ComponentWeak weak(h);
  h.reset();
  // The order of destruction is the same without a window; the conditional leaf goes with the
  // host's slot.
  EXPECT_EQ(events(), (std::vector<std::string>{"~Host", "~Leaf conditional"}));
  EXPECT_TRUE(weak.lock() == ComponentRc());
}

TEST(Component, ReadingASlotWhileItIsUpdatedIsFatal) {
  ComponentRc h = make_root_component<Host>();
  host_of(h).factory_reads_slot = true;
  host_of(h).show.set(true);
  EXPECT_EQ(fatal_message([&] { h.ops().update_dynamic_children(*h); }), "internal error: slot already in use");
  host_of(h).factory_reads_slot = false;
  // The exception left the factory in the middle of an update. This checks that the slot was
  // released on the way out and that the child is still created afterwards.
  EXPECT_TRUE(h.ops().update_dynamic_children(*h));  // the slot is free again
}

TEST(Component, FreeStorageRejectsAnInvalidLayout) {
  ComponentRc leaf = make_root_component<Leaf>();
  // An alignment must be a power of two, which 3 is not.
  EXPECT_EQ(fatal_message([&] { leaf.ops().free_storage(nullptr, 8, 3); }), "internal error: operation failed");
}

}  // namespace
}  // namespace arwk::ui
