/*
 * Drives the app shell through a RootFixture: signing in creates the shell, clicks and property
 * writes change it, and `rect` and `item` read one node's window rectangle or its drawn and
 * accessible values. Nodes are addressed by number: entry k has its background at 4 + k, and its
 * selection bar, label, touch area and icon at 13, 15, 16 and 17 + 5k, so entry 1's label is node
 * 20. Tests advance the fixture's clock by hand, which makes half-finished colour fades readable.
 */
#include <gtest/gtest.h>

#include "ui_fixture/root_fixture.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/stand_in.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

// The slot owns the shell and the local handle ends on return, so the reference is good only until
// sign-out or the end of the fixture.
AppShell& shell(RootFixture& f) {
  ComponentRc s = f.root().app_shell_slot.instance();
  EXPECT_TRUE(s);
  return static_cast<AppShell&>(*s);
}

// Which page slots hold an instance.
std::vector<int> shown_pages(RootFixture& f) {
  std::vector<int> out;
  AppShell& s = shell(f);
  for (int k = 0; k < kPageCount; ++k)
    if (s.pages[k].instance()) out.push_back(k);
  return out;
}

TEST(AppShell, GeometryAtTheMinimumWindowSize) {
  RootFixture f(1000, 660);
  f.sign_in();
  // In window coordinates: the shell starts below the 42 px title bar.
  EXPECT_EQ(f.rect("AppShell", 0), (Rect{0, 42, 1000, 618}));
  // The 1 px border line at x = 203 lies inside the 204 px sidebar, so the page host starts at 204
  // and gets 1000 - 204 = 796.
  EXPECT_EQ(f.rect("AppShell", 1), (Rect{0, 42, 204, 618}));
  EXPECT_EQ(f.rect("AppShell", 3), (Rect{203, 42, 1, 618}));
  EXPECT_EQ(f.rect("AppShell", 2), (Rect{204, 42, 796, 618}));
  for (int k = 0; k < kPageCount; ++k) {
    SCOPED_TRACE(k);
    // Title bar, top padding, then 44 px entries with 4 px between them: entry 5 starts at 42 + 16
    // + 240 = 298.
    const float y = 42 + 16 + 48.f * k;
    EXPECT_EQ(f.rect("AppShell", 4 + k), (Rect{12, y, 180, 44}));
    EXPECT_EQ(f.rect("AppShell", 13 + 5 * k), (Rect{12, y + 11, 3, 22}));   // selection bar
    EXPECT_EQ(f.rect("AppShell", 17 + 5 * k), (Rect{26, y + 12, 20, 20}));  // icon
    EXPECT_EQ(f.rect("AppShell", 16 + 5 * k), (Rect{12, y, 180, 44}));      // touch area
    const Rect label = f.rect("AppShell", 15 + 5 * k);
    EXPECT_EQ(label[0], 58);
    EXPECT_EQ(label[1], y);
    EXPECT_EQ(label[3], 44);
  }
  // "Konto & Datenschutz" (19 x 7 = 133 px) fits the 134 px that the label gets.
  EXPECT_EQ(f.rect("AppShell", 15)[2], 134);
  AppShell& s = shell(f);
  EXPECT_FLOAT_EQ(s.page_host_width.get(), 796);
  EXPECT_FLOAT_EQ(s.page_host_height.get(), 618);
  // The page fills the page host.
  ComponentRc page = s.pages[0].instance();
  ASSERT_TRUE(page);
  ItemRect r;
  ASSERT_TRUE(f.window().item_rect({ComponentWeak(page), 0}, r));
  EXPECT_EQ(r, (ItemRect{204, 42, 796, 618}));

  // The status card and the version line sit at the bottom, the spacer takes the rest.
  const Rect version = f.rect("AppShell", 12);
  const Rect card = f.rect("AppShell", 11);
  EXPECT_EQ(version[1] + version[3], 660 - 12);
  EXPECT_EQ(card[1] + card[3] + 4, version[1]);
  const Rect spacer = f.rect("AppShell", 10);
  // Six steps of 48 px after the 16 px padding end at 304, the last gap included.
  EXPECT_EQ(spacer[1], 42 + 304);
  EXPECT_EQ(spacer[1] + spacer[3] + 4, card[1]);

  // Widening the window only widens the page host.
  f.resize(1280, 800);
  EXPECT_EQ(f.rect("AppShell", 1), (Rect{0, 42, 204, 758}));
  EXPECT_EQ(f.rect("AppShell", 2), (Rect{204, 42, 1076, 758}));
  EXPECT_EQ(f.rect("AppShell", 9), (Rect{12, 42 + 256, 180, 44}));
  // Nodes run from 0 to 48, so 49 is the first number past the end and yields an empty rectangle.
  EXPECT_EQ(s.ops().item_geometry(s, 49), ItemRect{});
}

