/*
 * Lays out the calibration page and its right-hand panels in a fixture window and checks
 * rectangles, colours, clicks and keys against exact numbers. The tests set properties on the
 * root, call sign_in(2) to bring up the page, then read drawn items by component name and node
 * number, so inserting a node in one of those components shifts the numbers used here. Fixed text
 * measurement makes widths predictable. After a change that affects layout or swaps a component,
 * update() has to run before the rectangles are read again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/calibration/auto_calibration_panel.h"
#include "ui/calibration/calibration_page.h"
#include "ui/calibration/setup_check_panel.h"
#include "ui/runtime/keys.h"
#include "ui/runtime/scroll_view.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

CalibrationPage* page(RootFixture& f) {
  // The page is looked up through the live shell instance, at the same index 2 that is passed to
  // sign_in. The result is null until that page has been built, so callers sign in first.
  for (const ComponentRc& c : f.root().app_shell_slot.instances()) {
    ComponentRc p = static_cast<AppShell&>(*c).pages[2].instance();
    if (p) return static_cast<CalibrationPage*>(p.get());
  }
  return nullptr;
}

void press(RootFixture& f, const char* key) { f.window().key_press({key, {}, false}); }

TEST(CalibrationPage, ColumnsCardAndPicture) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);  // page 1076 x 758
  f.sign_in(2);
  ASSERT_TRUE(page(f));
  const float W = 1076, H = 758;
  // The 204 and 42 are what the shell takes at the left and top: 1280 - 204 = 1076 and 800 - 42 =
  // 758. Of the page width 394 is not the left column's: three gaps of 18 and the panel's 340. The
  // 36 is the 18 px margin above and below.
  EXPECT_EQ(f.rect("CalibrationPage", 1), (Rect{204 + 18, 42 + 18, W - 394, H - 36}));
  // The panel hangs on the right edge: 340 of width plus a margin of 18 gives the 358.
  EXPECT_EQ(f.rect("AutoCalibrationPanel", 0), (Rect{204 + W - 358, 42 + 18, 340, H - 36}));
  // The card: one line of 14 px (18 high): max(12, 18) + 24.
  const Rect card = f.rect("CalibrationPage", 4);
  EXPECT_FLOAT_EQ(card[3], 42);
  EXPECT_FLOAT_EQ(card[2], W - 394);
  EXPECT_EQ(f.rect("CalibrationPage", 7), (Rect{card[0] + 12, card[1] + 12, 12, 18}));
  // The text starts after the padding of 12, the dot of 12 and a gap of 10, so at 34. With 12 of
  // padding at the right end, 46 of the card's width is not text.
  EXPECT_FLOAT_EQ(f.rect("CalibrationPage", 8)[0], card[0] + 34);
  EXPECT_FLOAT_EQ(f.rect("CalibrationPage", 8)[2], W - 394 - 46);
  // The picture below it, 10 px apart, top-aligned.
  const Rect view = f.rect("CalibrationImageView", 0);
  EXPECT_FLOAT_EQ(view[1], card[1] + 42 + 10);
  // Card, gap and picture share the column's 722 px, which leaves 722 - 42 - 10 = 670 for the
  // picture.
  EXPECT_FLOAT_EQ(view[3], H - 36 - 42 - 10);
  EXPECT_FLOAT_EQ(f.rect("CalibrationImageView", 1)[1], view[1]);
  // An empty text: still 36 high; a three-line text grows the card, the picture shrinks.
  f.root().status_text.set("");
  f.update();
  EXPECT_FLOAT_EQ(f.rect("CalibrationPage", 4)[3], 42);  // an empty text measures one line
  f.root().status_text.set(std::string(200, 'x') + " " + std::string(100, 'y') + " z");
  f.update();
  // The grown height is measured instead of written down, so the test holds for whatever number of
  // lines the text wraps to. What must stay true is that card, gap of 10 and picture still add up
  // to the column height.
  const float grown = f.rect("CalibrationPage", 4)[3];
  EXPECT_GT(grown, 42);
  EXPECT_FLOAT_EQ(f.rect("CalibrationImageView", 0)[3], H - 36 - grown - 10);
  // The long text may only grow the card downwards; the panel beside it must not be pushed
  // sideways.
  EXPECT_EQ(f.rect("AutoCalibrationPanel", 0)[0], 204 + W - 358);
}

TEST(CalibrationPage, ToneAndAlertColours) {
  struct Case {
    bool alert;
    const char* state;
    const char* dot;
    const char* card;
    const char* text;
  };
  // The alert flag wins over the state: "review" is green without it and red with it, and only the
  // alert changes card and text colours. The capitalised "Review" gets the same amber as
  // "calibrating", which pins the comparison as case-sensitive.
  const Case cases[] = {{false, "review", "#3DDC97", "#121A28", "#E6ECF5"},
                        {false, "calibrating", "#E3BD7D", "#121A28", "#E6ECF5"},
                        {false, "Review", "#E3BD7D", "#121A28", "#E6ECF5"},
                        {true, "review", "#E5484D", "#2A1519", "#FFB4B6"}};
  for (const Case& c : cases) {
    // A new fixture for each case, with the properties set before sign_in, means the page comes up
    // in its final colours and no fade from the previous case is in the way.
    RootFixture f(1280, 800, RootFixture::Text::Fixed);
    f.root().status_alert.set(c.alert);
    f.root().app_state.set(c.state);
    f.sign_in(2);
    EXPECT_EQ(f.item("CalibrationPage", 10)["background"], c.dot) << c.state;
    EXPECT_EQ(f.item("CalibrationPage", 4)["background"], c.card) << c.state;
    EXPECT_EQ(f.item("CalibrationPage", 8)["colour"], c.text) << c.state;
    // The glow is the dot's own colour with 99 appended as alpha, so "#3DDC97" must give
    // "#3DDC9799".
    EXPECT_EQ(page(f)->glow.colour.get().to_hex(), std::string(c.dot) + "99");
  }
}

TEST(CalibrationPage, PictureTakesClicksOnlyWhileCalibratingOrInReview) {
  // The empty state and the capitalised "Review" stand for values that match neither accepted word
  // exactly, and they have to behave like "playing".
  for (const char* state : {"calibrating", "review", "playing", "", "Review"}) {
    RootFixture f(1280, 800, RootFixture::Text::Fixed);
    std::vector<std::pair<float, float>> clicks;
    f.root().image_clicked.set_handler([&](float x, float y) { clicks.push_back({x, y}); });
    f.root().app_state.set(state);
    f.sign_in(2);
    const Rect frame = f.rect("CalibrationImageView", 1);
    // The click goes to the centre of the picture's frame. The handler gets fractions of the
    // picture, not pixels, so the expected pair is 0.5 and 0.5 whatever the frame size.
    f.window().click(frame[0] + frame[2] / 2, frame[1] + frame[3] / 2);
    const bool takes = std::string(state) == "calibrating" || std::string(state) == "review";
    // This has to be an ASSERT: with a missing click the test must stop here, before clicks[0]
    // reads from an empty vector.
    ASSERT_EQ(clicks.size(), takes ? 1u : 0u) << state;
    if (takes) {
      EXPECT_NEAR(clicks[0].first, 0.5, 1e-4);
      EXPECT_NEAR(clicks[0].second, 0.5, 1e-4);
    }
    // The pointer still rests on the picture after the click, so the cursor shows whether the
    // picture offers itself as a target in this state.
    EXPECT_EQ(f.window().cursor(), takes ? MouseCursor::Crosshair : MouseCursor::Default) << state;
  }
}

TEST(AutoCalibrationPanel, ButtonsHintAndBottomCell) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  f.sign_in(2);
  const Rect panel = f.rect("AutoCalibrationPanel", 0);
  // The offsets follow from the heights and gaps of 12: 0 + 56 + 12 = 68, then 68 + 56 + 12 = 136.
  // The third button ends at 176, which puts the hint at 188.
  const float ys[3] = {0, 68, 136}, hs[3] = {56, 56, 40};
  for (int k = 0; k < 3; ++k) {
    const Rect g = f.rect("AutoCalibrationPanel", 1 + k);
    EXPECT_FLOAT_EQ(g[1] - panel[1], ys[k]);
    EXPECT_FLOAT_EQ(g[3], hs[k]);
    EXPECT_FLOAT_EQ(g[2], 340);
  }
  const Rect hint = f.rect("AutoCalibrationPanel", 4);
  EXPECT_FLOAT_EQ(hint[1] - panel[1], 188);
  EXPECT_EQ(f.item("AutoCalibrationPanel", 4)["label"],
            "Board leer lassen. Die App sucht Ringe, Dr\xC3\xA4hte und die 20 selbst. Findet sie die 20 nicht "
            "sicher, klickst du im Bild auf das Feld der 20.");
  // The spacer takes the rest while there is no summary.
  const Rect spacer = f.rect("AutoCalibrationSpacer", 0);
  EXPECT_FLOAT_EQ(spacer[1], hint[1] + hint[3] + 12);
  // Top and bottom together prove that the spacer fills the column to its end, whatever height the
  // hint needs.
  EXPECT_FLOAT_EQ(spacer[1] + spacer[3], panel[1] + panel[3]);
  f.root().hint_text.set("x");
  f.update();
  EXPECT_EQ(f.item("AutoCalibrationPanel", 4)["label"], "x");
  // Icons: 20 px at 18 in the search button, 16 px at 12 in the manual button.
  const std::vector<nlohmann::json> icons =
      f.find([](const nlohmann::json& it) { return it["component"] == "IconComponent" && it["node"] == 1; });
  // Two of the three buttons carry an icon. The find result is used by position, search first and
  // manual second, so the count is checked before the indexing.
  ASSERT_EQ(icons.size(), 2u);
  // Both icons are vertically centred in their buttons: (56 - 20) / 2 = 18 and (40 - 16) / 2 = 12.
  EXPECT_FLOAT_EQ(RootFixture::rect(icons[0])[1] - f.rect("AutoCalibrationPanel", 7)[1], 18);
  EXPECT_FLOAT_EQ(RootFixture::rect(icons[0])[2], 20);
  EXPECT_FLOAT_EQ(RootFixture::rect(icons[1])[1] - f.rect("AutoCalibrationPanel", 17)[1], 12);
  EXPECT_FLOAT_EQ(RootFixture::rect(icons[1])[2], 16);
}

TEST(AutoCalibrationPanel, ButtonsByClickAndKeysAcceptOnlyInReview) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  std::vector<std::string> calls;
  w.start_calibration.set_handler([&] { calls.push_back("search"); });
  w.accept_calibration.set_handler([&] { calls.push_back("accept"); });
  w.start_manual_calibration.set_handler([&] { calls.push_back("manual"); });
  f.sign_in(2);
  EXPECT_EQ(f.item("AutoCalibrationPanel", 7)["background"], "#E5484D");  // search primary
  EXPECT_EQ(f.item("AutoCalibrationPanel", 2)["opacity"], 0.45);
  EXPECT_EQ(f.item("AutoCalibrationPanel", 12)["background"], "#121823");
  // The click also gives the search button the focus, so the space and Return that follow raise
  // the signal twice more. Escape adds nothing, which leaves three "search" entries.
  f.click_item("AutoCalibrationPanel", 11);
  press(f, " ");
  press(f, "\n");
  press(f, std::string(keys::kEscape).c_str());
  f.click_item("AutoCalibrationPanel", 16);  // dimmed: nothing
  press(f, std::string(keys::kTab).c_str());  // onto the accept button: focusable
  // The click on the dimmed button must not have moved the focus: Tab starts from the search
  // button and lands on accept. A dimmed button can be focused and shows the ring, but the next
  // two keys raise nothing.
  EXPECT_EQ(f.item("AutoCalibrationPanel", 12)["border_colour"], "#3EC6FF");
  press(f, "\n");
  press(f, " ");
  f.click_item("AutoCalibrationPanel", 21);
  press(f, "\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"search", "search", "search", "manual", "manual"}));

  calls.clear();
  w.app_state.set("review");
  f.update();
  f.frame();  // the fades start with the next frame
  // 200 ms lets the fades run out, so the end colours are read and not a mixture. Without the
  // frame before it the fades would not have started yet.
  f.clock().advance(200);
  EXPECT_EQ(f.item("AutoCalibrationPanel", 7)["background"], "#161E2D");  // search steps back
  EXPECT_EQ(f.item("AutoCalibrationPanel", 2)["opacity"], 1);
  EXPECT_EQ(f.item("AutoCalibrationPanel", 12)["background"], "#E5484D");
  f.click_item("AutoCalibrationPanel", 16);
  press(f, " ");
  EXPECT_EQ(calls, (std::vector<std::string>{"accept", "accept"}));
}

std::vector<SetupCheckLine> lines(int n) {
  std::vector<SetupCheckLine> v;
  // The literal is split after \x9F because the following "e" is itself a hex digit and would be
  // read as part of the escape.
  const char* labels[4] = {"Gr\xC3\xB6\xC3\x9F" "e / Zoom", "Board im Bild", "Blickwinkel", "Kalibrierung"};
  // Levels run 0, 1, 2, 3 and start over, and the odd rows carry a hint. Five lines therefore give
  // the levels 0, 1, 2, 3, 0 and two hints, from rows 1 and 3.
  for (int i = 0; i < n; ++i) v.push_back({labels[i % 4], "gut", i % 2 ? "Kamera etwas h\xC3\xB6her setzen" : "", i % 4});
  return v;
}

TEST(SetupCheckPanel, HeaderRowsAndLevels) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  w.setup_check_summary.set("Gut");
  w.setup_check_level.set(1);
  w.setup_check_rows.set(make_model(lines(5)));
  f.sign_in(2);
  ASSERT_TRUE(f.has_component("SetupCheckPanel"));
  // The check card and the spacer stand in the same place, so one must be absent while the other
  // is present.
  EXPECT_FALSE(f.has_component("AutoCalibrationSpacer"));
  const Rect card = f.rect("SetupCheckPanel", 0);
  const Rect panel = f.rect("AutoCalibrationPanel", 0);
  EXPECT_FLOAT_EQ(card[1] + card[3], panel[1] + panel[3]);
  EXPECT_EQ(f.item("SetupCheckPanel", 3)["label"], "AUFBAU-CHECK");
  EXPECT_EQ(f.item("SetupCheckPanel", 7)["background"], "#E3BD7D");
  EXPECT_EQ(f.item("SetupCheckPanel", 5)["colour"], "#E3BD7D");
  // Title takes the free width: dot and summary at the right end ("Gut" 3 x 6.5 = 19.5 -> 20).
  const Rect summary = f.rect("SetupCheckPanel", 5);
  // The card is 340 wide with 14 of padding on each side, which leaves the 312 of content the
  // summary must end at.
  EXPECT_FLOAT_EQ(summary[0] + summary[2], card[0] + 14 + 312);
  EXPECT_FLOAT_EQ(summary[2], 20);
  // Rows: dots by level, advice only with a hint, in #D9C49A.
  const std::vector<nlohmann::json> dots =
      f.find([](const nlohmann::json& it) { return it["component"] == "SetupCheckRow" && it["node"] == 4; });
  ASSERT_EQ(dots.size(), 5u);
  const char* colours[5] = {"#3DDC97", "#E3BD7D", "#E5484D", "#5F6B7E", "#3DDC97"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dots[i]["background"], colours[i]) << i;
  const std::vector<nlohmann::json> advice =
      f.find([](const nlohmann::json& it) { return it["component"] == "HintText"; });
  EXPECT_EQ(advice.size(), 2u);
  EXPECT_EQ(advice[0]["colour"], "#D9C49A");
  // Detail: 60 % of the line, right-aligned.
  const Rect detail = f.rect("SetupCheckRow", 8);
  const Rect line = f.rect("SetupCheckRow", 5);
  EXPECT_NEAR(detail[2], line[2] * 0.6f, 0.01);
  EXPECT_NEAR(detail[0] + detail[2], line[0] + line[2], 0.01);
  w.setup_check_level.set(-1);
  // A level of -1 gets the same grey as level 3 in the rows. The colour is read with no update()
  // call in between, since a level change swaps no component.
  EXPECT_EQ(f.item("SetupCheckPanel", 7)["background"], "#5F6B7E");
  w.setup_check_summary.set("");
  f.update();
  // The summary text alone decides whether the card exists: the five rows are still set, and the
  // card goes away all the same.
  EXPECT_FALSE(f.has_component("SetupCheckPanel"));
  EXPECT_TRUE(f.has_component("AutoCalibrationSpacer"));
}

TEST(SetupCheckPanel, RowsThatDoNotFitScrollInsteadOfHiding) {
  RootFixture f(1000, 660, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  w.setup_check_summary.set("Nachbessern");
  w.setup_check_level.set(2);
  std::vector<SetupCheckLine> rows = lines(8);
  // The last row is replaced by a level 2 row with a hint, the one a user must not miss when the
  // list is cut off.
  rows.back() = {"Kalibrierung", "fehlt", "Bitte kalibrieren", 2};
  w.setup_check_rows.set(make_model(rows));
  f.sign_in(2);
  const std::vector<nlohmann::json> views =
      f.find([](const nlohmann::json& it) { return it["component"] == "ScrollView" && it["node"] == 0; });
  ASSERT_EQ(views.size(), 1u);
  const Rect area = RootFixture::rect(views[0]);
  EXPECT_GE(area[3], 50);
  auto& panel = static_cast<AutoCalibrationPanel&>(*page(f)->panel_slot.instance());
  // The instance is held in a local for the rest of the test, so the ScrollView reference taken
  // from it below stays valid.
  ComponentRc sv = static_cast<SetupCheckPanel&>(*panel.check_slot.instance()).rows_area_slot.instance();
  auto& scroll = static_cast<ScrollView&>(*sv);
  EXPECT_GT(scroll.vertical_maximum.get(), 0);  // more rows than room: it scrolls
  EXPECT_TRUE(scroll.vertical_bar_shown.get());
  EXPECT_FALSE(scroll.horizontal_bar_shown.get());
  // Rows keep their natural heights (not squeezed); the wheel brings the red last row in.
  const std::vector<nlohmann::json> bodies =
      f.find([](const nlohmann::json& it) { return it["component"] == "SetupCheckRow" && it["node"] == 0; });
  ASSERT_EQ(bodies.size(), 8u);
  // Before scrolling the last row starts below the visible area. Rows squeezed to fit would fail
  // here even if the scroll range were right.
  EXPECT_GT(RootFixture::rect(bodies.back())[1], area[1] + area[3]);
  f.window().pointer_move(area[0] + 100, area[1] + 20);
  // Forty steps are used in place of a computed distance, so the test does not depend on how far
  // one step scrolls.
  for (int i = 0; i < 40; ++i) f.window().wheel(area[0] + 100, area[1] + 20, 0, -120);
  f.update();
  const std::vector<nlohmann::json> after =
      f.find([](const nlohmann::json& it) { return it["component"] == "SetupCheckRow" && it["node"] == 0; });
  const Rect last = RootFixture::rect(after.back());
  // The rectangles are fetched again after the update, as the earlier list holds the positions
  // from before the scroll. Half a pixel is allowed for rounding.
  EXPECT_LE(last[1] + last[3], area[1] + area[3] + 0.5f);
}

}  // namespace
}  // namespace arwk::ui
