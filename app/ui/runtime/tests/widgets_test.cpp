/*
 * Drives whole widgets in an offscreen window much as a user would: pointer, wheel and key events
 * go in through the window, and the tests read back properties, callback results, the clipboard
 * and the tree dump. Open makes a root component and joins it to its window, and the fixtures then
 * fix sizes and ranges so that the coordinates in the tests can be worked out by hand. Small host
 * components supply what a widget needs around it, such as Tab neighbours, scroll content or an
 * anchor for a popup. The last tests cover work posted to the event loop from other threads and
 * the request for a new frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/runtime/event_loop.h"
#include "ui/runtime/line_edit.h"
#include "ui/runtime/offscreen.h"
#include "ui/runtime/scroll_view.h"
#include "ui/runtime/slider.h"
#include "ui/runtime/text_edit.h"

namespace arwk::ui {
namespace {

// A fake UI clock for the duration of a test.
struct FakeClock {
  double ms = 1000;
  FakeClock() {
    // The lambda reads this object's ms, so the object must stay where it is until the destructor
    // takes the clock out again.
    set_ui_clock_for_test([this] { return ms; });
  }
  ~FakeClock() { set_ui_clock_for_test({}); }
};

// Owns a window and a root component of type T, joined and updated once, so that the children in
// its slots exist before the test body runs.
template <class T>
struct Open {
  std::shared_ptr<OffscreenWindow> window;
  ComponentRc rc;
  Open(float w, float h) : window(std::make_shared<OffscreenWindow>(w, h)), rc(make_root_component<T>()) {
    rc->window_shared->window = window;
    window->set_root(rc);
    window->update();
  }
  // The cast holds because the constructor made rc as a T.
  T& get() { return static_cast<T&>(*rc); }
};

KeyEvent key(std::string_view k, bool shift = false, bool control = false) {
  return KeyEvent{std::string(k), {shift, control, false}, false};
}

// Sends both halves of a key stroke. The release matters: the slider reports the end of an
// interaction there, not on the press.
void press_key(WindowCore& w, std::string_view k, bool shift = false, bool control = false) {
  w.key_press(key(k, shift, control));
  w.key_release(key(k, shift, control));
}

std::vector<std::string> texts_in(const nlohmann::json& dump) {
  std::vector<std::string> out;
  // Items without a text entry are skipped; the rest keep the order of the dump.
  for (const auto& item : flatten_dump(dump))
    if (item.contains("text")) out.push_back(item["text"]);
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The references are initialised from f, so f has to be declared first. The field covers x 10 to
// 310 and y 10 to 50, which puts the click in focus() inside it.
struct FieldTest : ::testing::Test {
  Open<LineEdit> f{400, 60};
  LineEdit& field = f.get();
  OffscreenWindow& w = *f.window;
  void SetUp() override {
    field.x.set(10);
    field.y.set(10);
    field.width.set(300);
    field.height.set(40);
    field.placeholder_text.set("Benutzername");
  }
  void focus() { w.click(30, 30); }
};

TEST_F(FieldTest, TypingWithUmlautsAndCaretMoves) {
  focus();
  EXPECT_TRUE(field.input.has_focus.get());
  w.type_text("Grüße");
  EXPECT_EQ(field.text().get(), "Grüße");
  press_key(w, keys::kBackspace);
  EXPECT_EQ(field.text().get(), "Grüß");
  // Caret and delete steps go by character, not by byte: two steps left pass ß and ü, two bytes
  // each in UTF-8, and ö lands before the ü that Delete then removes.
  press_key(w, keys::kLeft);
  press_key(w, keys::kLeft);
  w.type_text("ö");
  EXPECT_EQ(field.text().get(), "Gröüß");
  press_key(w, keys::kDelete);
  EXPECT_EQ(field.text().get(), "Größ");
  press_key(w, keys::kHome);
  w.type_text("Ä");
  EXPECT_EQ(field.text().get(), "ÄGröß");
  // A line break never enters a single-line field.
  insert_text(field.input, "a\nb");
  EXPECT_EQ(field.text().get(), "Äab" "Größ");
}

TEST_F(FieldTest, PlaceholderShownOnlyWhileEmpty) {
  EXPECT_TRUE(contains(texts_in(w.dump_tree()), "Benutzername"));
  focus();
  w.type_text("a");
  EXPECT_FALSE(contains(texts_in(w.dump_tree()), "Benutzername"));
  press_key(w, keys::kBackspace);
  EXPECT_TRUE(contains(texts_in(w.dump_tree()), "Benutzername"));
}

TEST_F(FieldTest, SelectionAndClipboard) {
  focus();
  w.type_text("Köln Bonn");
  // Shift+Left four times selects "Bonn".
  for (int i = 0; i < 4; ++i) press_key(w, keys::kLeft, true);
  EXPECT_EQ(selected_text(field.input), "Bonn");
  press_key(w, "c", false, true);
  EXPECT_EQ(w.text(), "Bonn");
  // Cut stores the text and removes it, but the space before it stays, so the result ends in a
  // blank.
  press_key(w, "x", false, true);
  EXPECT_EQ(field.text().get(), "Köln ");
  press_key(w, keys::kHome);
  press_key(w, "v", false, true);
  EXPECT_EQ(field.text().get(), "BonnKöln ");
  press_key(w, "a", false, true);
  EXPECT_EQ(selected_text(field.input), "BonnKöln ");
  // Typing over a selection replaces it, here the whole text.
  w.type_text("ü");
  EXPECT_EQ(field.text().get(), "ü");
  // Selecting with the pointer: press at the start, drag past the end.
  w.type_text("ber alles");
  w.pointer_move(22, 30);
  w.pointer_press(22, 30, PointerButton::Left);
  w.pointer_move(305, 30);
  w.pointer_release(305, 30, PointerButton::Left);
  EXPECT_EQ(selected_text(field.input), "über alles");
}

TEST_F(FieldTest, PasswordIsMaskedAndNeverCopied) {
  field.input.password.set(true);
  focus();
  w.type_text("gehäim");
  EXPECT_EQ(field.text().get(), "gehäim");
  // One dot for each of the six characters, although the ä takes two bytes.
  EXPECT_EQ(display_text(field.input), "●●●●●●");
  for (const auto& item : flatten_dump(w.dump_tree()))
    if (item["kind"] == "text-input") {
      // The dump still has a text entry for a password field, but an empty one.
      EXPECT_EQ(item["text"], "");
    }
  std::string value = "unchanged";
  // The value is refused and the string left as it was, so nothing can show through the out
  // parameter either.
  EXPECT_FALSE(field.ops().accessible_text(field, 0, AccessibleKind::Value, value));
  EXPECT_EQ(value, "unchanged");
  // Filling the clipboard first makes a copy visible: if Ctrl+C or Ctrl+X wrote even an empty
  // text, this would be gone.
  w.set_text("vorher");
  press_key(w, "a", false, true);
  press_key(w, "c", false, true);
  press_key(w, "x", false, true);
  EXPECT_EQ(w.text(), "vorher");
  EXPECT_EQ(field.text().get(), "gehäim");
}

TEST_F(FieldTest, ReturnRaisesAcceptedWithTheText) {
  std::vector<std::string> accepted, edited;
  field.accepted.set_handler([&](std::string t) { accepted.push_back(t); });
  field.edited.set_handler([&](std::string t) { edited.push_back(t); });
  focus();
  w.type_text("ab");
  press_key(w, keys::kReturn);
  EXPECT_EQ(accepted, std::vector<std::string>{"ab"});
  // Each typed character reports the whole text so far; Return adds nothing here and does not
  // clear the field.
  EXPECT_EQ(edited, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(field.text().get(), "ab");
}

TEST_F(FieldTest, DisabledFieldIgnoresInput) {
  // Writing the property from code is separate from user input, which is what the disabled field
  // turns away.
  field.text().set("fest");
  field.enabled.set(false);
  std::vector<std::string> accepted;
  field.accepted.set_handler([&](std::string t) { accepted.push_back(t); });
  // The click is made on purpose while the field is disabled: it must not bring focus, and without
  // focus the keys have no target.
  focus();
  EXPECT_FALSE(field.input.has_focus.get());
  w.type_text("x");
  press_key(w, keys::kReturn);
  w.pointer_press(30, 30, PointerButton::Right);
  EXPECT_EQ(field.text().get(), "fest");
  EXPECT_TRUE(accepted.empty());
  EXPECT_EQ(w.popup_count(), 0u);
  // Focused before it was disabled: still nothing.
  field.enabled.set(true);
  focus();
  // The focus was gained while the field was enabled, so this covers the path where keys could
  // still reach it.
  field.enabled.set(false);
  w.type_text("y");
  press_key(w, keys::kBackspace);
  EXPECT_EQ(field.text().get(), "fest");
}

TEST_F(FieldTest, ContextMenuWithGermanLabels) {
  focus();
  w.type_text("Tor");
  // The menu opens on the press, with its corner at the press point.
  w.pointer_press(40, 30, PointerButton::Right);
  ASSERT_EQ(w.popup_count(), 1u);
  const auto texts = texts_in(w.dump_tree());
  for (const char* label : kTextMenuLabels) EXPECT_TRUE(contains(texts, label)) << label;
  // Rows at 4 + 32 k below the press point: "Alles auswählen" is the fourth.
  w.click(40 + 20, 30 + 4 + 3 * 32 + 16);
  EXPECT_EQ(w.popup_count(), 0u);
  EXPECT_EQ(selected_text(field.input), "Tor");
  w.pointer_press(40, 30, PointerButton::Right);
  w.click(40 + 20, 30 + 4 + 1 * 32 + 16);  // "Kopieren"
  EXPECT_EQ(w.text(), "Tor");
  // Without a selection "Ausschneiden" is disabled: clicking it leaves the text.
  press_key(w, keys::kEnd);
  w.pointer_press(40, 30, PointerButton::Right);
  w.click(40 + 20, 30 + 4 + 16);
  EXPECT_EQ(field.text().get(), "Tor");
  // A click on a disabled row does not close the menu either, so Escape has to.
  EXPECT_EQ(w.popup_count(), 1u);
  press_key(w, keys::kEscape);
  EXPECT_EQ(w.popup_count(), 0u);
}

// Two fields and a slider as children of one form, for Tab order.
struct Form : ComponentBase {
  static constexpr const char* kTypeName = "Form";
  WindowItem window;
  // The numbers are node indices; the window is node 0, so they start at 1, while dynamic_slot
  // counts the same slots from 0.
  ConditionalSlot a{1}, b{2}, s{3};
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes =
        build_node_array(node({dynamic_node(0), dynamic_node(1), dynamic_node(2)}));
    return nodes;
  }
  std::vector<Item*> items() { return {&window}; }
  void init() {
    int k = 0;
    for (ConditionalSlot* slot : {&a, &b}) {
      slot->condition.set(true);
      // slot and k are captured by value because the factory runs later, when the loop has moved
      // on. That way the first field gets y 10 and the second y 60.
      slot->factory = [slot, k](ComponentBase& host) {
        ComponentRc c = make_child_component<LineEdit>(host, *slot);
        static_cast<LineEdit&>(*c).y.set(10 + 50.f * k);
        return c;
      };
      ++k;
    }
    s.condition.set(true);
    s.factory = [this](ComponentBase& host) {
      ComponentRc c = make_child_component<Slider>(host, s);
      static_cast<Slider&>(*c).y.set(120);
      return c;
    };
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &a : i == 1 ? static_cast<DynamicSlot*>(&b) : &s; }
  std::uint32_t dynamic_slot_count() { return 3; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  // The slot nodes get empty rectangles; the children place themselves through their own y.
  ItemRect item_geometry(std::uint32_t n) { return n == 0 ? ItemRect{0, 0, 400, 200} : ItemRect{}; }
};

TEST(Focus, TabOrderFollowsTheTree) {
  Open<Form> f(400, 200);
  Form& form = f.get();
  // The instances can be used at once because Open has already updated the window.
  auto& first = static_cast<LineEdit&>(*form.a.instance());
  auto& second = static_cast<LineEdit&>(*form.b.instance());
  auto& slider = static_cast<Slider&>(*form.s.instance());
  WindowCore& w = *f.window;
  // With nothing focused yet, Tab goes to the first field in the tree.
  press_key(w, keys::kTab);
  EXPECT_TRUE(first.input.has_focus.get());
  w.type_text("a");
  press_key(w, keys::kTab);
  EXPECT_FALSE(first.input.has_focus.get());
  EXPECT_TRUE(second.input.has_focus.get());
  w.type_text("b");
  press_key(w, keys::kTab);
  EXPECT_TRUE(slider.focus.has_focus.get());
  // From the last widget Tab wraps round to the first, and Shift+Tab goes back the same way.
  press_key(w, keys::kTab);
  EXPECT_TRUE(first.input.has_focus.get());
  press_key(w, keys::kTab, /*shift=*/true);
  EXPECT_TRUE(slider.focus.has_focus.get());
  EXPECT_EQ(first.text().get(), "a");
  EXPECT_EQ(second.text().get(), "b");
}