// The card is anchored by its bottom edge: extra text lines raise its top and leave the version
// line where it was. With one line its height is 12 + 17 + 6 + 14 + 12 = 61 px.
TEST(AppShell, StatusCardGrowsUpwardsWithALongerWebGameLine) {
  RootFixture f(1000, 660);
  f.root().account_name.set("lena");
  f.root().web_game_status_text.set("Verbunden");
  f.sign_in();
  const Rect version = f.rect("AppShell", 12);
  const Rect card = f.rect("AppShell", 11);
  const Rect text = f.rect("AppShell", 44);
  // 11 px text: lines of 13.75 px, 14 when rounded; the title line 16.25 -> 17.
  EXPECT_EQ(f.rect("AppShell", 43), (Rect{24, card[1] + 12, 156, 17}));
  EXPECT_EQ(text, (Rect{24, card[1] + 12 + 17 + 6, 156, 14}));
  EXPECT_EQ(card[3], 12 + 17 + 6 + 14 + 12);

  // Three lines at 156 px (28 characters of 5.5 px a line).
  f.root().web_game_status_text.set("Mit dem Web-Spiel verbunden, Board 2 wartet auf den ersten Wurf der Runde");
  // The text breaks between words: 28 characters up to the comma take 154 px, and "ersten" would
  // bring the second line to 29 characters or 159.5 px. Three lines are 3 x 13.75 = 41.25, rounded
  // up to 42, which here equals 3 x 14.
  const Rect card3 = f.rect("AppShell", 11);
  const Rect version3 = f.rect("AppShell", 12);
  EXPECT_EQ(version3, version);  // 12 px above the bottom still
  EXPECT_EQ(version3[1] + version3[3], 660 - 12);
  EXPECT_EQ(card3[1] + card3[3] + 4, version3[1]);
  EXPECT_EQ(card3[3], card[3] + 2 * 14);
  EXPECT_EQ(card3[1], card[1] - 2 * 14);
  EXPECT_EQ(f.rect("AppShell", 44)[3], 3 * 14);
  EXPECT_EQ(f.item("AppShell", 44)["label"], f.root().web_game_status_text.get());

  // The status row: the dot centred on the title's line, the title elided in 136 px.
  EXPECT_EQ(f.rect("AppShell", 45), (Rect{24, card3[1] + 12, 12, 17}));
  // (17 - 12) / 2 = 2.5 px centres the dot; the title then starts 12 + 8 px in and keeps 156 - 20
  // = 136.
  EXPECT_EQ(f.rect("AppShell", 48), (Rect{24, card3[1] + 12 + 2.5f, 12, 12}));
  EXPECT_EQ(f.rect("AppShell", 46), (Rect{44, card3[1] + 12, 136, 17}));
  f.root().account_name.set("ein sehr langer Kontoname, der nicht in die Karte passt");
  EXPECT_EQ(f.rect("AppShell", 46)[2], 136);
  EXPECT_EQ(f.item("AppShell", 46)["label"], f.root().account_name.get());
}

