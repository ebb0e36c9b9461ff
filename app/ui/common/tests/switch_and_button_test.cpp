#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/switch_row.h"
#include "ui/common/text_button.h"
#include "ui/runtime/offscreen.h"
#include "ui/runtime/text.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

// A host that is one switch row at (14, 10), 324 wide, as high as the row asks.
struct SwitchHost : ComponentBase {
  static constexpr const char* kTypeName = "SwitchHost";
  // Static because init hands it to the row before a test has a reference to the host.
  static inline std::string next_hint;  // the hint of the next host
  // 6 is the place of the hint's placeholder in the tree, between the label at 5 and the track at
  // 7.
  SwitchRowParts row{6};
  std::vector<bool> toggles;

  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(SwitchRowParts::tree_shape(0));
    return nodes;
  }
  std::vector<Item*> items() { return row.items(); }
  void init() {
    // Installed first, since the lines after it work on the row's own properties.
    row.install(*this, "Automatisch", next_hint);
    row.row_width.set(324);
    // The height follows the row's constraints, so a hint that appears or wraps makes the row
    // higher. The larger of minimum and preferred is taken, which keeps a short row at its minimum
    // of 60.
    row.row_height.set_binding([this] {
      const LayoutConstraints c = row.constraints(Orientation::Vertical);
      return std::max(c.min, c.preferred);
    });
    // Only records the event; the row flips `checked` itself.
    row.toggled.set_handler([this](bool v) { toggles.push_back(v); });
  }
  // The host decides where the row itself stands; the items inside it are placed by the row.
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {14, 10, row.row_width.get(), row.row_height.get()};
    return row.geometry(n);
  }
  AccessibleRole accessible_role(std::uint32_t n) { return row.role(n); }
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) { return row.accessible(n, k, out); }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &row.hint : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

// A host of one text button at (14, 200), `button_width` wide: 0 root (1 [0 button]).
struct ButtonHost : ComponentBase {
  static constexpr const char* kTypeName = "ButtonHost";
  // Copied into button_width when a host is constructed, so a later change reaches only the next
  // host.
  static inline float next_width = 324;
  EmptyItem root;
  ConditionalSlot button{1};
  float button_width = next_width;
  int presses = 0;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({dynamic_node(0)}));
    return nodes;
  }
  std::vector<Item*> items() { return {&root}; }
  void init() {
    button.condition.set(true);
    button.factory = [this](ComponentBase& host) {
      // The placement is asked for through a function and so follows button_width. Its height of 0
      // does not reach the button, which sets its own 40 px.
      return make_text_button(
          host, button, "Belichtung neu einstellen", dark_text_button_style(), [this] { ++presses; },
          [this](ComponentBase&) { return ItemRect{14, 200, button_width, 0}; });
    };
  }
  ItemRect item_geometry(std::uint32_t n) { return n == 0 ? ItemRect{0, 0, 360, 300} : ItemRect{}; }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &button : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

// Common set-up for the switch row. The fixed metrics are swapped in while the members are
// constructed, before a host can measure text, and `saved` keeps the measurer that was there
// before.
struct SwitchRowTest : ::testing::Test {
  uitest::FakeUiClock clock;
  std::shared_ptr<TextMeasurer> saved = set_text_measurer(std::make_shared<uitest::FixedMetrics>());
  std::shared_ptr<OffscreenWindow> window = std::make_shared<OffscreenWindow>(360, 300);
  ComponentRc rc;
  // Makes the host and shows it. The hint is written on each call, also when empty, so none is
  // left over from an earlier test.
  SwitchHost& host(std::string hint = "") {
    SwitchHost::next_hint = hint;
    rc = make_root_component<SwitchHost>();
    auto& h = static_cast<SwitchHost&>(*rc);
    rc->window_shared->window = window;
    window->set_root(rc);
    window->update();
    return h;
  }
  // The window link is cut while the host can still be reached, then the host goes. The measurer
  // is put back last, once the row that measured with it is gone. `rc` is empty if a test never
  // called host().
  ~SwitchRowTest() override {
    if (rc) rc->window_shared->window.reset();
    rc.reset();
    set_text_measurer(saved);
  }
  // Takes a new dump on each call and so sees the present state. Component name and node are both
  // compared, because the hint is a component with numbers of its own.
  nlohmann::json item(int node) {
    for (const auto& it : flatten_dump(window->dump_tree()))
      if (it["component"] == "SwitchHost" && it["node"] == node) return it;
    ADD_FAILURE() << "no node " << node;
    return {};
  }
  std::vector<float> rect(int node) { return item(node)["rect"].get<std::vector<float>>(); }
};

