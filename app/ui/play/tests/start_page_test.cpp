#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/play/start_page.h"
#include "ui/runtime/keys.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

StartPage* start_page(RootFixture& f) {
  for (const ComponentRc& c : f.root().app_shell_slot.instances()) {
    ComponentRc p = static_cast<AppShell&>(*c).pages[0].instance();
    if (p) return static_cast<StartPage*>(p.get());
  }
  return nullptr;
}

// Window sizes whose page area is the page size named (the sidebar 204, the title bar 42).
struct PageSize {
  float w, h;
};
RootFixture::Text fixed() { return RootFixture::Text::Fixed; }

TEST(StartPage, LayoutTable) {
  struct Case {
    PageSize page;
    float aspect;
    float left_w, camera_h, steps_y;  // steps_y: relative to the left column
    float frame_x, frame_w;           // the picture inside the camera view
  };
  const Case cases[] = {
      {{796, 618}, 1.7777778f, 382, 214.875f, 228.875f, 0, 382},
      {{1716, 1038}, 1.7777778f, 1302, 732.375f, 746.375f, 0, 1302},
      {{1716, 700}, 1.7777778f, 1302, 514, 528, 194.11f, 913.78f},
      {{1076, 758}, 0, 662, 758 - 186, 758 - 186 + 14, 331, 0},  // no aspect: the height cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page.w) + "x" + std::to_string(c.page.h));
    RootFixture f(c.page.w + 204, c.page.h + 42, fixed());
    f.root().camera_aspect.set(c.aspect);
    f.sign_in(0);
    ASSERT_TRUE(start_page(f));
    EXPECT_EQ(f.rect("StartPage", 0), (Rect{204, 42, c.page.w, c.page.h}));
    const Rect left = f.rect("StartPage", 1);
    EXPECT_EQ(left, (Rect{204 + 18, 42 + 18, c.left_w, c.page.h - 36}));
    EXPECT_EQ(f.rect("StartPage", 2), (Rect{204 + 18 + c.left_w + 18, 60, 360, c.page.h - 36}));
    const Rect camera = f.rect("StartPage", 3);
    EXPECT_FLOAT_EQ(camera[2], c.left_w);
    EXPECT_NEAR(camera[3], c.camera_h, 1e-3);
    EXPECT_NEAR(f.rect("StartPage", 4)[1] - left[1], c.steps_y, 1e-3);
    const Rect frame = f.rect("StartPage", 6);
    EXPECT_NEAR(frame[0] - camera[0], c.frame_x, 0.01);
    EXPECT_NEAR(frame[2], c.frame_w, 0.01);
    EXPECT_FLOAT_EQ(frame[1], camera[1]);  // top-aligned
    // The three cards share the row's width less the two gaps, each as high as the row.
    float cards = 0;
    for (int k = 0; k < 3; ++k) {
      const Rect card = f.rect("StartPage", 12 + k);
      EXPECT_FLOAT_EQ(card[3], f.rect("StartPage", 4)[3]);
      cards += card[2];
    }
    EXPECT_NEAR(cards, c.left_w - 24, 0.01);  // window coordinates in floats
    EXPECT_GE(f.rect("StartPage", 4)[3], 96);
    // The hint ends at the right column's bottom.
    const Rect hint = f.rect("StartPage", 39);
    EXPECT_FLOAT_EQ(hint[1] + hint[3], 42 + c.page.h - 18);
  }
}