// With a range of 0 to 100 over 200 px, one pixel is worth 0.5, and a value v puts the thumb's
// centre at x 8 + 2 * v.
struct SliderTest : ::testing::Test {
  Open<Slider> f{300, 40};
  Slider& s = f.get();
  OffscreenWindow& w = *f.window;
  std::vector<float> changed, released;
  void SetUp() override {
    s.x.set(0);
    s.y.set(10);
    s.width.set(216);  // the thumb's centre travels 200 px from x 8 to 208
    s.height.set(20);
    s.minimum.set(0);
    s.maximum.set(100);
    s.value.set(50);
    s.changed.set_handler([this](float v) { changed.push_back(v); });
    s.released.set_handler([this](float v) { released.push_back(v); });
  }
};

TEST_F(SliderTest, KeyboardMovesByStepAndEndsOnRelease) {
  // Tab focuses the slider without changing its value, as a click beside the thumb would.
  press_key(w, keys::kTab);
  ASSERT_TRUE(s.focus.has_focus.get());
  // Two presses without a release act like a held key: the value moves twice, from 50 to 52, but
  // the end is reported once, on the release.
  w.key_press(key(keys::kRight));
  w.key_press(key(keys::kRight));
  EXPECT_FLOAT_EQ(s.value.get(), 52);
  EXPECT_TRUE(released.empty());
  w.key_release(key(keys::kRight));
  EXPECT_EQ(released, std::vector<float>{52});
  press_key(w, keys::kEnd);
  press_key(w, keys::kRight);  // already at the maximum: no change, no end signal
  EXPECT_FLOAT_EQ(s.value.get(), 100);
  EXPECT_EQ(released, (std::vector<float>{52, 100}));
  press_key(w, keys::kHome);
  EXPECT_FLOAT_EQ(s.value.get(), 0);
  // The Right pressed at the maximum left no entry, so changed reports real changes, not key
  // strokes.
  EXPECT_EQ(changed, (std::vector<float>{51, 52, 100, 0}));
  // The slider still had the focus from before, and even so the key does nothing.
  s.enabled.set(false);
  press_key(w, keys::kRight);
  EXPECT_FLOAT_EQ(s.value.get(), 0);
}

