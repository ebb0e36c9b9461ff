#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/play/detection_buttons.h"
#include "ui/play/live_view_panel.h"
#include "ui/play/play_page.h"
#include "ui/runtime/keys.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

PlayPage* play_page(RootFixture& f) {
  for (const ComponentRc& c : f.root().app_shell_slot.instances()) {
    ComponentRc p = static_cast<AppShell&>(*c).pages[1].instance();
    if (p) return static_cast<PlayPage*>(p.get());
  }
  return nullptr;
}

std::vector<nlohmann::json> of(RootFixture& f, std::string_view component, int node) {
  return f.find([&](const nlohmann::json& it) { return it["component"] == component && it["node"] == node; });
}

ModelRc darts(int n, int flagged = -1) {
  std::vector<TurnDart> rows;
  const char* segs[3] = {"T20", "S5", "D16"};
  const int pts[3] = {60, 5, 32};
  for (int i = 0; i < n; ++i) rows.push_back({segs[i % 3], i + 1, pts[i % 3], i == flagged});
  return make_model(rows);
}

TEST(PlayPage, StripAt1076) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);  // page 1076 x 758
  f.sign_in(1);
  ASSERT_TRUE(play_page(f));
  const Rect strip = f.rect("PlayPage", 2);
  EXPECT_EQ(strip, (Rect{204 + 18, 42 + 758 - 150, 1040, 132}));
  EXPECT_EQ(f.rect("PlayPage", 16)[2], 250);
  EXPECT_EQ(f.rect("PlayPage", 18)[2], 130);
  const Rect controls = f.rect("PlayPage", 19);
  EXPECT_EQ(controls[2], 210);
  EXPECT_FLOAT_EQ(controls[0] + 210, strip[0] + 1040);
  float cards = 0;
  const std::vector<nlohmann::json> rows = f.find([](const nlohmann::json& it) {
    return it["component"] == "LiveViewPanel" && it["node"] == 0;
  });
  ASSERT_EQ(rows.size(), 3u);
  float x = strip[0] + 250 + 12;
  for (const nlohmann::json& r : rows) {
    const Rect rr = RootFixture::rect(r);
    EXPECT_FLOAT_EQ(rr[0], x);
    EXPECT_FLOAT_EQ(rr[3], 132);
    x += rr[2] + 12;
    cards += rr[2];
  }
  EXPECT_FLOAT_EQ(cards, 390);
  // Camera area and view: H - 182 high, W - 36 wide; the picture centred in it.
  EXPECT_EQ(f.rect("PlayPage", 1), (Rect{222, 60, 1040, 758 - 182}));
  const Rect frame = f.rect("PlayPage", 6);
  EXPECT_FLOAT_EQ(frame[3], 576);
  EXPECT_NEAR(frame[0], 222 + (1040 - 576 * 1.7778) / 2, 0.01);
  // Controls: the start button at the top, the button row at 64, 40 high, 28 px free below.
  const Rect start = f.rect("StartButton", 0);
  EXPECT_EQ(start, (Rect{controls[0], controls[1], 210, 56}));
  const Rect row = f.rect("PlayPage", 31);
  EXPECT_FLOAT_EQ(row[1] - controls[1], 64);
  EXPECT_FLOAT_EQ(row[3], 40);
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 32)[2] + f.rect("PlayPage", 33)[2] + 8, 210);
}

TEST(PlayPage, SwitchBadgeAndStripAt1000x600) {
  RootFixture f(1204, 642, RootFixture::Text::Fixed);  // page 1000 x 600
  f.root().play_notice.set(" ");  // one space counts
  f.sign_in(1);
  const Rect area = f.rect("PlayPage", 1);
  EXPECT_FLOAT_EQ(area[3], 418);
  const Rect sw = f.rect("PlayPage", 4);
  EXPECT_EQ((Rect{sw[0] - area[0], sw[1] - area[1], sw[2], sw[3]}), (Rect{814, 12, 138, 34}));
  const Rect badge = f.rect("PlayPageBadge", 0);
  EXPECT_EQ((Rect{badge[0] - area[0], badge[1] - area[1], badge[2], badge[3]}), (Rect{626, 12, 180, 34}));
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 2)[1] - 42, 450);
  EXPECT_EQ(f.item("PlayPageBadge", 0)["background"], "#0B0F17D8");
  // A notice wider than the plate stays whole and centred, past both sides.
  f.root().play_notice.set(std::string(40, 'N'));  // 40 x 6 = 240
  f.update();
  const Rect text = f.rect("PlayPageBadge", 1);
  EXPECT_FLOAT_EQ(text[2], 240);
  EXPECT_FLOAT_EQ(text[0] - badge[0], -30);
  f.root().play_notice.set("");
  f.update();
  EXPECT_FALSE(f.has_component("PlayPageBadge"));
  // The view switch label, centred with 14 px on each side at most.
  const Rect label = f.rect("PlayPage", 13);
  EXPECT_FLOAT_EQ(label[0] - sw[0], (138 - label[2]) / 2);
}

