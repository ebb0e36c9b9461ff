#pragma once
// Helpers for tests that open a real window on the display server: let it show what the
// window drew, read a pixel of a screenshot, and wait for the first frame of a loaded
// server. Header-only; link arwk_ui_runtime.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/runtime/sdl_window.h"

namespace arwk::ui::uitest {

// Lets the display server show what the window drew.
inline void settle(SdlWindow& w) {
  for (int i = 0; i < 20; ++i) {
    w.pump(10);
    w.present();
  }
  w.present(true);
  SDL_Delay(50);  // the X server draws asynchronously; no fake clock can stand in for it
  w.pump(0);
}

inline std::array<int, 3> pixel(const std::vector<std::uint8_t>& px, int width, int x, int y) {
  const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Settles and takes screenshots until two in a row are alike and the probe point (window
// pixels) is not black: a loaded X server may not have shown the frame yet, or only part
// of it. Waits at most about 6 s.
inline std::vector<std::uint8_t> shown_screenshot(SdlWindow& w, int* sw, int* sh, int probe_x, int probe_y) {
  const int s = static_cast<int>(w.scale());
  std::vector<std::uint8_t> shown, last;
  int shown_w = 0, shown_h = 0;
  for (int i = 0; i < 24; ++i) {
    settle(w);
    std::vector<std::uint8_t> px = w.screenshot(sw, sh);
    if (px.empty() || *sw <= probe_x * s || *sh <= probe_y * s) return px;
    const int pw = *sw, ph = *sh;
    if (pixel(px, pw, probe_x * s, probe_y * s) == std::array<int, 3>{0, 0, 0}) {
      last = std::move(px);  // still black: what the caller gets if nothing else shows
      continue;
    }
    const bool same = px == shown && pw == shown_w && ph == shown_h;
    shown = std::move(px);
    shown_w = pw;
    shown_h = ph;
    if (same) break;
  }
  if (shown.empty()) return last;
  *sw = shown_w;
  *sh = shown_h;
  return shown;
}

// A click through SDL's own event path (what the window handles from its queue).
inline void sdl_click(SdlWindow& w, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(w.sdl_window());
  e.motion.x = x;
  e.motion.y = y;
  w.handle(e);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event b{};
    b.type = type;
    b.button.windowID = SDL_GetWindowID(w.sdl_window());
    b.button.button = SDL_BUTTON_LEFT;
    b.button.x = x;
    b.button.y = y;
    w.handle(b);
  }
}

}  // namespace arwk::ui::uitest