TEST_F(SliderTest, DragFollowsThePointerAndSignalsTheEndOnce) {
  // The thumb sits at x 108 (value 50); grab it 2 px right of its centre.
  w.pointer_move(110, 20);
  w.pointer_press(110, 20, PointerButton::Left);
  EXPECT_TRUE(changed.empty());  // pressing on the thumb does not jump
  w.pointer_move(130, 22);
  // The 2 px grab offset is kept: the centre goes to 128, and (128 - 8) / 2 = 60. Without it the
  // value would be 61.
  EXPECT_NEAR(s.value.get(), 60, 1e-4);
  w.pointer_move(150, 25);
  EXPECT_NEAR(s.value.get(), 70, 1e-4);
  EXPECT_TRUE(released.empty());
  w.pointer_move(400, 25);  // beyond the end: clamped
  EXPECT_FLOAT_EQ(s.value.get(), 100);
  w.pointer_release(400, 25, PointerButton::Left);
  EXPECT_EQ(released, std::vector<float>{100});
  // One change for each of the three moves and none for the press.
  EXPECT_EQ(changed.size(), 3u);
  // A press beside the thumb jumps there; a release without moving still ends once.
  w.pointer_move(28, 20);
  w.pointer_press(28, 20, PointerButton::Left);
  w.pointer_release(28, 20, PointerButton::Left);
  // The thumb centres on the press point: (28 - 8) / 2 = 10.
  EXPECT_NEAR(s.value.get(), 10, 1e-4);
  EXPECT_EQ(released, (std::vector<float>{100, 10}));
}