TEST(AppShell, ExactlyTheCurrentPageExists) {
  RootFixture f;
  f.sign_in();
  struct Case {
    int page;
    std::vector<int> shown;
  };
  // The fixture is shared by all cases, so each step also proves that the previous page has gone.
  // Numbers outside 0 to 5 are allowed and show no page.
  const Case cases[] = {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}, {-1, {}}, {6, {}}, {7, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    f.root().current_page.set(c.page);
    f.update();
    EXPECT_EQ(shown_pages(f), c.shown);
    for (int k = 0; k < kPageCount; ++k) {
      const bool selected = c.page == k;
      EXPECT_EQ(f.item("AppShell", 13 + 5 * k)["background"], selected ? "#E5484D" : "#00000000");
      EXPECT_EQ(f.item("AppShell", 15 + 5 * k)["colour"], selected ? "#FFFFFF" : "#9AA5B6");
      EXPECT_EQ(f.item("AppShell", 15 + 5 * k)["font_weight"], selected ? 600 : 400);
      EXPECT_EQ(f.item("AppShell", 17 + 5 * k)["colorize"], selected ? "#FFFFFF" : "#8A96A8");
    }
    if (!c.shown.empty()) {
      const ComponentRc page = shell(f).pages[c.shown[0]].instance();
      // The cast below holds for a StandInPage only, so the type is asked first; string_view
      // compares the characters, not the addresses.
      if (std::string_view(page->type_name()) == StandInPage::kTypeName) {  // pages not built yet
        EXPECT_EQ(static_cast<StandInPage&>(*page).caption.text.get(), page_title(c.page));
      }
    }
    f.clock().advance(200);  // let the entry backgrounds settle
  }
  // The sidebar stays while no page is shown.
  EXPECT_TRUE(f.has_component("AppShell"));
  EXPECT_EQ(f.item("AppShell", 4)["background"], "#00000000");
}

TEST(AppShell, SidebarClickSetsThePageThenRaisesPageSelected) {
  RootFixture f;
  f.sign_in();
  MainWindow& w = f.root();
  std::vector<std::pair<int, int>> raised;  // (argument, current page when raised)
  // Reading current_page inside the handler records the order: {3, 3} means the number was written
  // before the signal went out.
  w.page_selected.set_handler([&](int page) { raised.push_back({page, w.current_page.get()}); });
  ComponentWeak start(shell(f).pages[0].instance());
  f.click_item("AppShell", 16 + 5 * 3);  // "Kamera"
  EXPECT_EQ(w.current_page.get(), 3);
  EXPECT_EQ(raised, (std::vector<std::pair<int, int>>{{3, 3}}));
  EXPECT_FALSE(start.lock());  // the start page is gone, a camera page exists
  EXPECT_EQ(shown_pages(f), (std::vector<int>{3}));
  // The entry of the page shown: raised again, the instance stays.
  ComponentRc camera = shell(f).pages[3].instance();
  f.clock().advance(600);
  f.click_item("AppShell", 16 + 5 * 3);
  EXPECT_EQ(raised.size(), 2u);
  // `camera` keeps the first page alive, so a rebuilt page could not pass by landing at the same
  // address.
  EXPECT_EQ(shell(f).pages[3].instance(), camera);
}

// A page whose button writes the page number and then goes on with its own state.
struct SwitchingPage : ComponentBase {
  static constexpr const char* kTypeName = "SwitchingPage";
  EmptyItem area;
  PointerArea button;
  Property<int> presses{0};
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({node()}));
    return nodes;
  }
  std::vector<Item*> items() { return {&area, &button}; }
  ItemRect item_geometry(std::uint32_t n) { return n == 1 ? ItemRect{100, 100, 200, 50} : ItemRect{0, 0, 800, 600}; }
  void init() {
    // The page number is written before the page's own counter, so a slot that dropped the page at
    // once would leave `this` dangling in mid-handler. `root` is a strong handle that keeps the
    // window for the later call.
    button.clicked.set_handler([this] {
      AppShell* s = shell_of(*this);
      ComponentRc root = s ? s->root_window() : ComponentRc();
      if (root) main_window_of(root).current_page.set(2);
      presses.set(presses.get() + 1);  // still on this page
      if (root) main_window_of(root).page_selected.call(2);
    });
  }
};

