/*
 * Checks the shared interface pieces in two ways. Colour rules, cache reads, built-in pictures and
 * key matching are plain calls against tables of cases. The icon, the hint text and the button
 * behaviour need a live component tree, so small host components stand in for a real parent. Such
 * a host is made first, then given its OffscreenWindow through window_shared, then set as the
 * window's root; only after that do updates, clicks and keys reach it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/common/button_behaviour.h"
#include "ui/common/hint_text.h"
#include "ui/common/icon_component.h"
#include "ui/common/layout_reads.h"
#include "ui/common/logo.h"
#include "ui/common/status_level.h"
#include "ui/runtime/offscreen.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

TEST(StatusLevel, ColourRuleWithinTolerance) {
  struct Case {
    double level;
    const char* colour;
  };
  // A level counts as 0, 1 or 2 only when it is very close to it: 1.0000009 still passes as 1,
  // while 2.00001 is already too far from 2. Everything else, including the halfway 1.5, negative
  // values and NaN, falls to the same grey as level 3.
  const Case cases[] = {{0, "#3DDC97"},        {1, "#E3BD7D"},       {2, "#E5484D"}, {3, "#5F6B7E"},
                        {-1, "#5F6B7E"},       {0.0000005, "#3DDC97"}, {1.0000009, "#E3BD7D"},
                        {2.00001, "#5F6B7E"}, {1.5, "#5F6B7E"},      {std::nan(""), "#5F6B7E"}};
  for (const Case& c : cases) EXPECT_EQ(level_colour(c.level).to_hex(), c.colour) << c.level;
  // The glow keeps red, green and blue and changes only the alpha: 0x99 is 153, or 60 % of 255.
  EXPECT_EQ(glow_colour(level_colour(2)).to_hex(), "#E5484D99");
  EXPECT_EQ(glow_colour(level_colour(2)).a, 153);
  EXPECT_EQ(connection_label(0), "Web-Spiel verbunden");
  EXPECT_EQ(connection_label(1), "Angemeldet");
  // Only 0 and 1 have a label of their own. Level 2 has its own colour above but shares the
  // offline text.
  for (double v : {2.0, 3.0, -1.0, 0.5}) EXPECT_EQ(connection_label(v), "Offline") << v;
}

TEST(LayoutReads, IndexedReadsTruncateClampAndReadZeroPastTheEnd) {
  // Entries: 0..5 values, 6 and 7 indices.
  const LayoutCache cache{10, 11, 12, 13, 14, 15, 0, 0};
  struct Case {
    float index;
    float expected;
  };
  // The stored float is cut towards zero, so 4.7 reads entry 4 (14) and 5.99 reads entry 5 (15);
  // -3 and NaN become entry 0 (10). Index 7 is still inside and reads the 0 stored there, while 8
  // is the first one past the end. 1e30 and infinity fit no integer type, so they have to be
  // limited before the conversion, which C++ leaves undefined for them.
  const Case cases[] = {{4.7f, 14},  {-3.f, 10}, {std::nanf(""), 10}, {7.f, 0}, {8.f, 0},
                        {1e30f, 0}, {std::numeric_limits<float>::infinity(), 0}, {0.f, 10}, {5.99f, 15}};
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so only entry 6 differs from the table above.
    LayoutCache with = cache;
    with[6] = c.index;
    EXPECT_FLOAT_EQ(cache_entry_indexed(with, 6), c.expected) << c.index;
  }
  Property<LayoutCache> p(LayoutCache{0, 42, 42, 758});
  // The plain read takes entry 3, here 758.
  EXPECT_FLOAT_EQ(layout_cache_read(p), 758);
  p.set(LayoutCache{0, 42, 42, 618, 3});
  // Two steps: entry 4 holds 3, and entry 3 holds 618.
  EXPECT_FLOAT_EQ(layout_cache_read_indexed(p, 4), 618);
}

TEST(LayoutReads, AFixedReadPastTheEndStopsInsteadOfReadingOn) {
  // Has to live as long as the reads below: it makes a fatal stop arrive as a FatalError that the
  // test can catch.
  ThrowOnFatal guard;
  const LayoutCache two{1, 2};
  // Index 2 equals the length, so this is the smallest index that must stop. An indexed read gives
  // 0 for a target past the end; a fixed read does not.
  EXPECT_THROW(cache_entry(two, 2), FatalError);
  EXPECT_THROW(cache_entry_indexed(two, 5), FatalError);  // the index entry itself is a fixed read
  Property<LayoutCache> p(LayoutCache{1, 2});
  try {
    layout_cache_read(p);
    // Without this line a read that returned normally would leave the try block and pass
    // unnoticed.
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "index out of bounds: the len is 2 but the index is 3");
  }
}

TEST(LayoutReads, AReadingBindingFollowsANewSolution) {
  Property<LayoutCache> cache(LayoutCache{0, 42, 42, 758});
  Property<float> content;
  // The binding reads the cache through its property, which ties the two together: a later set on
  // the cache makes the next get compute anew. The lambda holds a reference, so the cache is
  // declared first and outlives the binding.
  content.set_binding([&] { return layout_cache_read(cache); });
  EXPECT_FLOAT_EQ(content.get(), 758);
  cache.set(LayoutCache{0, 42, 42, 618});
  EXPECT_FLOAT_EQ(content.get(), 618);
}

TEST(Logo, IsASquareRgbaPictureBuiltIn) {
  const Image& logo = product_logo();
  // Stops here if the picture did not decode; the size checks would only repeat that failure.
  ASSERT_FALSE(logo.empty());
  EXPECT_EQ(logo.width(), 256);
  EXPECT_EQ(logo.height(), 256);
  // A PNG file starts with a byte outside ASCII, followed by the letters P, N and G, hence the
  // step of one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(assets::logo_png) + 1, 3), "PNG");
}

TEST(Icons, EveryPictureIsAStrokeOnlySquareDrawing) {
  // The pictures are listed by hand, so a new IconPicture value is covered only once it is added
  // here.
  for (IconPicture p : {IconPicture::Play, IconPicture::Target, IconPicture::Viewfinder, IconPicture::Camera,
                        IconPicture::Sliders, IconPicture::Help, IconPicture::Stop}) {
    const std::string_view svg = icon_svg(p);
    EXPECT_NE(svg.find(R"(viewBox="0 0 24 24")"), std::string_view::npos);
    EXPECT_NE(svg.find(R"(fill="none")"), std::string_view::npos);
    EXPECT_NE(svg.find(R"(stroke-width="2")"), std::string_view::npos);
    EXPECT_NE(svg.find(R"(stroke-linecap="round")"), std::string_view::npos);
    // The drawn picture has the size of the view box, so one drawing unit is one pixel and a
    // stroke of 2 is 2 px wide.
    const Image& img = icon_image(p);
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.width(), 24);
    EXPECT_EQ(img.height(), 24);
  }
}

// A host with a horizontal row whose first cell is an icon (conditional) and a label.
struct IconHost : ComponentBase {
  static constexpr const char* kTypeName = "IconHost";
  EmptyItem root;
  EmptyItem row;
  // 2 is the place of the slot's placeholder in the tree below: root 0, row 1, placeholder 2.
  ConditionalSlot icon{2};
  Property<LayoutCache> row_cache;
  // Read when the factory runs, not in init, so a test may still change it between making the host
  // and the first update.
  IconSize size = IconSize::Large;
  static std::span<const ItemNode> item_tree_nodes() {
    // The returned span only points at the nodes, so the vector is static and outlives the call.
    static const std::vector<ItemNode> nodes = build_node_array(node({node({dynamic_node(0)})}));
    return nodes;
  }
  std::vector<Item*> items() { return {&root, &row}; }
  void init() {
    icon.condition.set(true);
    // The icon gets a function that fetches the row's solution from its parent instead of a fixed
    // position, so it follows each new solution. The cast holds because the parent is always this
    // host.
    icon.factory = [this](ComponentBase& host) {
      return make_icon_component(host, icon, IconPicture::Target, size,
                                 [](ComponentBase& p) { return static_cast<IconHost&>(p).row_cache.get(); });
    };
    // Solves the row: 300 px wide, 10 px between cells, 24 px padding before the first cell and
    // none after the last. It reads the slot's range and instances, so the solution depends on
    // whether the icon exists.
    row_cache.set_binding([this] {
      BoxLayout b{300, 10, {24, 0}, LayoutAlignment::Center, {}, {}};
      const IndexRange r = icon.range();
      // Tells the solver that the repeated cells start at cell 0 and how many there are. The cells
      // must be pushed in the same order: icon first, then label.
      b.repeaters.push_back({0, static_cast<std::uint32_t>(r.end - r.start)});
      for (const ComponentRc& c : icon.instances()) b.cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
      // The label is fixed at 80 px and does not stretch, so the space left over goes to the
      // centring.
      b.cells.push_back(LayoutConstraints{80, 100, 80, 0, 80, 0});
      return solve_box_layout(b);
    });
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &icon : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
  ItemRect item_geometry(std::uint32_t n) { return n <= 1 ? ItemRect{0, 0, 300, 56} : ItemRect{}; }
};

TEST(IconComponent, SitsInTheFirstCellOfItsParentsRow) {
  for (IconSize size : {IconSize::Large, IconSize::Small}) {
    const float n = icon_px(size), s = icon_slot_px(size);
    auto window = std::make_shared<OffscreenWindow>(300, 56);
    ComponentRc host = make_root_component<IconHost>();
    static_cast<IconHost&>(*host).size = size;
    // The host needs its window before it becomes the root, and update must run before the slot is
    // asked for its instance.
    host->window_shared->window = window;
    window->set_root(host);
    window->update();
    // This handle keeps the icon alive after the host is dropped further down.
    ComponentRc icon = static_cast<IconHost&>(*host).icon.instance();
    ASSERT_TRUE(icon);
    // Centred row: (300 - 24 - n - 10 - 80) / 2 free before the first cell, after the padding.
    const float x = 24 + (300 - 24 - n - 10 - 80) / 2;
    // With the fixed numbers summed, x is 24 + (186 - n) / 2. The height is the slot's, not the
    // picture's.
    EXPECT_EQ(icon.ops().item_geometry(*icon, 0), (ItemRect{x, 0, n, s}));
    // The picture is n by n and centred vertically in the taller slot.
    EXPECT_EQ(icon.ops().item_geometry(*icon, 1), (ItemRect{0, (s - n) / 2, n, n}));
    EXPECT_EQ(icon.ops().item_geometry(*icon, 2), ItemRect{});
    const LayoutConstraints h = icon.ops().layout_info(*icon, Orientation::Horizontal);
    EXPECT_EQ(h, (LayoutConstraints{n, 100, n, 0, n, 0}));
    const LayoutConstraints v = icon.ops().layout_info(*icon, Orientation::Vertical);
    // Across, the icon is fixed at n; downwards it has no upper limit, so a row may make it taller
    // than its picture.
    EXPECT_EQ(v, (LayoutConstraints{kUnboundedPx, 100, n, 0, n, 0}));
    EXPECT_EQ(icon.ops().accessible_role(*icon, 1), AccessibleRole::Image);
    EXPECT_EQ(icon.ops().accessible_role(*icon, 0), AccessibleRole::None);
    const auto items = flatten_dump(window->dump_tree());
    // Host root, row, icon root and picture, in that order; the tint belongs to the last one.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3]["colorize"], "#F3F6FB");
    // The parent gone: x and width 0, the slot height kept.
    host->window_shared->window.reset();
    host.reset();
    EXPECT_EQ(icon.ops().item_geometry(*icon, 0), (ItemRect{0, 0, 0, s}));
    EXPECT_EQ(icon.ops().item_geometry(*icon, 1), (ItemRect{0, (s - n) / 2, n, n}));
  }
}

TEST(HintText, ConstraintsAreTheWrappedTextsOwn) {
  uitest::RootFixture f;  // for the fixed metrics
  ComponentRc out;
  // `hint` refers to the component that `out` holds, so `out` has to stay while `hint` is used.
  HintText& hint = make_hint_text(f.root(), f.root().dialog_slot, {13, Colour::hex("#FFB4B6")}, out);
  hint.text.text.set("Bitte Benutzername und Passwort eingeben.");  // 41 characters of 6.5 px
  hint.width.set(372);
  const LayoutConstraints h = hint_layout_info(hint, Orientation::Horizontal);
  EXPECT_FLOAT_EQ(h.min, 0);
  // 266.5 rounds up to 267: the preferred width is the whole text on one line, whatever width is
  // set. The minimum of 0 lets a layout squeeze it and wrap the text.
  EXPECT_FLOAT_EQ(h.preferred, std::ceil(41 * 6.5f));
  EXPECT_FLOAT_EQ(h.stretch, 0);
  EXPECT_EQ(h.max, kUnboundedPx);
  const float line = std::ceil(13 * 1.25f);
  EXPECT_FLOAT_EQ(hint_layout_info(hint, Orientation::Vertical).preferred, line);
  hint.width.set(120);  // three lines at 120 px
  const LayoutConstraints v = hint_layout_info(hint, Orientation::Vertical);
  // 120 px hold 18 characters of 6.5 px, which gives "Bitte Benutzername", "und Passwort" and
  // "eingeben." The sum is rounded once: 48.75 becomes 49, whereas three lines rounded singly
  // would give 51.
  EXPECT_FLOAT_EQ(v.min, std::ceil(3 * 13 * 1.25f));
  EXPECT_FLOAT_EQ(v.preferred, v.min);
  std::string label;
  EXPECT_TRUE(out.ops().accessible_text(*out, 0, AccessibleKind::Label, label));
  EXPECT_EQ(label, "Bitte Benutzername und Passwort eingeben.");
  EXPECT_EQ(out.ops().accessible_role(*out, 0), AccessibleRole::Text);
}

TEST(ButtonBehaviour, ReturnOrSpaceActModifiersIgnored) {
  // The key text has to be exactly one of the three characters; two spaces or a return followed by
  // a space do not count.
  const std::pair<const char*, bool> cases[] = {{"\n", true},  {"\r", true}, {" ", true},   {"a", false},
                                                {"\t", false}, {"  ", false}, {"\n ", false}, {"", false}};
  // Prints the character code, as most of these keys would be invisible in a message. For the
  // empty string key[0] is the terminator, so it prints 0.
  for (auto [key, acts] : cases) EXPECT_EQ(is_activation_key(key), acts) << int(key[0]);
}

// A button: 0 face (1 focus area, 2 touch area).
struct TestButton : ComponentBase {
  static constexpr const char* kTypeName = "TestButton";
  EmptyItem face;
  FocusArea focus;
  PointerArea area;
  int acted = 0;
  bool focused_when_acting = false;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({node(), node()}));
    return nodes;
  }
  std::vector<Item*> items() { return {&face, &focus, &area}; }
  void init() {
    install_button_behaviour(*this, 1, area, focus, [this] {
      ++acted;
      // Records the focus at the moment of the action, which shows that the focus is taken before
      // the action runs. The untracked read creates no dependency.
      focused_when_acting = focus.has_focus.get_untracked();
    });
  }
  // The face sits at (10, 10) in the window; the two areas are placed relative to it and cover it
  // fully.
  ItemRect item_geometry(std::uint32_t n) { return n == 0 ? ItemRect{10, 10, 100, 40} : ItemRect{0, 0, 100, 40}; }
};

TEST(ButtonBehaviour, AClickFocusesThenActsAndKeysRepeat) {
  auto window = std::make_shared<OffscreenWindow>(200, 100);
  ComponentRc b = make_root_component<TestButton>();
  b->window_shared->window = window;
  window->set_root(b);
  auto& button = static_cast<TestButton&>(*b);
  // Inside the face, which spans 10 to 110 across and 10 to 50 down. The click also gives the
  // button the focus that the keys below depend on.
  window->click(50, 30);
  EXPECT_EQ(button.acted, 1);
  EXPECT_TRUE(button.focused_when_acting);
  window->key_press({"\n", {}, false});
  window->key_press({" ", {true, true, true}, false});
  window->key_press({"\n", {}, true});  // a repeat counts
  window->key_press({"x", {}, false});
  // One click, Return, Space with all modifiers held and the repeated Return make 4; "x" adds
  // nothing.
  EXPECT_EQ(button.acted, 4);
  b->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