TEST_F(SliderTest, AccessibilityAnswers) {
  s.minimum.set(-13);
  s.maximum.set(0);
  s.value.set(-6);
  std::string t;
  auto text = [&](AccessibleKind k) {
    t.clear();
    EXPECT_TRUE(s.ops().accessible_text(s, 0, k, t));
    return t;
  };
  EXPECT_EQ(s.ops().accessible_role(s, 0), AccessibleRole::Slider);
  EXPECT_EQ(text(AccessibleKind::Value), "-6");
  EXPECT_EQ(text(AccessibleKind::ValueMinimum), "-13");
  // The range is 13 wide, and a hundredth of it is reported.
  EXPECT_EQ(text(AccessibleKind::ValueStep), "0.13");
  EXPECT_EQ(text(AccessibleKind::Orientation), "horizontal");
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::Increment, {}});
  EXPECT_FLOAT_EQ(s.value.get(), -5);
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::SetValue, "4"});
  // The requested 4 lies above the maximum of 0 and is clamped to it.
  EXPECT_FLOAT_EQ(s.value.get(), 0);
  EXPECT_EQ(s.layout_info(Orientation::Vertical).min, 20);
  EXPECT_EQ(s.layout_info(Orientation::Horizontal).stretch, 1);
}

TEST_F(SliderTest, AccessibilityActionsEndTheInteraction) {
  // Each action that moves the value ends like a key release; one that moves nothing is silent.
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::Increment, {}});
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::Decrement, {}});
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::SetValue, "72.5"});
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::SetValue, "72.5"});
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::SetValue, "kein Wert"});
  // Up to 51, back to 50, then 72.5. Setting 72.5 again changes nothing, and a text that is not a
  // number is ignored, so neither adds an entry.
  EXPECT_EQ(released, (std::vector<float>{51, 50, 72.5f}));
  s.enabled.set(false);
  s.ops().accessibility_action(s, 0, {AccessibilityActionKind::Increment, {}});
  EXPECT_FLOAT_EQ(s.value.get(), 72.5f);
  EXPECT_EQ(released.size(), 3u);
}

