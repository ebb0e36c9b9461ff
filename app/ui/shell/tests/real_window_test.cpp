/*
 * Drives a real SDL window with synthetic mouse, key and text events, and compares its flags,
 * sizes and screenshot pixels with the expected state. Both tests are skipped when there is no
 * display or the window can't be created. Each sets its handlers before sending input, because the
 * buttons and the sign-in page only raise callbacks, and each ends by releasing the window from
 * the root.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "ui/runtime/event_loop.h"
#include "ui/runtime/sdl_window.h"
#include "ui/runtime/line_edit.h"
#include "ui/shell/login_page.h"
#include "ui/shell/login_submit.h"
#include "ui/shell/main_window.h"
#include "ui/shell/window_handlers.h"
#include "ui_fixture/real_window.h"

namespace arwk::ui {
namespace {

using uitest::pixel;
using uitest::sdl_click;
using uitest::settle;
using uitest::shown_screenshot;


TEST(RealMainWindow, OpensAndMaximizesMinimizesClosesThroughItsButtons) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  std::string error;
  ComponentRc root = create_main_window(&error);
  if (!root) GTEST_SKIP() << "no window: " << error;
  MainWindow& mw = main_window_of(root);
  install_window_handlers(root);
  auto w = std::dynamic_pointer_cast<SdlWindow>(mw.window());
  ASSERT_TRUE(w);
  EXPECT_TRUE(SDL_GetWindowFlags(w->sdl_window()) & SDL_WINDOW_BORDERLESS);
  EXPECT_STREQ(SDL_GetWindowTitle(w->sdl_window()), "Arrowmark Brisk");
  int min_w = 0, min_h = 0;
  SDL_GetWindowMinimumSize(w->sdl_window(), &min_w, &min_h);
  EXPECT_EQ(min_w, 1000);
  EXPECT_EQ(min_h, 660);
  EXPECT_FLOAT_EQ(w->width(), 1280);
  EXPECT_FLOAT_EQ(w->height(), 800);
  EXPECT_EQ(mw.login_page_slot.instances().size(), 1u);  // children brought up to date

  w->show();
  int sw = 0, sh = 0;
  // Layout positions are multiplied by the scale to find screenshot pixels, so x = 640 is read at
  // 1280 when the scale is 2. The cast drops any fraction of the scale.
  const int s = static_cast<int>(w->scale());
  std::vector<std::uint8_t> px = shown_screenshot(*w, &sw, &sh, 640, 20);
  ASSERT_EQ(sw, static_cast<int>(1280 * w->scale()));
  EXPECT_EQ(pixel(px, sw, 640 * s, 20 * s), (std::array<int, 3>{0x08, 0x0B, 0x12}));   // title bar
  EXPECT_EQ(pixel(px, sw, 640 * s, 41 * s), (std::array<int, 3>{0x1B, 0x23, 0x33}));   // its bottom line
  EXPECT_EQ(pixel(px, sw, 60 * s, 400 * s), (std::array<int, 3>{0x0B, 0x0F, 0x17}));  // window background
  EXPECT_EQ(pixel(px, sw, 640 * s, 400 * s), (std::array<int, 3>{0x14, 0x1B, 0x28}));  // sign-in card

  // The maximize button: the usable area of the display, glyph "❐"; again: back, "□".
  sdl_click(*w, 1178 + 23, 21);
  settle(*w);
  EXPECT_TRUE(w->is_maximized());
  EXPECT_TRUE(mw.window_maximized.get());
  EXPECT_EQ(mw.maximize_glyph.get(), "❐");
  SDL_Rect usable{};
  SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w->sdl_window()), &usable);
  EXPECT_FLOAT_EQ(w->width(), static_cast<float>(usable.w));
  // The buttons follow the right edge, so their places are worked out again from the new width. At
  // 1920 px close is centred at 1897 and maximize, 56 px to its left, at 1841.
  const int close_x = static_cast<int>(w->width()) - 23;
  sdl_click(*w, close_x - 56, 21);
  settle(*w);
  EXPECT_FALSE(w->is_maximized());
  EXPECT_EQ(mw.maximize_glyph.get(), "□");
  EXPECT_FLOAT_EQ(w->width(), 1280);

  sdl_click(*w, 1122 + 23, 21);
  EXPECT_TRUE(w->is_minimized());
  w->show();
  settle(*w);

  // The close button hides the window and ends the loop, so run() returns.
  ui_loop().post([&] { sdl_click(*w, 1234 + 23, 21); });
  EXPECT_EQ(mw.run(), "");
  EXPECT_TRUE(SDL_GetWindowFlags(w->sdl_window()) & SDL_WINDOW_HIDDEN);
  // Clears the root's reference to the window; w is a shared_ptr and keeps the object alive until
  // it leaves scope.
  root->window_shared->window.reset();
}

// Hands a press and its release directly to the window, without going through SDL's event queue.
// The windowID addresses the event to this window, and the release reuses the key code of the
// press.
void key(SdlWindow& w, SDL_Keycode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(w.sdl_window());
  e.key.keysym.sym = code;
  w.handle(e);
  e.type = SDL_KEYUP;
  w.handle(e);
}

// SDL delivers typed characters as text events, apart from key presses, so fields are filled
// through this and not through key(). snprintf cuts the text to SDL's fixed-size buffer and
// terminates it.
void text_input(SdlWindow& w, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(w.sdl_window());
  std::snprintf(e.text.text, sizeof(e.text.text), "%s", utf8);
  w.handle(e);
}

TEST(RealMainWindow, SignInPageTakesTypedTextAndReturnSubmits) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  std::string error;
  ComponentRc root = create_main_window(&error);
  if (!root) GTEST_SKIP() << "no window: " << error;
  MainWindow& mw = main_window_of(root);
  std::vector<LoginRequest> sent;
  mw.login_submit.set_handler([&] { submit_login(mw, [&](LoginRequest r) { sent.push_back(r); }); });
  auto w = std::dynamic_pointer_cast<SdlWindow>(mw.window());
  ASSERT_TRUE(w);
  w->show();
  settle(*w);
  ComponentRc page = mw.login_page_slot.instance();
  ASSERT_TRUE(page);
  auto& login = static_cast<LoginPage&>(*page);
  ItemRect field;
  ASSERT_TRUE(w->item_rect({ComponentWeak(login.user_slot.instance()), 0}, field));
  // The click gives the user field the focus, and Tab later moves it on to the password; typed
  // text goes to the focused field.
  sdl_click(*w, static_cast<int>(field.x + 20), static_cast<int>(field.y + field.height / 2));
  // The two escaped bytes form one UTF-8 character. The second escape ends before the "r" because
  // that is no hex digit.
  text_input(*w, "J\xC3\xBCrgen");
  key(*w, SDLK_TAB);
  text_input(*w, "geheim");
  key(*w, SDLK_RETURN);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].user, "J\xC3\xBCrgen");
  EXPECT_EQ(sent[0].password, "geheim");
  // Ctrl+Space on the focused sign-in button submits too (no typed text comes with Ctrl).
  int raised = 0;
  // Replaces the first handler, so this submit is counted and adds nothing to sent.
  mw.login_submit.set_handler([&] { ++raised; });
  mw.login_busy.set(false);
  w->set_focus({ComponentWeak(page), LoginPage::kFocusNode});
  SDL_Event space{};
  space.type = SDL_KEYDOWN;
  space.key.windowID = SDL_GetWindowID(w->sdl_window());
  space.key.keysym.sym = SDLK_SPACE;
  space.key.keysym.mod = KMOD_LCTRL;
  w->handle(space);
  EXPECT_EQ(raised, 1);
  int sw = 0, sh = 0;
  std::vector<std::uint8_t> px = shown_screenshot(*w, &sw, &sh, 640, 20);
  ASSERT_FALSE(px.empty());
  const int s = static_cast<int>(w->scale());
  EXPECT_EQ(pixel(px, sw, 640 * s, 20 * s), (std::array<int, 3>{0x08, 0x0B, 0x12}));  // title bar
  w->hide();
  root->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