TEST_F(SwitchRowTest, OnAndOffLooks) {
  SwitchHost& h = host();
  struct Case {
    bool on;
    const char* border;
    const char* track;
    const char* knob;
    float knob_x;
  };
  // The knob's two stops: 2 px from the left when off, and 46 - 22 - 2 = 22 when on, for a 46 px
  // track and a 22 px knob.
  const Case cases[] = {{true, "#3DDC97", "#1F6B4C", "#3DDC97", 22}, {false, "#263146", "#2A3345", "#8A96A8", 2}};
  for (const Case& c : cases) {
    h.row.checked.set(c.on);
    // Reading the looks starts the change at the present time of the clock. Without this dump the
    // animation would begin only at the checks, after the clock had moved.
    window->dump_tree();
    // Longer than the knob's 140 ms, so the final values are in place.
    clock.advance(200);
    EXPECT_EQ(item(1)["border_colour"], c.border) << c.on;
    EXPECT_EQ(item(7)["background"], c.track) << c.on;
    EXPECT_EQ(item(8)["background"], c.knob) << c.on;
    EXPECT_FLOAT_EQ(h.row.geometry(8).x, c.knob_x) << c.on;
  }
  EXPECT_TRUE(h.toggles.empty());  // written from outside: nothing raised
}

TEST_F(SwitchRowTest, GeometryAtTheColumnWidth) {
  SwitchHost& h = host();
  // A short label only: the row keeps its minimum of 60, label block and switch centred.
  EXPECT_FLOAT_EQ(h.row.constraints(Orientation::Vertical).min, 60);
  EXPECT_FLOAT_EQ(h.row.row_height.get(), 60);
  EXPECT_EQ(rect(0), (std::vector<float>{14, 10, 324, 60}));
  // 88 is 16 before the label, 14 between label and switch, 46 for the switch and 12 after it,
  // which leaves 236 px for the label. The block is 36 high: 60 less 12 above and below.
  EXPECT_EQ(h.row.geometry(2), (ItemRect{16, 12, 324 - 88, 36}));
  EXPECT_EQ(h.row.geometry(3), (ItemRect{324 - 12 - 46, 12, 46, 36}));
  // The 26 px track is centred in the 36 px block, and the 22 px knob in the track: 5 and 2 px
  // from the top.
  EXPECT_EQ(h.row.geometry(7), (ItemRect{0, 5, 46, 26}));
  EXPECT_EQ(h.row.geometry(8), (ItemRect{2, 2, 22, 22}));
  // 17.5 rounds up to 18, so the label starts at (36 - 18) / 2 = 9.
  const float label_h = std::ceil(14 * 1.25f);
  EXPECT_FLOAT_EQ(h.row.geometry(5).y, (36 - label_h) / 2);
  // Node 6 is the empty place of the hint and 9 lies past the last item; both give an empty
  // rectangle.
  EXPECT_EQ(h.row.geometry(6), ItemRect{});
  EXPECT_EQ(h.row.geometry(9), ItemRect{});
  // Horizontal minimum: 16 + label + 14 + 46 + 12.
  EXPECT_FLOAT_EQ(h.row.constraints(Orientation::Horizontal).min, 16 + 11 * 7 + 14 + 46 + 12);
}

TEST_F(SwitchRowTest, AHintWrapsAtTheLabelColumnAndGrowsTheRow) {
  const std::string hint =
      "Stellt sich 2 Sekunden selbst ein und bleibt dann fest. Aus: du stellst die Belichtung mit dem Regler ein.";
  SwitchHost& h = host(hint);
  window->update();
  HintText* t = h.row.hint_instance();
  // Stops the test when there is no hint, because the pointer is used from here on.
  ASSERT_NE(t, nullptr);
  // 236 px at 6 px a character: three lines of 15 px.
  EXPECT_FLOAT_EQ(t->width.get(), 236);
  const float lines = 3 * 15;
  // 12 + 18 + 3 + 45 + 12 = 90, above the minimum of 60, so now the content decides the height.
  EXPECT_FLOAT_EQ(h.row.row_height.get(), 12 + std::ceil(14 * 1.25f) + 3 + lines + 12);
  const ItemRect label = h.row.geometry(5);
  const ItemRect hr = t->item_geometry(0);
  EXPECT_FLOAT_EQ(hr.x, 0);
  EXPECT_FLOAT_EQ(hr.y, label.y + label.height + 3);
  EXPECT_FLOAT_EQ(hr.width, 236);
  EXPECT_FLOAT_EQ(hr.height, lines);
  // The hint is searched for by component name; without this flag a missing hint would skip the
  // checks and pass.
  bool found = false;
  for (const auto& it : flatten_dump(window->dump_tree()))
    if (it["component"] == "HintText") {
      found = true;
      EXPECT_EQ(it["text"], hint);
      EXPECT_EQ(it["font_size"], 12);
      EXPECT_EQ(it["colour"], "#9AA5B6");
    }
  EXPECT_TRUE(found);
}