// The pointer has the last word during a drag. An outside write neither moves the thumb nor
// survives the release, which puts the dragged value back and reports it.
TEST_F(SliderTest, AValueWrittenDuringADragWaitsForTheRelease) {
  w.pointer_move(108, 20);
  w.pointer_press(108, 20, PointerButton::Left);
  w.pointer_move(128, 20);
  EXPECT_NEAR(s.value.get(), 60, 1e-4);
  s.value.set(20);  // written from outside while the user holds the thumb
  // Node 3 is the thumb and x its left edge; adding 8, half its width, gives the centre.
  EXPECT_NEAR(s.item_geometry(3).x + 8, 128, 1e-3);  // the thumb stays under the pointer
  w.pointer_release(128, 20, PointerButton::Left);
  EXPECT_NEAR(s.value.get(), 60, 1e-4);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_NEAR(released[0], 60, 1e-4);
  s.value.set(20);  // after the release an outside value moves the thumb again
  // Value 20 puts the centre at 8 + 2 * 20 = 48.
  EXPECT_NEAR(s.item_geometry(3).x + 8, 48, 1e-3);
  EXPECT_EQ(released.size(), 1u);
}

TEST_F(SliderTest, ADisabledSliderTakesNothing) {
  s.enabled.set(false);
  w.pointer_move(28, 20);
  w.pointer_press(28, 20, PointerButton::Left);
  w.pointer_move(60, 20);
  w.pointer_release(60, 20, PointerButton::Left);
  // A disabled slider is no Tab stop either, so the Right that follows has no target.
  press_key(w, keys::kTab);
  press_key(w, keys::kRight);
  EXPECT_FLOAT_EQ(s.value.get(), 50);
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(released.empty());
}