TEST(StartPage, ReadinessCardAndButtonRows) {
  RootFixture f(1000, 660, fixed());
  f.sign_in(0);
  const Rect right = f.rect("StartPage", 2);
  const Rect card = f.rect("StartPage", 33);
  EXPECT_EQ(card[0], right[0]);
  EXPECT_EQ(card[2], 360);
  // 20 + 14 (state line) + 12 + 19 (status line, one line of 15 px) + 12 + 56 + 12 + 40 + 20.
  EXPECT_FLOAT_EQ(card[3], 205);
  EXPECT_EQ(f.rect("StartPage", 40), (Rect{card[0] + 20, card[1] + 20, 320, 14}));
  EXPECT_EQ(f.rect("StartPage", 42), (Rect{card[0] + 20, card[1] + 20 + 14 + 12 + 19 + 12, 320, 56}));
  EXPECT_EQ(f.rect("StartPage", 43)[3], 40);
  // Main row: 20 px icon, 8 px gap, "STARTEN" (7 x 10.5 = 73.5, rounded up to 74), centred.
  const Rect main = f.rect("StartPage", 44);
  const float group = 20 + 8 + 74;
  const Rect label = f.rect("StartPage", 46);
  EXPECT_FLOAT_EQ(label[0] - main[0], 14 + (292 - group) / 2 + 28);
  EXPECT_FLOAT_EQ(label[2], 74);
  EXPECT_FLOAT_EQ(label[3], 56);
  const Rect icon = f.rect("IconComponent", 1);  // the first icon: the target, 18 px from the top
  EXPECT_FLOAT_EQ(icon[1] - main[1], 18);
  EXPECT_FLOAT_EQ(icon[0] - main[0], 14 + (292 - group) / 2);
  EXPECT_EQ(f.item("StartPage", 44)["role"], "button");
  EXPECT_EQ(f.item("StartPage", 44)["label"], "STARTEN");
  EXPECT_EQ(f.item("StartPage", 49)["label"], "Kalibrieren");

  // A longer status line wraps at 320 px and grows the card; the tiles move down by as much.
  const float tile_y = f.rect("StartPage", 34)[1];
  f.root().status_text.set(std::string(50, 'x') + " " + std::string(10, 'y'));  // 50 x 7.5 = 375 > 320
  f.update();
  EXPECT_FLOAT_EQ(f.rect("StartPage", 33)[3], 205 + 19);
  EXPECT_FLOAT_EQ(f.rect("StartPage", 34)[1], tile_y + 19);
  EXPECT_EQ(f.item("StartPage", 41)["colour"], "#E6ECF5");
  f.root().status_alert.set(true);
  EXPECT_EQ(f.item("StartPage", 41)["colour"], "#FFB4B6");
}

TEST(StartPage, TilesShrinkEquallyTo54AndNoFurther) {
  std::string longer;
  for (int i = 0; i < 20; ++i) longer += "Statuszeile ";
  struct Case {
    float page_h;
    float tile_h;
  };
  // Column 582: card 205, hint 2 lines of 12 px (30), 6 gaps (72): 275 for four tiles.
  const Case cases[] = {{618, 275.f / 4}, {500, 54}};
  for (const Case& c : cases) {
    RootFixture f(1000, c.page_h + 42, fixed());
    f.root().camera_status_text.set(longer);
    f.root().calibration_status_text.set(longer);
    f.root().web_game_status_text.set(longer);
    f.root().update_status_text.set(longer);
    f.sign_in(0);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.rect("StartPage", 34 + k)[3], c.tile_h) << c.page_h << " " << k;
  }
  // Short texts: every tile is 54 (its content needs 20 + 14 + 2 + 17 = 53).
  RootFixture f(1000, 660, fixed());
  f.root().camera_status_text.set("Bereit");
  f.sign_in(0);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.rect("StartPage", 34 + k)[3], 54);
  // Tile rule: columns 10 px inside, touch area over the whole tile, dot and glow alike.
  const Rect tile = f.rect("StartPage", 34);
  EXPECT_FLOAT_EQ(f.rect("StartPage", 54)[1] - tile[1], 10);
  EXPECT_FLOAT_EQ(f.rect("StartPage", 54)[3], 34);
  EXPECT_EQ(f.rect("StartPage", 57), tile);
  EXPECT_EQ(f.rect("StartPage", 58), f.rect("StartPage", 59));
  EXPECT_FLOAT_EQ(f.rect("StartPage", 59)[0] - tile[0], 14);
  EXPECT_FLOAT_EQ(f.rect("StartPage", 59)[2], 12);
}