TEST(PlayPage, DartCardsTable) {
  for (int n = 0; n <= 4; ++n) {
    for (bool playing : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (playing ? " playing" : " stopped"));
      RootFixture f(1280, 800, RootFixture::Text::Fixed);
      f.root().turn_darts.set(darts(n, 1));
      f.root().app_state.set(playing ? "playing" : "stopped");
      f.sign_in(1);
      const std::vector<nlohmann::json> cards =
          f.find([](const nlohmann::json& it) { return it["component"] == "LiveViewPanel" && it["node"] == 0; });
      ASSERT_EQ(cards.size(), 3u);
      const std::vector<nlohmann::json> segments = of(f, "LiveViewPanel", 3);
      const std::vector<nlohmann::json> points = of(f, "LiveViewPanel", 4);
      const std::vector<nlohmann::json> captions = of(f, "LiveViewPanel", 1);
      const char* segs[3] = {"T20", "S5", "D16"};
      const char* pts[3] = {"60 Punkte", "5 Punkte", "32 Punkte"};
      for (int k = 0; k < 3; ++k) {
        const bool thrown = k < n;
        const bool next = playing && k == n;
        EXPECT_EQ(captions[k]["label"], "PFEIL " + std::to_string(k + 1));
        EXPECT_EQ(segments[k]["label"], thrown ? segs[k] : "\xE2\x80\x93") << k;
        EXPECT_EQ(points[k]["label"], thrown ? pts[k] : next ? "wirf!" : "") << k;
        EXPECT_EQ(cards[k]["border_width"], next ? 2 : 1) << k;
        EXPECT_EQ(cards[k]["border_colour"], next ? "#3EC6FF" : thrown ? "#2E4466" : "#1B2333") << k;
        EXPECT_EQ(segments[k]["colour"], thrown ? "#FFFFFF" : "#3A4558") << k;
        EXPECT_EQ(points[k]["colour"], next ? "#3EC6FF" : "#9AA5B6") << k;
      }
      // "KAMERA 2" on the flagged second dart only, 12 px inside the card's right edge.
      const std::vector<nlohmann::json> marks = of(f, "SecondCameraLabel", 0);
      ASSERT_EQ(marks.size(), n >= 2 ? 1u : 0u);
      if (!marks.empty()) {
        const Rect m = RootFixture::rect(marks[0]);
        const Rect card = RootFixture::rect(cards[1]);
        EXPECT_NEAR(m[0] + m[2] + 12, card[0] + card[2], 0.01);
        EXPECT_FLOAT_EQ(m[1] - card[1], 9);
        EXPECT_EQ(marks[0]["label"], "KAMERA 2");
      }
    }
  }
}

TEST(PlayPage, NarrowWindowKeepsTheControlsInsideThePage) {
  RootFixture f(1000, 660, RootFixture::Text::Fixed);  // page 796: the strip 760
  // The cards' widest texts: "T20" and "D16" 57 px (38 px letters), "5 Punkte" 48 px; they
  // need 162 of the 110 px that the fixed cells leave, so the round card gives 52 px.
  f.root().turn_darts.set(darts(3, 1));
  f.sign_in(1);
  const Rect strip = f.rect("PlayPage", 2);
  const Rect controls = f.rect("PlayPage", 19);
  EXPECT_FLOAT_EQ(controls[0] + controls[2], strip[0] + strip[2]);
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 16)[2], 198);
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 21)[2], 198 - 28);  // the status line follows the card
  const std::vector<nlohmann::json> cards = of(f, "LiveViewPanel", 0);
  EXPECT_FLOAT_EQ(RootFixture::rect(cards[0])[2], 57);
  EXPECT_FLOAT_EQ(RootFixture::rect(cards[1])[2], 48);
  // "KAMERA 2" does not fit beside "PFEIL 2" in a 48 px card: one line lower.
  const Rect mark = f.rect("SecondCameraLabel", 0);
  EXPECT_FLOAT_EQ(mark[1] - RootFixture::rect(cards[1])[1], 9 + 13 + 2);
  // The round card never gives up its round row: dot, gap and "RUNDE 1".
  f.root().turn_darts.set(make_model(std::vector<TurnDart>(3, TurnDart{"XXXXXXXX", 1, 0, false})));
  f.update();
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 16)[2], 28 + 12 + 8 + 53);
}