// Scroll view content: one rectangle filling the viewport's content area.
struct Column : ComponentBase {
  static constexpr const char* kTypeName = "Column";
  RectangleItem fill;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node());
    return nodes;
  }
  std::vector<Item*> items() { return {&fill}; }
  void init() { fill.background.set(Colour::hex("#3EC6FF")); }
  ItemRect item_geometry(std::uint32_t n) {
    ComponentRc p = parent.lock();
    return n == 0 && p ? static_cast<ScrollView&>(*p).content_rect() : ItemRect{};
  }
};

// The clock is the first member, so the fake time is in place before the view is built and is
// removed after the view is gone.
struct ScrollTest : ::testing::Test {
  FakeClock clock;
  Open<ScrollView> f{400, 400};
  ScrollView& sv = f.get();
  OffscreenWindow& w = *f.window;
  void SetUp() override {
    sv.view_width.set(360);
    sv.view_height.set(300);
    // 800 px of content in a 300 px view leaves 500 px to scroll; the view's 100 px of spare
    // window width and height play no part.
    sv.content_min_height.set(800);
    sv.set_content([this](ComponentBase& host) { return make_child_component<Column>(host, sv.content); });
    // The content component is made during this update, not by set_content alone.
    w.update();
  }
};

TEST_F(ScrollTest, BarsAndWheel) {
  EXPECT_TRUE(sv.vertical_bar_shown.get());
  EXPECT_FALSE(sv.horizontal_bar_shown.get());
  EXPECT_FLOAT_EQ(sv.vertical_maximum.get(), 500);
  EXPECT_FLOAT_EQ(sv.vertical_track_length.get(), 300);
  // Thumb: 300 / 800 of the travel 268, at 16 below the top.
  EXPECT_NEAR(sv.vstate.thumb_length.get(), 100.5, 1e-3);
  EXPECT_FLOAT_EQ(sv.vstate.thumb_position.get(), 16);
  w.wheel(100, 100, 0, -120);  // over the content: the viewport scrolls
  // The offset is the content's position, so scrolling down makes it negative, to -500 at the end.
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -120);
  w.wheel(100, 100, 0, -1000);
  // -120 - 1000 would go past the end, so the offset stops at -500.
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -500);
  EXPECT_NEAR(sv.vstate.thumb_position.get(), 300 - 16 - 100.5, 1e-3);
  w.wheel(353, 100, 0, 50);  // over the bar
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -450);
  w.click(353, 300 - 10 + 3);  // down arrow
  // An arrow click moves by 10 px.
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -460);
  w.click(353, 4 + 3);  // up arrow
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -450);
  // Wider content brings the horizontal bar and shortens the vertical one.
  sv.content_min_width.set(500);
  EXPECT_TRUE(sv.horizontal_bar_shown.get());
  // The horizontal bar takes 14 px from the height, 300 - 14 = 286, and the vertical one takes the
  // same from the width, 360 - 14 = 346.
  EXPECT_FLOAT_EQ(sv.vertical_track_length.get(), 286);
  EXPECT_FLOAT_EQ(sv.horizontal_track_length.get(), 346);
}

TEST_F(ScrollTest, OffsetIsClampedWhenTheContentShrinks) {
  w.wheel(100, 100, 0, -450);
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -450);
  sv.content_min_height.set(500);
  w.update();
  // 500 px of content leave 200 to scroll, so the old offset of -450 is pulled in to -200 and the
  // thumb sits at the end of its track.
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -200);
  EXPECT_FLOAT_EQ(sv.vstate.thumb_position.get() + sv.vstate.thumb_length.get(), 300 - 16);
  sv.content_min_height.set(100);
  w.update();
  // Content shorter than the view cannot scroll at all, so the offset returns to 0 and the bar
  // goes.
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), 0);
  EXPECT_FALSE(sv.vertical_bar_shown.get());
}

