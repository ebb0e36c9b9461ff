/*
 * Checks the reactive value layer without a window: bound, linked and animated properties,
 * callbacks, change trackers and colours. Most tests write one property and read another, and
 * several count evaluations, so they pin down when a binding runs as well as what it returns. The
 * animation tests use a hand-driven clock: time stands still until a test moves it and then
 * updates the animations.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/runtime/items.h"
#include "ui/runtime/property.h"

namespace arwk::ui {
namespace {

TEST(Property, BindingIsLazyAndReevaluatedOnlyAfterADependencyChanged) {
  Property<int> a{2}, b{3}, unrelated{7};
  Property<int> sum;
  int evaluations = 0;
  sum.set_binding([&] {
    ++evaluations;
    return a.get() + b.get();
  });
  EXPECT_EQ(evaluations, 0);  // nothing computed until read
  EXPECT_EQ(sum.get(), 5);
  EXPECT_EQ(sum.get(), 5);
  EXPECT_EQ(evaluations, 1);
  // The binding never read this property, so its change must leave the count at 1.
  unrelated.set(8);
  EXPECT_EQ(sum.get(), 5);
  EXPECT_EQ(evaluations, 1);
  a.set(10);
  EXPECT_EQ(evaluations, 1);  // marked dirty, not evaluated yet
  EXPECT_EQ(sum.get(), 13);
  EXPECT_EQ(evaluations, 2);
  a.set(10);  // same value: no invalidation
  EXPECT_EQ(sum.get(), 13);
  EXPECT_EQ(evaluations, 2);
}

TEST(Property, ChainsAndConditionalDependencies) {
  Property<bool> use_a{true};
  Property<std::string> a{std::string("A")}, b{std::string("B")};
  Property<std::string> pick, shout;
  // One evaluation reads use_a and just one of a and b, so the dependencies differ from run to
  // run.
  pick.set_binding([&] { return use_a.get() ? a.get() : b.get(); });
  shout.set_binding([&] { return pick.get() + "!"; });
  EXPECT_EQ(shout.get(), "A!");
  b.set("bb");  // not read by the last evaluation
  EXPECT_EQ(b.dependent_count(), 0u);
  EXPECT_EQ(shout.get(), "A!");
  use_a.set(false);
  EXPECT_EQ(shout.get(), "bb!");
  EXPECT_EQ(a.dependent_count(), 0u);  // the old dependency was dropped
  a.set("x");
  EXPECT_EQ(shout.get(), "bb!");
}

TEST(Property, DirectSetReplacesABinding) {
  Property<int> a{1}, p;
  p.set_binding([&] { return a.get() * 2; });
  EXPECT_EQ(p.get(), 2);
  // The write drops the binding, so a's change to 5 leaves 42 in place instead of giving 10.
  p.set(42);
  a.set(5);
  EXPECT_EQ(p.get(), 42);
  EXPECT_FALSE(p.has_binding());
}

TEST(Property, ReadingAPropertyInsideItsOwnBindingIsFatal) {
  // While this is in scope a fatal error arrives as a FatalError exception; the death test below
  // goes without it.
  ThrowOnFatal guard;
  Property<int> p;
  p.set_binding([&] { return p.get() + 1; });
  try {
    p.get();
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Recursion detected");
  }
  // A cycle through two properties is the same error.
  Property<int> x, y;
  // Reading x evaluates y, which reads x again before its first evaluation has finished.
  x.set_binding([&] { return y.get(); });
  y.set_binding([&] { return x.get(); });
  EXPECT_THROW(x.get(), FatalError);
}

TEST(PropertyDeathTest, RecursionStopsTheProgram) {
  // The block runs in a child process, whose error output must match the text.
  EXPECT_DEATH(
      {
        Property<int> p;
        p.set_binding([&] { return p.get(); });
        p.get();
      },
      "Recursion detected");
}

TEST(Property, TwoWayLinkTakesTheSourceValueAndForwardsBothWays) {
  Property<int> root{7};
  Property<int> control{3};
  Property<int> shown;
  shown.set_binding([&] { return control.get() * 10; });
  EXPECT_EQ(shown.get(), 30);
  link_two_way(control, root);
  EXPECT_EQ(control.get(), 7);  // the linked property shows the source's value
  EXPECT_EQ(shown.get(), 70);
  control.set(4);  // the user's change writes the source
  EXPECT_EQ(root.get(), 4);
  root.set(9);  // a value written to the source shows in the control
  EXPECT_EQ(control.get(), 9);
  EXPECT_EQ(shown.get(), 90);
  Property<int> other{100};
  // The binding lands on root as well, so both read 100 + 1.
  control.set_binding([&] { return other.get() + 1; });  // goes to the source too
  EXPECT_EQ(root.get(), 101);
  EXPECT_EQ(control.get(), 101);
}

TEST(Property, TwoWayLinkSurvivesTheSourceGoingAway) {
  Property<int> control;
  {
    Property<int> root{5};
    link_two_way(control, root);
    EXPECT_EQ(control.get(), 5);
  }
  EXPECT_EQ(control.get(), 5);  // keeps the last value
  control.set(6);
  EXPECT_EQ(control.get(), 6);
}

TEST(Property, DestroyedDependencyMarksTheBindingDirty) {
  Property<int> holder;
  int evaluations = 0;
  {
    Property<int> temp{4};
    holder.set_binding([&] {
      ++evaluations;
      return temp.get();
    });
    EXPECT_EQ(holder.get(), 4);
  }
  // temp died while holder still depended on it; the count of 1 shows that this alone does not run
  // the binding, whose lambda refers to temp.
  EXPECT_EQ(evaluations, 1);
}

TEST(Callback, HandlerOrEmptyResult) {
  Callback<int(int, int)> add;
  // Without a handler the call yields the empty value of its result type, 0 for int.
  EXPECT_EQ(add.call(2, 3), 0);
  add.set_handler([](int a, int b) { return a + b; });
  EXPECT_EQ(add.call(2, 3), 5);
  Callback<void(std::string)> log;
  log.call("no handler: nothing happens");
}

class FakeClock : public ::testing::Test {
 protected:
  void SetUp() override { set_ui_clock_for_test([this] { return now; }); }
  // The installed lambda holds this fixture's address, so it has to go before the fixture does.
  void TearDown() override { set_ui_clock_for_test({}); }
  void advance(double ms) {
    now += ms;
    update_animations();
  }
  double now = 1000;
};

TEST_F(FakeClock, AnimatedColourChangesLinearlyOverItsDuration) {
  Property<bool> hovered{false};
  Property<Colour> colour;
  colour.set_animated_binding(
      [&] { return hovered.get() ? Colour::hex("#FFFFFF") : Colour::hex("#000000"); }, Animation{100});
  EXPECT_EQ(colour.get(), Colour::hex("#000000"));  // the first value does not animate
  EXPECT_FALSE(has_active_animations());
  hovered.set(true);
  // This read re-evaluates the binding and starts the animation, so the start colour still shows.
  EXPECT_EQ(colour.get(), Colour::hex("#000000"));
  EXPECT_TRUE(has_active_animations());
  advance(50);
  // Half of 255 is 127.5, rounded to 128 or 0x80; three quarters is 191.25, which gives 191.
  EXPECT_EQ(colour.get(), Colour::hex("#808080"));
  advance(25);
  EXPECT_EQ(colour.get().r, 191);
  advance(25);
  EXPECT_EQ(colour.get(), Colour::hex("#FFFFFF"));
  EXPECT_FALSE(has_active_animations());
  // Reversing midway starts from the colour shown.
  hovered.set(false);
  // The read starts the way back now; without it the 50 ms would pass before the binding is
  // evaluated.
  colour.get();
  advance(50);
  EXPECT_EQ(colour.get(), Colour::hex("#808080"));
}

TEST_F(FakeClock, AnimatedValueFromTheCurrentValue) {
  Property<float> x{10.f};
  x.set_animated_value(20.f, Animation{200});
  EXPECT_FLOAT_EQ(x.get(), 10.f);
  advance(100);
  EXPECT_FLOAT_EQ(x.get(), 15.f);
  // 250 ms in total is past the 200 ms duration: the value stops at 20 and does not overshoot.
  advance(150);
  EXPECT_FLOAT_EQ(x.get(), 20.f);
}

TEST(ChangeTracker, RunsTheHandlerOnlyOnAChange) {
  Property<int> page{0};
  std::vector<int> seen;
  ChangeTracker<int> tracker;
  tracker.init([&] { return page.get(); }, [&](const int& v) { seen.push_back(v); });
  tracker.check();
  page.set(2);
  EXPECT_TRUE(tracker.dirty());
  tracker.check();
  page.set(2);
  tracker.check();
  // The tracker compares values at each check, so going to 3 and back to 2 in between goes
  // unnoticed.
  page.set(3);
  page.set(2);
  tracker.check();
  EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST(Colour, HexAndPackedOrder) {
  const Colour c = Colour::hex("#3EC6FF");
  EXPECT_EQ(c, Colour::rgb(0x3E, 0xC6, 0xFF));
  EXPECT_EQ(c.to_hex(), "#3EC6FF");
  EXPECT_EQ(Colour::hex("#05080DD8").a, 0xD8);
  // Alpha is written out here but left off for the opaque colour above.
  EXPECT_EQ(Colour::hex("#05080DD8").to_hex(), "#05080DD8");
  EXPECT_EQ(Colour::hex("#00000000").a, 0);
  // Alpha is the top byte and red the lowest: FF, FF, C6, 3E.
  EXPECT_EQ(c.packed(), 0xFFFFC63Eu);
  EXPECT_EQ(Colour::hex("nonsense"), Colour{});
}

}  // namespace
}  // namespace arwk::ui