TEST_F(SwitchRowTest, AClickAnywhereTogglesOnceAndOnlyALeftClickInside) {
  SwitchHost& h = host();
  // The row covers 14 to 338 across and 10 to 70 down, and the switch starts at 280, so this point
  // is on the label and the next click is on the switch.
  window->click(30, 40);  // on the label
  EXPECT_EQ(h.toggles, std::vector<bool>{true});
  EXPECT_TRUE(h.row.checked.get());
  window->click(320, 40);  // on the switch
  EXPECT_EQ(h.toggles, (std::vector<bool>{true, false}));
  // The press alone does nothing: the release has to be over the row too, and y 200 is far below
  // it.
  window->pointer_press(30, 40, PointerButton::Left);
  window->pointer_release(30, 200, PointerButton::Left);  // released outside
  window->click(30, 40, PointerButton::Right);
  window->click(30, 40, PointerButton::Middle);
  EXPECT_EQ(h.toggles.size(), 2u);
  EXPECT_FALSE(h.row.checked.get());
  // Hover look while toggling; no pressed look.
  window->pointer_move(30, 40);
  EXPECT_EQ(item(1)["background"], "#1A2233");
  window->pointer_press(30, 40, PointerButton::Left);
  EXPECT_EQ(item(1)["background"], "#1A2233");
  window->pointer_release(30, 40, PointerButton::Left);
  EXPECT_EQ(item(1)["background"], "#1A2233");
  // Outside the row, so the normal background returns.
  window->pointer_move(5, 5);
  EXPECT_EQ(item(1)["background"], "#141B28");
  std::string checked;
  // The left click just made was the third toggle, so the row is on again.
  EXPECT_TRUE(h.row.accessible(1, AccessibleKind::Checked, checked));
  EXPECT_EQ(checked, "true");
  EXPECT_EQ(h.row.role(1), AccessibleRole::Checkbox);
}

TEST_F(SwitchRowTest, TheKnobMovesOver140Milliseconds) {
  SwitchHost& h = host();
  // Fixes the resting position before the click. The second dump, after the click, starts the
  // movement at the clock's present time.
  window->dump_tree();
  window->click(30, 40);
  window->dump_tree();
  clock.advance(70);
  // The way from 2 to 22 is half done at half the time: 12. The small tolerance allows for a
  // computed easing curve.
  EXPECT_NEAR(h.row.geometry(8).x, 12, 0.01);
  clock.advance(70);
  EXPECT_FLOAT_EQ(h.row.geometry(8).x, 22);
  // The track's colour has arrived by then too.
  EXPECT_EQ(item(7)["background"], "#1F6B4C");
}