TEST(PlayPage, AnUnchangedTurnListKeepsTheCardsAndStartsNoFade) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  f.root().turn_darts.set(darts(1));
  f.sign_in(1);
  PlayPage* p = play_page(f);
  const std::vector<ComponentRc> before = p->turn_rows.instances();
  f.clock().advance(500);
  f.root().turn_darts.set(darts(1));  // a new model with the same rows
  f.frame();
  EXPECT_EQ(p->turn_rows.instances(), before);
  f.clock().advance(10);
  EXPECT_EQ(of(f, "LiveViewPanel", 0)[0]["background"], "#17243A");
  // A second dart fades its card in over 160 ms.
  f.root().turn_darts.set(darts(2));
  f.frame();
  f.clock().advance(80);
  const std::string mid = of(f, "LiveViewPanel", 0)[1]["background"];
  EXPECT_NE(mid, "#17243A");
  EXPECT_NE(mid, "#0F1520");
  f.clock().advance(80);
  EXPECT_EQ(of(f, "LiveViewPanel", 0)[1]["background"], "#17243A");
  EXPECT_EQ(p->turn_rows.instances(), before);
}

TEST(PlayPage, RoundAndSumTexts) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  w.round_number.set(-1);
  w.points_sum.set(-7);
  f.sign_in(1);
  EXPECT_EQ(f.item("PlayPage", 24)["label"], "RUNDE -1");
  EXPECT_EQ(f.item("PlayPage", 28)["label"], "-7");
  EXPECT_EQ(f.item("PlayPage", 26)["background"], "#5F6B7E");  // not playing: neutral
  w.app_state.set("playing");
  w.status_alert.set(true);
  EXPECT_EQ(f.item("PlayPage", 26)["background"], "#E3BD7D");
  EXPECT_EQ(f.item("PlayPage", 21)["colour"], "#FFB4B6");
  w.status_alert.set(false);
  EXPECT_EQ(f.item("PlayPage", 26)["background"], "#3DDC97");
  EXPECT_EQ(f.item("PlayPage", 21)["colour"], "#F3F6FB");
  // A long status line keeps to the card: it wraps and is cut by the height left.
  w.status_text.set(std::string(400, 'x'));
  const Rect status = f.rect("PlayPage", 21);
  const Rect card = f.rect("PlayPage", 16);
  EXPECT_LE(status[1] + status[3], card[1] + 132 - 14 - 14 - 6);
  const Rect hint = f.rect("PlayPage", 22);
  EXPECT_FLOAT_EQ(hint[1] + hint[3], card[1] + 132 - 14);
}

TEST(PlayPage, StartStopSwapAndCallbacks) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  std::vector<std::string> calls;
  w.start_detection.set_handler([&] { calls.push_back("start"); });
  w.stop_detection.set_handler([&] { calls.push_back("stop"); });
  f.sign_in(1);
  EXPECT_TRUE(f.has_component("StartButton"));
  EXPECT_FALSE(f.has_component("StopButton"));
  f.click_item("StartButton", 5);
  EXPECT_EQ(f.item("StartButton", 1)["border_colour"], "#3EC6FF");
  f.window().key_press({" ", {}, false});
  f.window().key_press({"\n", {}, false});
  f.window().key_press({"x", {}, false});
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "start", "start"}));
  w.app_state.set("playing");
  f.update();
  EXPECT_FALSE(f.has_component("StartButton"));
  const Rect stop = f.rect("StopButton", 0);
  EXPECT_FLOAT_EQ(stop[1], f.rect("PlayPage", 19)[1]);
  EXPECT_FLOAT_EQ(f.rect("PlayPage", 31)[1] - stop[1], 64);
  EXPECT_EQ(f.item("StopButton", 1)["background"], "#161E2D");
  f.click_item("StopButton", 5);
  EXPECT_EQ(calls.back(), "stop");
  w.app_state.set("Playing");
  f.update();
  EXPECT_TRUE(f.has_component("StartButton"));
  EXPECT_EQ(f.item("StartButton", 3)["label"], "STARTEN");
}