TEST(AppShell, APageThatChangesThePageFinishesItsHandlerFirst) {
  // Declared ahead of the fixture, so the override is in place before sign-in builds the pages and
  // is destroyed after the fixture.
  uitest::ChildTableOverride table;
  std::weak_ptr<int> alive_marker;
  table.table().pages[0] = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<SwitchingPage>(host, slot);
  };
  RootFixture f;
  f.sign_in();
  ComponentWeak first(shell(f).pages[0].instance());
  // -1 means the handler never ran or the page was gone; 1 means the page was alive with its
  // counter already raised.
  int presses_when_selected = -1;
  f.root().page_selected.set_handler([&](int) {
    ComponentRc page = first.lock();
    presses_when_selected = page ? static_cast<SwitchingPage&>(*page).presses.get() : -1;
  });
  // The page host starts at (204, 42), so this hits (150, 125) in the page, inside the button's
  // 100..300 by 100..150.
  f.window().click(204 + 150, 42 + 125);
  EXPECT_EQ(presses_when_selected, 1);  // the page lived through its whole handler
  f.update();
  EXPECT_FALSE(first.lock());
  EXPECT_EQ(shown_pages(f), (std::vector<int>{2}));
}

TEST(AppShell, EntryColoursBySelectionAndHover) {
  RootFixture f;
  f.sign_in(0);
  EXPECT_EQ(f.item("AppShell", 4)["background"], "#1B2436");
  EXPECT_EQ(f.item("AppShell", 5)["background"], "#00000000");
  // Hover on "Spielen": #151C2A over 120 ms, its icon and label #DFE6F1 at once.
  f.hover_item("AppShell", 21);
  f.clock().advance(60);
  // Halfway through the fade the colour is only required to be neither end, so no exact mix is
  // asserted.
  const std::string half = f.item("AppShell", 5)["background"];
  EXPECT_NE(half, "#00000000");
  EXPECT_NE(half, "#151C2A");
  EXPECT_EQ(f.item("AppShell", 20)["colour"], "#DFE6F1");
  EXPECT_EQ(f.item("AppShell", 22)["colorize"], "#DFE6F1");
  f.clock().advance(60);
  EXPECT_EQ(f.item("AppShell", 5)["background"], "#151C2A");
  // Leaving fades back.
  f.window().pointer_move(700, 400);
  f.frame();
  f.clock().advance(120);
  EXPECT_EQ(f.item("AppShell", 5)["background"], "#00000000");
  EXPECT_EQ(f.item("AppShell", 20)["colour"], "#9AA5B6");
  // Hovering the selected entry changes nothing.
  f.hover_item("AppShell", 16);
  f.clock().advance(120);
  EXPECT_EQ(f.item("AppShell", 4)["background"], "#1B2436");
  EXPECT_EQ(f.item("AppShell", 15)["colour"], "#FFFFFF");
  // Selecting animates too.
  f.root().current_page.set(1);
  f.frame();
  f.clock().advance(60);
  const std::string selecting = f.item("AppShell", 5)["background"];
  EXPECT_NE(selecting, "#1B2436");
  f.clock().advance(60);
  EXPECT_EQ(f.item("AppShell", 5)["background"], "#1B2436");
}

TEST(AppShell, StatusDotAndHaloFollowTheConnection) {
  RootFixture f;
  f.sign_in();
  const std::pair<int, const char*> cases[] = {{0, "#3DDC97"}, {1, "#E3BD7D"}, {2, "#E5484D"}, {3, "#5F6B7E"}};
  for (auto [state, colour] : cases) {
    f.root().connection_state.set(state);
    EXPECT_EQ(f.item("AppShell", 48)["background"], colour);
    // 0x99 is 153, or 60 % of 255: the halo is the dot's colour made translucent.
    EXPECT_EQ(f.item("AppShell", 47)["colour"], std::string(colour) + "99");  // alpha 153
    EXPECT_EQ(f.item("AppShell", 47)["blur"], 8);
  }
  EXPECT_EQ(f.item("AppShell", 12)["text"], "Version ");
  f.root().app_version.set("0.1.12");
  EXPECT_EQ(f.item("AppShell", 12)["text"], "Version 0.1.12");
  EXPECT_EQ(f.item("AppShell", 12)["label"], "Version 0.1.12");
}