TEST(TextButton, SizesAndActivation) {
  auto saved = set_text_measurer(std::make_shared<uitest::FixedMetrics>());
  auto window = std::make_shared<OffscreenWindow>(360, 300);
  ButtonHost::next_width = 324;
  ComponentRc rc = make_root_component<ButtonHost>();
  auto& h = static_cast<ButtonHost&>(*rc);
  rc->window_shared->window = window;
  window->set_root(rc);
  window->update();
  ComponentRc b = h.button.instance();
  ASSERT_TRUE(b);
  auto& button = static_cast<TextButton&>(*b);
  // The caption keeps its width, centred between the paddings.
  const float cw = 25 * 6.5f;
  // The root takes its place and width from the host, and the height of 40 from the button.
  EXPECT_EQ(b.ops().item_geometry(*b, 0), (ItemRect{14, 200, 324, 40}));
  // 25 characters of 6.5 px are 162.5, rounded up to 163. The 14 px paddings leave 296, so the
  // caption starts at 14 + 133 / 2 = 80.5.
  EXPECT_FLOAT_EQ(b.ops().item_geometry(*b, 3).x, 14 + (324 - 28 - std::ceil(cw)) / 2);
  EXPECT_EQ(b.ops().item_tree(*b).size(), 6u);
  const LayoutConstraints hc = b.ops().layout_info(*b, Orientation::Horizontal);
  const LayoutConstraints vc = b.ops().layout_info(*b, Orientation::Vertical);
  // The minimum is a fixed 110, well below the 163 + 28 = 191 the caption would like, so a narrow
  // layout may cut the caption short.
  EXPECT_FLOAT_EQ(hc.min, 110);
  EXPECT_FLOAT_EQ(hc.preferred, std::ceil(cw) + 28);
  // Minimum and maximum are equal, so the button cannot be stretched vertically.
  EXPECT_FLOAT_EQ(vc.min, 40);
  EXPECT_FLOAT_EQ(vc.max, 40);
  // Clicks, Return and Space (repeats counted); other keys pass on.
  window->click(100, 220);
  EXPECT_EQ(h.presses, 1);
  // The click has moved the focus to the button; the keys below reach it only because of that.
  EXPECT_TRUE(button.parts.key_area.has_focus.get());
  window->key_press({"\n", {}, false});
  window->key_press({" ", {}, false});
  window->key_press({" ", {}, true});
  window->key_press({"x", {}, false});
  // One click and three accepted keys; "x" does not count.
  EXPECT_EQ(h.presses, 4);
  window->pointer_press(100, 220, PointerButton::Left);
  // Released at y 290, below the button's lower edge at 240, so the press is dropped.
  window->pointer_release(100, 290, PointerButton::Left);
  EXPECT_EQ(h.presses, 4);
  rc->window_shared->window.reset();
  rc.reset();
  set_text_measurer(saved);
}

TEST(TextButton, ALongCaptionIsElidedAtTheMinimumWidth) {
  uitest::FakeUiClock clock;
  auto saved = set_text_measurer(std::make_shared<uitest::FixedMetrics>());
  auto window = std::make_shared<OffscreenWindow>(360, 300);
  // Set before the host is made, and by both tests, because the static value stays from one host
  // to the next.
  ButtonHost::next_width = 110;
  ComponentRc rc = make_root_component<ButtonHost>();
  auto& h = static_cast<ButtonHost&>(*rc);
  rc->window_shared->window = window;
  window->set_root(rc);
  window->update();
  ComponentRc b = h.button.instance();
  auto& button = static_cast<TextButton&>(*b);
  const ItemRect label = b.ops().item_geometry(*b, 3);
  EXPECT_FLOAT_EQ(label.x, 14);
  // Only 82 px are left for a caption of 163, so the label fills the space between the paddings
  // and is cut with an ellipsis.
  EXPECT_FLOAT_EQ(label.width, 110 - 28);
  EXPECT_FLOAT_EQ(label.height, 40);
  EXPECT_TRUE(text_is_elided(button.parts.label.style(), button.parts.label.text.get(), label.width));
  EXPECT_EQ(button.parts.label.overflow.get(), TextOverflow::Elide);
  // Looks by state: normal, hovered, pressed; the border shows focus first.
  auto box = [&] {
    // A new dump on each call; node 1 is the item with the background and the border.
    for (const auto& it : flatten_dump(window->dump_tree()))
      if (it["component"] == "TextButton" && it["node"] == 1) return it;
    return nlohmann::json();
  };
  EXPECT_EQ(box()["background"], "#161E2D");
  EXPECT_EQ(box()["border_colour"], "#222C3D");
  window->pointer_move(50, 220);
  // The result is dropped on purpose: the dump starts the colour change, and the clock step after
  // it completes it.
  box();
  clock.advance(120);
  EXPECT_EQ(box()["background"], "#1E2839");
  EXPECT_EQ(box()["border_colour"], "#3A4A66");
  window->pointer_press(50, 220, PointerButton::Left);
  box();
  clock.advance(120);
  // Pressed has a background of its own here, unlike the switch row, which keeps its hover look.
  EXPECT_EQ(box()["background"], "#222D42");
  window->pointer_release(50, 220, PointerButton::Left);
  // The pointer is still over the button, yet the border has the focus colour: the focus from the
  // click wins over hover.
  EXPECT_EQ(box()["border_colour"], "#3EC6FF");
  // Eliding affects only what is drawn; the reported label stays whole.
  EXPECT_EQ(box()["label"], "Belichtung neu einstellen");
  rc->window_shared->window.reset();
  rc.reset();
  set_text_measurer(saved);
}

}  // namespace
}  // namespace arwk::ui