TEST_F(ScrollTest, DraggingTheThumbAndHover) {
  w.pointer_move(353, 50);
  EXPECT_TRUE(sv.vmove.has_hover.get());
  EXPECT_FLOAT_EQ(sv.vstate.thickness.get(), 2);  // the frame drawn at hover starts the widening
  clock.ms += 75;
  update_animations();
  // 75 ms is halfway from 2 to 6. The next 100 ms pass the end of the animation, and the thickness
  // stops at 6.
  EXPECT_NEAR(sv.vstate.thickness.get(), 4, 1e-3);
  clock.ms += 100;
  update_animations();
  EXPECT_FLOAT_EQ(sv.vstate.thickness.get(), 6);
  w.pointer_press(353, 50, PointerButton::Left);
  w.pointer_move(353, 50 + 83.75f);  // half of the thumb's travel (300 - 32 - 100.5) / 2
  // The thumb can travel 167.5 px for 500 px of content, so half of one is half of the other.
  EXPECT_NEAR(sv.viewport_y.get(), -250, 1e-2);
  // The drag goes on with the pointer far outside the bar, and the offset is clamped at both ends.
  w.pointer_move(353, 900);
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), -500);
  w.pointer_move(353, -900);
  EXPECT_FLOAT_EQ(sv.viewport_y.get(), 0);
  // The comparison above treats 0 and -0 as equal, so the sign needs a check of its own: the top
  // position is -0.
  EXPECT_TRUE(std::signbit(sv.viewport_y.get()));
  w.pointer_release(353, -900, PointerButton::Left);
  w.pointer_move(100, 100);
  EXPECT_FALSE(sv.vmove.has_hover.get());
}

// A host with an anchor rectangle and a popup that opens below it.
struct Anchor : ComponentBase {
  static constexpr const char* kTypeName = "Anchor";
  WindowItem window;
  RectangleItem box;
  // The popup test passes this slot when it makes the popup component. No condition is set on it,
  // so the host shows no child of its own through it.
  ConditionalSlot unused{2};
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({node(), dynamic_node(0)}));
    return nodes;
  }
  std::vector<Item*> items() { return {&window, &box}; }
  DynamicSlot* dynamic_slot(std::uint32_t) { return &unused; }
  std::uint32_t dynamic_slot_count() { return 1; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {0, 0, 600, 400};
    if (n == 1) return {100, 50, 200, 40};
    return {};
  }
};

struct ListPopup : ComponentBase {
  static constexpr const char* kTypeName = "ListPopup";
  FramedRectangleItem frame;
  PointerArea area;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({node()}));
    return nodes;
  }
  std::vector<Item*> items() { return {&frame, &area}; }
  // Frame and pointer area share one rectangle, so a click anywhere on the popup meets the area.
  ItemRect item_geometry(std::uint32_t n) { return n <= 1 ? ItemRect{0, 0, 200, 176} : ItemRect{}; }
};