TEST(AppShell, AccessibleEntriesAreButtonsWithTheirLabels) {
  RootFixture f;
  f.sign_in();
  for (int k = 0; k < kPageCount; ++k) {
    // The background alone carries the button role; the touch area has no role and the icon no
    // label, so an entry does not appear as several buttons.
    const nlohmann::json bg = f.item("AppShell", 4 + k);
    EXPECT_EQ(bg["role"], "button");
    EXPECT_EQ(bg["label"], page_title(k));
    EXPECT_EQ(f.item("AppShell", 15 + 5 * k)["role"], "text");
    EXPECT_EQ(f.item("AppShell", 15 + 5 * k)["label"], page_title(k));
    EXPECT_EQ(f.item("AppShell", 17 + 5 * k)["role"], "image");
    EXPECT_FALSE(f.item("AppShell", 17 + 5 * k).contains("label"));
    EXPECT_FALSE(f.item("AppShell", 16 + 5 * k).contains("role"));
  }
  EXPECT_EQ(page_title(5), std::string("Konto & Datenschutz"));
  ComponentRc s = f.root().app_shell_slot.instance();
  EXPECT_EQ(s.ops().supported_actions(*s, 4), 0u);
}

TEST(AppShell, SigningOutDestroysTheShellAndSigningInMakesAFreshOne) {
  RootFixture f;
  f.sign_in(4);
  // Weak handles show that sign-out really released both components instead of just hiding them.
  ComponentWeak old_shell(f.root().app_shell_slot.instance());
  ComponentWeak old_bar(f.root().status_bar_slot.instance());
  f.sign_out();
  EXPECT_FALSE(old_shell.lock());
  EXPECT_FALSE(old_bar.lock());
  EXPECT_FALSE(f.has_component("AppShell"));
  EXPECT_FALSE(f.has_component("StatusBar"));
  EXPECT_EQ(f.root().title_row_cache.get().size(), 16u);
  f.root().current_page.set(2);
  f.sign_in(2);
  ComponentRc fresh = f.root().app_shell_slot.instance();
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(ComponentWeak(fresh) == old_shell);
  EXPECT_EQ(shown_pages(f), (std::vector<int>{2}));
  EXPECT_TRUE(f.has_component("StatusBar"));
}

TEST(AppShell, WithoutItsMainWindowItAnswersEmptyValues) {
  ComponentRc kept;
  {
    RootFixture f;
    f.sign_in();
    // The strong handle carries the shell past the end of the fixture, so its way to the main
    // window then leads nowhere and the answers below come from the fallback paths.
    kept = f.root().app_shell_slot.instance();
  }
  ASSERT_TRUE(kept);
  AppShell& s = static_cast<AppShell&>(*kept);
  EXPECT_FALSE(s.root_window());
  EXPECT_EQ(s.ops().item_geometry(s, 0), (ItemRect{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(s.page_host_height.get(), 0);
  std::string label = "x";
  EXPECT_FALSE(s.ops().accessible_text(s, 46, AccessibleKind::Label, label));
  // The static root_window takes its handle by value; a count that comes back to `before` shows
  // that `copy` was consumed and no reference leaked.
  const std::uint32_t before = kept.strong_count();
  ComponentRc copy = kept;
  EXPECT_FALSE(AppShell::root_window(std::move(copy)));
  EXPECT_EQ(kept.strong_count(), before);  // the handed-in handle was released
  kept.reset();
}

}  // namespace
}  // namespace arwk::ui
