#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "ui/runtime/sdl_window.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/main_window.h"
#include "ui_fixture/real_window.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;

// A synthetic 1280 x 720 camera frame: a dark wall with a board of rings and sectors.
Image synthetic_frame() {
  const int w = 1280, h = 720;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  const double cx = 640, cy = 360, r = 300;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy) / r;
      const int sector = static_cast<int>(std::floor((std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 20 + 0.5)) % 20;
      std::uint8_t c[3] = {static_cast<std::uint8_t>(40 + y / 24), 38, 44};
      if (d < 0.04) {
        c[0] = 200, c[1] = 30, c[2] = 40;
      } else if (d < 0.09) {
        c[0] = 30, c[1] = 140, c[2] = 60;
      } else if (d < 1.0) {
        const bool ring = (d > 0.58 && d < 0.63) || (d > 0.95);
        const bool odd = sector % 2;
        if (ring) {
          c[0] = odd ? 30 : 200, c[1] = odd ? 140 : 30, c[2] = odd ? 60 : 40;
        } else {
          c[0] = c[1] = c[2] = odd ? 230 : 20;
        }
      } else if (d < 1.3) {
        c[0] = c[1] = c[2] = 15;
      }
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  }
  return Image::from_rgba(w, h, px.data());
}

void fill_root(MainWindow& m, bool playing) {
  m.app_version.set("0.1.12");
  m.account_name.set("Lena Baumgartner");
  m.connection_state.set(0);
  m.web_game_status_text.set("Mit dem Web-Spiel verbunden");
  m.camera_image.set(synthetic_frame());
  m.camera_aspect.set(1280.f / 720.f);
  m.camera_status_text.set("Logitech C920 \xC2\xB7 1280 \xC3\x97 720 \xC2\xB7 30 fps");
  m.camera_status_level.set(0);
  m.calibration_status_text.set("Kalibriert vor 2 Minuten");
  m.calibration_status_level.set(1);
  m.update_status_text.set("Version 0.1.12 ist aktuell");
  m.app_state.set(playing ? "playing" : "idle");
  m.status_text.set(playing ? "Pfeil erkannt: Triple 20" : "Bereit. Starte die Erkennung, um zu werfen.");
  m.hint_text.set("Pfeile nach drei W\xC3\xBCrfen ziehen");
  m.round_number.set(3);
  m.points_sum.set(97);
  m.turn_darts.set(make_model(std::vector<TurnDart>{{"T20", 1, 60, false}, {"S5", 2, 5, true}, {"D16", 3, 32, false}}));
  m.play_notice.set("Board-Ansicht folgt der Kalibrierung");
}

// Both pages drawn with the real fonts at the sizes the program is used at; the pictures
// go to the test output folder (looked at by hand, described in the closing note).
TEST(PlayPictures, BothPagesAtThreeSizes) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "play";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}, std::pair{1000, 660}}) {
    for (int page : {0, 1}) {
      RootFixture f(static_cast<float>(w), static_cast<float>(h), RootFixture::Text::Real);
      fill_root(f.root(), page == 1);
      f.sign_in(page);
      const std::string name = std::string(page == 0 ? "start_" : "play_") + std::to_string(w) + "x" +
                               std::to_string(h) + ".png";
      ASSERT_TRUE(f.window().save_png((dir / name).string()));
      // The frame is drawn: a board pixel in the middle of the picture is not the frame's
      // background.
      const std::vector<std::uint8_t> px = f.window().render_rgba();
      const std::vector<float> frame = f.rect(page == 0 ? "StartPage" : "PlayPage", 6);
      const int x = static_cast<int>(frame[0] + frame[2] / 2), y = static_cast<int>(frame[1] + frame[3] / 2);
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      EXPECT_GT(p[0], 150) << name;  // the red bull
    }
  }
}

void save_rgba(const std::vector<std::uint8_t>& px, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      data[y * stride + x] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The real window switches between the start page and the play page through the sidebar.
TEST(RealPlayWindow, SidebarSwitchesBetweenStartAndPlay) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  std::string error;
  ComponentRc root = create_main_window(&error);
  if (!root) GTEST_SKIP() << "no window: " << error;
  MainWindow& mw = main_window_of(root);
  fill_root(mw, false);
  mw.logged_in.set(true);
  auto w = std::dynamic_pointer_cast<SdlWindow>(mw.window());
  ASSERT_TRUE(w);
  w->update();
  w->show();
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "play";
  std::filesystem::create_directories(dir);
  const int s = static_cast<int>(w->scale());
  auto shell = [&]() -> AppShell& { return static_cast<AppShell&>(*mw.app_shell_slot.instance()); };
  // Sidebar entry k lies at (12, 42 + 16 + 48k), 180 x 44.
  for (int page : {1, 0, 1}) {
    uitest::sdl_click(*w, 100, 42 + 16 + 48 * page + 22);
    w->update();
    EXPECT_EQ(mw.current_page.get(), page);
    EXPECT_TRUE(shell().pages[page].instance());
    EXPECT_FALSE(shell().pages[1 - page].instance());
    // The camera picture's bull in the middle of this page's frame is red once the X server
    // shows the new page; a loaded server may take a while: wait for it, at most about 3 s.
    ItemRect frame;
    ASSERT_TRUE(w->item_rect({ComponentWeak(shell().pages[page].instance()), 6}, frame));
    const int bx = static_cast<int>(frame.x + frame.width / 2) * s;
    const int by = static_cast<int>(frame.y + frame.height / 2) * s;
    int sw = 0, sh = 0;
    std::vector<std::uint8_t> px = uitest::shown_screenshot(*w, &sw, &sh, 640, 20);
    for (int i = 0; i < 40 && !px.empty() && uitest::pixel(px, sw, bx, by)[0] <= 150; ++i) {
      uitest::settle(*w);
      px = w->screenshot(&sw, &sh);
    }
    ASSERT_FALSE(px.empty());
    save_rgba(px, sw, sh, (dir / (std::string("real_window_page") + std::to_string(page) + ".png")).string());
    EXPECT_GT(uitest::pixel(px, sw, bx, by)[0], 150) << page;
  }
  w->hide();
  root->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