TEST(StartPage, StepsDoneFlags) {
  struct Case {
    int camera_level, calibration_level;
    std::string state;
    bool step1, step2, step3;
  };
  const Case cases[] = {
      {0, 0, "playing", true, true, true},   {1, 1, "Playing", false, true, false},
      {2, 2, "playing ", false, false, false}, {3, 3, "", false, false, false},  // the start values: not done
      {-1, 7, "calibrating", false, false, false}, {0, 2, "review", true, false, false},
  };
  for (const Case& c : cases) {
    RootFixture f(1280, 800, fixed());
    f.root().camera_status_level.set(c.camera_level);
    f.root().calibration_status_level.set(c.calibration_level);
    f.root().app_state.set(c.state);
    f.sign_in(0);
    StartPage* p = start_page(f);
    ASSERT_TRUE(p);
    SCOPED_TRACE(c.state);
    const bool done[3] = {c.step1, c.step2, c.step3};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p->steps[k].done.get(), done[k]) << k;
      EXPECT_EQ(f.item("StartPage", 18 + 6 * k)["label"], done[k] ? "\xE2\x9C\x93" : std::to_string(k + 1));
    }
    const bool running = c.state == "playing";
    EXPECT_EQ(f.item("StartPage", 40)["label"],
              running ? "ERKENNUNG L\xC3\x84UFT" : "BEREIT F\xC3\x9CR DEN N\xC3\x84" "CHSTEN WURF");
    EXPECT_EQ(f.item("StartPage", 46)["label"], running ? "ZUM SPIEL" : "STARTEN");
  }
  // The default before any view state (calibration level 3) leaves step 2 open.
  RootFixture f(1280, 800, fixed());
  f.sign_in(0);
  EXPECT_FALSE(start_page(f)->steps[1].done.get());
}

TEST(StartPage, TileLevelsAndTexts) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  w.camera_status_text.set("Kamera bereit");
  w.camera_status_level.set(0);
  w.calibration_status_level.set(2);
  w.connection_state.set(1);
  w.update_available.set(true);
  f.sign_in(0);
  EXPECT_EQ(f.item("StartPage", 61)["label"], "Kamera bereit");
  EXPECT_EQ(f.item("StartPage", 60)["label"], "Kamera");
  EXPECT_EQ(f.item("StartPage", 62)["label"], "\xE2\x80\xBA");
  EXPECT_EQ(f.item("StartPage", 59)["background"], "#3DDC97");
  EXPECT_EQ(f.item("StartPage", 59 + 9)["background"], "#E5484D");
  EXPECT_EQ(f.item("StartPage", 59 + 18)["background"], "#E3BD7D");
  EXPECT_EQ(f.item("StartPage", 59 + 27)["background"], "#E3BD7D");
  StartPage* p = start_page(f);
  EXPECT_EQ(p->tiles[1].glow.colour.get().to_hex(), "#E5484D99");
  w.update_available.set(false);
  w.connection_state.set(4);
  EXPECT_EQ(f.item("StartPage", 59 + 27)["background"], "#3DDC97");
  EXPECT_EQ(f.item("StartPage", 59 + 18)["background"], "#5F6B7E");
}

TEST(StartPage, MainButtonByClickAndKeys) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  int starts = 0;
  w.start_detection.set_handler([&] { ++starts; });
  f.sign_in(0);
  f.click_item("StartPage", 48);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(f.item("StartPage", 44)["border_colour"], "#3EC6FF");  // focused by the click
  for (const char* key : {"\n", " ", "\n", " "}) f.window().key_press({key, {}, false});  // repeats count
  EXPECT_EQ(starts, 5);
  f.window().key_press({"a", {}, false});
  f.window().key_press({std::string(keys::kEscape), {}, false});
  EXPECT_EQ(starts, 5);
  EXPECT_EQ(w.current_page.get(), 0);  // not running: the page stays
}

TEST(StartPage, ZumSpielLeadsToThePlayPageThenStarts) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  w.app_state.set("playing");
  std::vector<std::string> steps;
  ComponentWeak page;
  w.page_selected.set_handler([&](int k) { steps.push_back("page_selected " + std::to_string(k) + " at " +
                                                            std::to_string(w.current_page.get())); });
  w.start_detection.set_handler([&] { steps.push_back(std::string("start ") + (page.lock() ? "alive" : "gone")); });
  f.sign_in(0);
  page = ComponentWeak(start_page(f)->self());
  f.click_item("StartPage", 48);
  EXPECT_EQ(steps, (std::vector<std::string>{"page_selected 1 at 1", "start alive"}));
  EXPECT_FALSE(page.lock());  // gone after the update
  EXPECT_TRUE(f.has_component("PlayPage"));
}

