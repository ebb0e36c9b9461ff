#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <thread>

#include "ui/runtime/demo/demo_tree.h"
#include "ui/runtime/sdl_window.h"
#include "ui_fixture/real_window.h"

namespace arwk::ui {
namespace {

using uitest::pixel;
using uitest::settle;
using uitest::shown_screenshot;

TEST(SdlWindow, RealFramelessWindowShowsTheTreeAndMinimizesMaximizesCloses) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  ComponentRc root = make_root_component<demo::DemoWindow>();
  std::string error;
  // Made before the window: a window attached to a loop removes its frame timer from it when it goes.
  EventLoop loop;
  std::shared_ptr<SdlWindow> w = SdlWindow::create(root, &error);
  if (!w) GTEST_SKIP() << "no window: " << error;
  root->window_shared->window = w;
  EXPECT_TRUE(SDL_GetWindowFlags(w->sdl_window()) & SDL_WINDOW_BORDERLESS);
  int mw = 0, mh = 0;
  SDL_GetWindowMinimumSize(w->sdl_window(), &mw, &mh);
  EXPECT_EQ(mw, 1000);
  EXPECT_EQ(mh, 660);
  EXPECT_FLOAT_EQ(w->width(), 1280);
  EXPECT_FLOAT_EQ(w->height(), 800);

  w->attach_to_loop(loop);
  w->show();
  int sw = 0, sh = 0;
  std::vector<std::uint8_t> px = shown_screenshot(*w, &sw, &sh, 640, 20);
  ASSERT_EQ(sw, static_cast<int>(1280 * w->scale()));
  ASSERT_EQ(sh, static_cast<int>(800 * w->scale()));
  const int s = static_cast<int>(w->scale());
  EXPECT_EQ(pixel(px, sw, 640 * s, 700 * s), (std::array<int, 3>{0x0B, 0x0F, 0x17}));  // window background
  EXPECT_EQ(pixel(px, sw, 640 * s, 20 * s), (std::array<int, 3>{0x08, 0x0B, 0x12}));   // title bar
  EXPECT_EQ(pixel(px, sw, 200 * s, 380 * s), (std::array<int, 3>{0x14, 0x1B, 0x28}));  // card

  // Hovering the close button turns it red within its 100 ms animation (on a fake UI clock).
  double clock_ms = 1e6;
  set_ui_clock_for_test([&clock_ms] { return clock_ms; });
  w->present(true);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = SDL_GetWindowID(w->sdl_window());
  move.motion.x = 1280 - 10;
  move.motion.y = 30;
  w->handle(move);
  w->present();
  clock_ms += 120;
  update_animations();
  w->present();
  set_ui_clock_for_test({});
  px = shown_screenshot(*w, &sw, &sh, 1280 - 40, 38);
  EXPECT_EQ(pixel(px, sw, (1280 - 40) * s, 38 * s), (std::array<int, 3>{0xE5, 0x48, 0x4D}));

  w->set_maximized(true);
  EXPECT_TRUE(w->is_maximized());
  SDL_Rect usable{};
  SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w->sdl_window()), &usable);
  settle(*w);
  EXPECT_FLOAT_EQ(w->width(), static_cast<float>(usable.w));
  w->set_maximized(false);
  settle(*w);
  EXPECT_FALSE(w->is_maximized());
  EXPECT_FLOAT_EQ(w->width(), 1280);
  w->minimize();
  EXPECT_TRUE(w->is_minimized());
  w->show();

  // Closing from another thread's posted work hides the window and ends the loop.
  std::thread other([&] { loop.post([&] { w->close(); }); });
  loop.run();
  other.join();
  EXPECT_FALSE(loop.running());
  EXPECT_TRUE(SDL_GetWindowFlags(w->sdl_window()) & SDL_WINDOW_HIDDEN);
  root->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