TEST(PlayPage, TheSwapWaitsUntilTheButtonsHandlerIsDone) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  ComponentWeak button;
  std::vector<std::string> seen;
  // A handler that answers at once, as a controller on the UI thread might.
  w.start_detection.set_handler([&] {
    w.app_state.set("playing");
    seen.push_back(button.lock() ? "alive" : "gone");
  });
  f.sign_in(1);
  PlayPage* p = play_page(f);
  button = ComponentWeak(p->start_slot.instance());
  f.window().click(f.rect("StartButton", 5)[0] + 10, f.rect("StartButton", 5)[1] + 10);
  EXPECT_EQ(seen, (std::vector<std::string>{"alive"}));
  EXPECT_TRUE(button.lock());  // still there after its handler; swapped at the next update
  f.update();
  EXPECT_FALSE(button.lock());
  EXPECT_TRUE(f.has_component("StopButton"));
}

TEST(PlayPage, RestartOnlyWhilePlayingButAlwaysFocusable) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  int restarts = 0;
  w.restart_detection.set_handler([&] { ++restarts; });
  f.sign_in(1);
  EXPECT_EQ(f.item("PlayPage", 32)["opacity"], 0.45);
  EXPECT_EQ(f.item("PlayPage", 34)["background"], "#121823");
  f.click_item("PlayPage", 37);
  EXPECT_EQ(restarts, 0);
  // Tab order: view switch, start button, restart.
  PlayPage* p = play_page(f);
  for (int i = 0; i < 3; ++i) f.window().key_press({std::string(keys::kTab), {}, false});
  EXPECT_TRUE(p->restart.focus.has_focus.get());
  EXPECT_EQ(f.item("PlayPage", 34)["border_colour"], "#3EC6FF");
  f.window().key_press({"\n", {}, false});
  f.window().key_press({" ", {}, false});
  EXPECT_EQ(restarts, 0);
  w.app_state.set("playing");
  f.update();
  EXPECT_EQ(f.item("PlayPage", 32)["opacity"], 1);
  f.window().key_press({"\n", {}, false});
  f.click_item("PlayPage", 37);
  EXPECT_EQ(restarts, 2);
}

TEST(PlayPage, ViewSwitchTogglesThePageFlag) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  f.sign_in(1);
  EXPECT_EQ(f.item("PlayPage", 13)["label"], "Board-Ansicht");
  f.click_item("PlayPage", 15);
  EXPECT_TRUE(w.page_flag.get());
  EXPECT_EQ(f.item("PlayPage", 13)["label"], "Kamerabild");
  f.window().key_press({" ", {}, false});  // focused by the click; a repeat toggles back
  EXPECT_FALSE(w.page_flag.get());
  f.window().key_press({"\n", {}, false});
  EXPECT_TRUE(w.page_flag.get());
  // The choice survives leaving the page.
  w.current_page.set(0);
  f.update();
  w.current_page.set(1);
  f.update();
  EXPECT_EQ(f.item("PlayPage", 13)["label"], "Kamerabild");
}

TEST(PlayPage, CalibrateSequenceRunsOnTheLivePage) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  w.app_state.set("playing");
  std::vector<std::string> steps;
  ComponentWeak page;
  w.page_selected.set_handler([&](int k) {
    steps.push_back("page_selected " + std::to_string(k) + " at " + std::to_string(w.current_page.get()) +
                    (page.lock() ? " alive" : " gone"));
  });
  w.start_calibration.set_handler([&] { steps.push_back(std::string("calibrate ") + (page.lock() ? "alive" : "gone")); });
  f.sign_in(1);
  page = ComponentWeak(play_page(f)->self());
  f.click_item("PlayPage", 41);
  EXPECT_EQ(steps, (std::vector<std::string>{"page_selected 2 at 2 alive", "calibrate alive"}));
  EXPECT_FALSE(page.lock());
}

TEST(PlayPage, PictureClickDoesNothing) {
  RootFixture f(1280, 800, RootFixture::Text::Fixed);
  MainWindow& w = f.root();
  int clicks = 0;
  w.image_clicked.set_handler([&](float, float) { ++clicks; });
  f.sign_in(1);
  const Rect frame = f.rect("PlayPage", 6);
  f.window().click(frame[0] + frame[2] / 2, frame[1] + frame[3] / 2);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(w.page_flag.get());
  EXPECT_EQ(w.current_page.get(), 1);
}

}  // namespace
}  // namespace arwk::ui