TEST(StartPage, CalibrateSequenceRunsOnTheLivePage) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  std::vector<std::string> steps;
  ComponentWeak page;
  w.page_selected.set_handler([&](int k) {
    steps.push_back("page_selected " + std::to_string(k) + " at " + std::to_string(w.current_page.get()) +
                    (page.lock() ? " alive" : " gone"));
  });
  w.start_calibration.set_handler([&] { steps.push_back(std::string("calibrate ") + (page.lock() ? "alive" : "gone")); });
  f.sign_in(0);
  page = ComponentWeak(start_page(f)->self());
  f.click_item("StartPage", 53);
  EXPECT_EQ(steps, (std::vector<std::string>{"page_selected 2 at 2 alive", "calibrate alive"}));
  EXPECT_EQ(w.current_page.get(), 2);
  EXPECT_FALSE(page.lock());

  // By key on a fresh page: Return on the calibrate button.
  steps.clear();
  w.current_page.set(0);
  f.update();
  page = ComponentWeak(start_page(f)->self());
  f.window().key_press({std::string(keys::kTab), {}, false});
  f.window().key_press({std::string(keys::kTab), {}, false});
  f.window().key_press({"\n", {}, false});
  EXPECT_EQ(steps, (std::vector<std::string>{"page_selected 2 at 2 alive", "calibrate alive"}));
}

TEST(StartPage, TilesLeadToTheirPagesAndHover) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  std::vector<std::pair<int, int>> raised;
  w.page_selected.set_handler([&](int k) { raised.push_back({k, w.current_page.get()}); });
  int calibrations = 0;
  w.start_calibration.set_handler([&] { ++calibrations; });
  f.sign_in(0);
  const int pages[4] = {3, 2, 5, 4};
  for (int k = 0; k < 4; ++k) {
    w.current_page.set(0);
    f.update();
    f.click_item("StartPage", 57 + 9 * k);
    ASSERT_EQ(raised.size(), static_cast<std::size_t>(k + 1));
    EXPECT_EQ(raised.back(), (std::pair<int, int>{pages[k], pages[k]}));
  }
  EXPECT_EQ(calibrations, 0);  // the calibration tile only shows the page

  w.current_page.set(0);
  f.update();
  EXPECT_EQ(f.item("StartPage", 34)["background"], "#141B28");
  f.hover_item("StartPage", 57 + 9);
  EXPECT_EQ(f.item("StartPage", 35)["border_colour"], "#3A4A66");  // at once
  EXPECT_EQ(f.item("StartPage", 34)["border_colour"], "#263146");  // the others stay
  f.clock().advance(60);
  const std::string half = f.item("StartPage", 35)["background"];
  EXPECT_NE(half, "#141B28");
  EXPECT_NE(half, "#182133");
  f.clock().advance(60);
  EXPECT_EQ(f.item("StartPage", 35)["background"], "#182133");
  EXPECT_EQ(f.item("StartPage", 34)["background"], "#141B28");
}

TEST(StartPage, PictureClickDoesNothingAndMessageShows) {
  RootFixture f(1280, 800, fixed());
  MainWindow& w = f.root();
  int clicks = 0;
  w.image_clicked.set_handler([&](float, float) { ++clicks; });
  f.sign_in(0);
  f.click_item("StartPage", 11);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(w.current_page.get(), 0);
  EXPECT_FALSE(f.has_component("CameraImageMessage"));
  w.camera_message.set("Keine Kamera gefunden");
  f.update();
  EXPECT_TRUE(f.has_component("CameraImageMessage"));
  EXPECT_EQ(f.rect("CameraImageMessage", 0), f.rect("StartPage", 6));
}

TEST(StartPage, RebuiltOnEveryVisit) {
  RootFixture f(1280, 800, fixed());
  f.sign_in(0);
  f.click_item("StartPage", 48);  // focuses the main button
  ComponentWeak first(start_page(f)->self());
  f.root().current_page.set(1);
  f.update();
  EXPECT_FALSE(first.lock());
  f.root().current_page.set(0);
  f.update();
  EXPECT_EQ(f.item("StartPage", 44)["border_colour"], "#E5484D");  // no focus kept
}

}  // namespace
}  // namespace arwk::ui
