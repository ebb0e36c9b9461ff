/*
 * Checks the words, dot colours and sizes of the two status pills in the title bar. Each test
 * signs in first, because the status bar exists only then, and sets levels on the root, from where
 * they reach the bar. Widths are derived from the label text, so a changed word moves the bar's
 * left edge.
 */
#include <gtest/gtest.h>

#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

TEST(StatusBar, ConnectionPillWordAndDotPerState) {
  struct Case {
    int state;
    const char* label;
    const char* dot;
  };
  // States 2 and 3 share a word and differ in the dot alone. Values outside 0 to 3, here -1 and 7,
  // are shown like 3.
  const Case cases[] = {{0, "Web-Spiel verbunden", "#3DDC97"},
                        {1, "Angemeldet", "#E3BD7D"},
                        {2, "Offline", "#E5484D"},
                        {3, "Offline", "#5F6B7E"},
                        {-1, "Offline", "#5F6B7E"},
                        {7, "Offline", "#5F6B7E"}};
  RootFixture f;
  f.sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    f.root().connection_state.set(c.state);
    EXPECT_EQ(f.item("StatusBar", 9)["text"], c.label);
    EXPECT_EQ(f.item("StatusBar", 9)["label"], c.label);
    EXPECT_EQ(f.item("StatusBar", 10)["background"], c.dot);
    // The camera pill keeps its word and its own level's colour.
    EXPECT_EQ(f.item("StatusBar", 5)["text"], "Kamera");
    EXPECT_EQ(f.item("StatusBar", 6)["background"], "#5F6B7E");
  }
  // connection_state is still 7 from the last case, so its dot must stay grey while the camera's
  // turns green.
  f.root().camera_status_level.set(0);
  EXPECT_EQ(f.item("StatusBar", 6)["background"], "#3DDC97");
  EXPECT_EQ(f.item("StatusBar", 10)["background"], "#5F6B7E");
}

TEST(StatusBar, PillsTakeTheirLabelsWidthAndTheBarFollows) {
  RootFixture f;
  f.sign_in();
  // "Kamera": 6 characters of 5.5 px, rounded up to 33; "Offline": 39 (38.5 rounded up).
  const Rect bar = f.rect("StatusBar", 0);
  // Each pill adds 35 px to its label: 24 before it (9 margin, 8 dot, 7 gap) and 11 after. With 8
  // px between the pills and 12 at the end, the bar is 68 + 8 + 74 + 12 = 162 wide.
  EXPECT_EQ(bar[2], (33 + 35) + 8 + (39 + 35) + 12);
  const Rect cam = f.rect("StatusBar", 3);
  EXPECT_EQ(cam, (Rect{bar[0], 9, 68, 24}));
  const Rect conn = f.rect("StatusBar", 7);
  EXPECT_EQ(conn, (Rect{bar[0] + 68 + 8, 9, 74, 24}));
  EXPECT_EQ(f.rect("StatusBar", 4), (Rect{cam[0] + 9, 9, 8, 24}));     // dot cell
  EXPECT_EQ(f.rect("StatusBar", 6), (Rect{cam[0] + 9, 17, 8, 8}));     // dot, centred
  EXPECT_EQ(f.rect("StatusBar", 5), (Rect{cam[0] + 24, 9, 33, 24}));   // label
  const nlohmann::json pill = f.item("StatusBar", 3);
  EXPECT_EQ(pill["background"], "#121A27");
  EXPECT_EQ(pill["border_colour"], "#222C3D");
  EXPECT_EQ(pill["border_radius"], 12);
  EXPECT_EQ(f.item("StatusBar", 5)["font_size"], 11);
  EXPECT_EQ(f.item("StatusBar", 5)["colour"], "#C4CEDE");

  // A longer word widens the connection pill and the bar by the difference; the buttons stay.
  f.root().connection_state.set(0);  // "Web-Spiel verbunden": 19 characters, 104.5 -> 105
  // The bar grows from 162 to 228 px. Its right end stays at 1112, so its left edge moves from 950
  // to 884.
  const Rect wider = f.rect("StatusBar", 0);
  EXPECT_EQ(wider[2], bar[2] + (105 - 39));
  EXPECT_EQ(wider[0] + wider[2] + 10, 1122);
  EXPECT_EQ(f.rect("StatusBar", 7)[2], 105 + 35);
  EXPECT_EQ(f.rect("StatusBar", 7)[1], 9);
  EXPECT_EQ(f.rect("MainWindow", 12)[0], 1122);
}

TEST(StatusBar, ReportsItsConstraintsWithoutStretch) {
  RootFixture f;
  f.sign_in();
  ComponentRc bar = f.root().status_bar_slot.instance();
  ASSERT_TRUE(bar);
  const LayoutConstraints h = bar.ops().layout_info(*bar, Orientation::Horizontal);
  EXPECT_FLOAT_EQ(h.preferred, 68 + 8 + 74 + 12);
  EXPECT_FLOAT_EQ(h.min, 68 + 8 + 74 + 12);
  EXPECT_FLOAT_EQ(h.stretch, 0);
  // The bar asks for the 24 px of its pills, although the title row gives it the full 42.
  const LayoutConstraints v = bar.ops().layout_info(*bar, Orientation::Vertical);
  EXPECT_FLOAT_EQ(v.min, 24);
  EXPECT_FLOAT_EQ(v.preferred, 24);
  EXPECT_EQ(bar.ops().item_geometry(*bar, 11), ItemRect{});
}

}  // namespace
}  // namespace arwk::ui