TEST(Popup, OpensWhereItsCallbackSaysAndCloses) {
  Open<Anchor> f(600, 400);
  WindowCore& w = *f.window;
  // Node 1 is the box, so the popup is placed relative to it and not to the window.
  const ItemHandle anchor{ComponentWeak(f.rc), 1};
  int asked = 0;
  auto open = [&] {
    ComponentRc p = make_child_component<ListPopup>(f.get(), f.get().unused);
    // The point is an offset from the anchor's corner: 100 + 0 and 50 + 44 give (100, 94), 4 px
    // below the 40 px high box.
    return w.show_popup(p, [&asked] { ++asked; return PopupPoint{0, 44}; }, anchor);
  };
  const std::uint32_t id = open();
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(w.popup_open(id));
  const PopupPoint at = w.popup_origin(id);
  EXPECT_FLOAT_EQ(at.x, 100);
  EXPECT_FLOAT_EQ(at.y, 94);
  // The position must come from the callback; how often it is asked is left open.
  EXPECT_GT(asked, 0);
  bool found = false;
  for (const auto& item : flatten_dump(f.window->dump_tree())) {
    if (item["component"] != "ListPopup" || item["node"] != 0) continue;
    found = true;
    EXPECT_EQ(item["rect"], nlohmann::json::array({100, 94, 200, 176}));
  }
  EXPECT_TRUE(found);
  w.click(150, 150);  // inside: stays open
  EXPECT_TRUE(w.popup_open(id));
  // The popup covers x 100 to 300 and y 94 to 270, so this point is outside and (150, 150) above
  // is inside.
  w.pointer_press(500, 20, PointerButton::Left);  // outside: closes
  w.pointer_release(500, 20, PointerButton::Left);
  EXPECT_FALSE(w.popup_open(id));
  w.close_popup(id);  // a stale id is ignored
  const std::uint32_t second = open();
  // Ids grow and are not reused here, so closing by an old id cannot hit a newer popup.
  EXPECT_GT(second, id);
  press_key(w, keys::kEscape);
  EXPECT_FALSE(w.popup_open(second));
  const std::uint32_t third = open();
  w.close_popup(third);
  EXPECT_EQ(w.popup_count(), 0u);
  EXPECT_GT(third, second);
}

TEST(EventLoop, PostedWorkAndTimersRunOnTheUiThread) {
  FakeClock clock;
  EventLoop loop;
  std::vector<int> ticks;
  const std::uint32_t timer = loop.add_timer(16, true, [&] { ticks.push_back(static_cast<int>(clock.ms)); });
  std::atomic<int> posted{0};
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) loop.post([&] { posted.fetch_add(1); });
  });
  // Joining first makes sure that all 100 closures are queued, so the 0 below means they wait and
  // not that they are still to come.
  other.join();
  EXPECT_EQ(posted.load(), 0);  // nothing runs off the UI thread
  // Runs what is queued and returns the time until the next timer, here the full 16 ms since the
  // clock has not moved.
  EXPECT_NEAR(loop.run_pending(), 16, 1e-9);
  EXPECT_EQ(posted.load(), 100);
  clock.ms += 16;
  loop.run_pending();
  clock.ms += 16;
  loop.run_pending();
  // The clock starts at 1000 and moves by exactly one interval before each pass, so there is one
  // tick a pass.
  EXPECT_EQ(ticks, (std::vector<int>{1016, 1032}));
  loop.remove_timer(timer);
  clock.ms += 16;
  loop.run_pending();
  // The timer would be due again now, so the unchanged count shows that it was removed.
  EXPECT_EQ(ticks.size(), 2u);
  // run() returns once another thread asks it to quit through a posted closure.
  std::thread stopper([&] { loop.post([&] { loop.quit(); }); });
  // Blocks here until the posted closure runs on this thread, whether it was queued before or
  // after run() began.
  loop.run();
  stopper.join();
  EXPECT_FALSE(loop.running());
}

TEST(Redraw, ChangedPropertiesAskForAFrame) {
  Open<Anchor> f(600, 400);
  std::vector<std::uint8_t> px = f.window->render_rgba();
  // Rendering uses up the request for a frame, so the next one must come from a change.
  EXPECT_FALSE(f.window->needs_redraw());
  f.get().box.background.set(Colour::hex("#E5484D"));
  EXPECT_TRUE(f.window->needs_redraw());
  px = f.window->render_rgba();
  // Pixel (150, 60) lies inside the box, which covers x 100 to 300 and y 50 to 90; a row is 600
  // pixels of four bytes.
  const std::size_t at = (static_cast<std::size_t>(60) * 600 + 150) * 4;
  EXPECT_EQ(px[at], 0xE5);
  EXPECT_EQ(px[at + 1], 0x48);
  EXPECT_FALSE(f.window->needs_redraw());
}

}  // namespace
}  // namespace arwk::ui
