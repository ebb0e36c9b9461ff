/*
 * Ties a WindowCore to one borderless SDL2 window: SDL events enter through pump() and handle(),
 * and pixels leave through present(). create() makes the window hidden; attach_to_loop() then
 * gives the loop pump() as its wait and adds a repeating timer that steps animations and draws.
 * The core works in logical points, and apply_size_from_sdl() refreshes its size together with the
 * pixel scale. Maximizing can start in set_maximized() or in the window system, and two flags keep
 * the cases apart because they are undone differently. The loop is held as a raw pointer and must
 * outlive the window.
 */
#include "ui/runtime/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace arwk::ui {

namespace {
constexpr float kWheelStepPx = 48;

// SDL_RegisterEvents hands out a new number on each call, so the static keeps the first one and
// later calls return it.
Uint32 wake_event_type() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

// Tells the window system which points act as resize handles. With the 6 px border and a width of
// 800, x from 0 to 5 is the left edge and x from 794 to 799 the right. A maximized window has no
// handles.
SDL_HitTestResult SDLCALL hit_test(SDL_Window* win, const SDL_Point* p, void* data) {
  auto* self = static_cast<SdlWindow*>(data);
  if (self->is_maximized()) return SDL_HITTEST_NORMAL;
  int w = 0, h = 0;
  SDL_GetWindowSize(win, &w, &h);
  const int b = static_cast<int>(kResizeBorderPx);
  const bool left = p->x < b, right = p->x >= w - b, top = p->y < b, bottom = p->y >= h - b;
  // A corner point also lies on two edges, so corners are tested first; with the edges first, no
  // corner would be reported.
  if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
  if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
  if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (top) return SDL_HITTEST_RESIZE_TOP;
  if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
  if (left) return SDL_HITTEST_RESIZE_LEFT;
  if (right) return SDL_HITTEST_RESIZE_RIGHT;
  return SDL_HITTEST_NORMAL;
}

PointerButton button_of(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return PointerButton::Left;
    case SDL_BUTTON_RIGHT: return PointerButton::Right;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    default: return PointerButton::Other;
  }
}

// Keys that do not come as typed text.
std::string special_key(SDL_Keycode k, bool shift) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return std::string(keys::kReturn);
    case SDLK_TAB: return std::string(shift ? keys::kBacktab : keys::kTab);
    case SDLK_BACKSPACE: return std::string(keys::kBackspace);
    case SDLK_DELETE: return std::string(keys::kDelete);
    case SDLK_ESCAPE: return std::string(keys::kEscape);
    case SDLK_UP: return std::string(keys::kUp);
    case SDLK_DOWN: return std::string(keys::kDown);
    case SDLK_LEFT: return std::string(keys::kLeft);
    case SDLK_RIGHT: return std::string(keys::kRight);
    case SDLK_HOME: return std::string(keys::kHome);
    case SDLK_END: return std::string(keys::kEnd);
    case SDLK_PAGEUP: return std::string(keys::kPageUp);
    case SDLK_PAGEDOWN: return std::string(keys::kPageDown);
    // Empty means the key is not a special one; handle() tests for that before it tries the
    // keycode itself.
    default: return {};
  }
}

// Each KMOD mask covers the left and the right key, so either one sets the modifier.
KeyModifiers modifiers_of(Uint16 mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
}

// Xlib's default handler ends the process on a protocol error. screenshot() installs the one below
// for a moment to count errors instead, so a failed read only leads to its fallback.
int x_error_seen = 0;
int SDLCALL ignore_x_error(Display*, XErrorEvent*) {
  ++x_error_seen;
  return 0;
}
}  // namespace

SdlWindow::SdlWindow(float w, float h) : WindowCore(w, h) {}

std::shared_ptr<SdlWindow> SdlWindow::create(const ComponentRc& root, std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  LayoutConstraints hc = root.ops().layout_info(*root, Orientation::Horizontal);
  LayoutConstraints vc = root.ops().layout_info(*root, Orientation::Vertical);
  // The preferred size loses its fraction here, and a size of zero or less falls back to 800 by
  // 600.
  const int w = hc.preferred > 0 ? static_cast<int>(hc.preferred) : 800;
  const int h = vc.preferred > 0 ? static_cast<int>(vc.preferred) : 600;
  std::shared_ptr<SdlWindow> self(new SdlWindow(static_cast<float>(w), static_cast<float>(h)));
  self->window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN |
                                       SDL_WINDOW_ALLOW_HIGHDPI);
  // Returning null drops the only owner of self, so the destructor also has to cope with a null
  // window_.
  if (!self->window_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(self->window_, static_cast<int>(hc.min), static_cast<int>(vc.min));
  // SDL keeps this raw pointer for its callback, so the object has to live as long as the SDL
  // window, which its destructor destroys.
  SDL_SetWindowHitTest(self->window_, hit_test, self.get());
  self->set_root(root);
  ItemRef first = root.ops().item_at(*root, 0);
  if (first.kind() == ItemKind::Window) self->set_title(first.as<WindowItem>().title.get_untracked());
  // The window may not have got the size asked for, so size and scale are read back from SDL.
  self->apply_size_from_sdl();
  // Asks for SDL_TEXTINPUT events, which handle() needs for plain typed characters; its key-down
  // branch passes on only special keys and shortcuts.
  SDL_StartTextInput();
  return self;
}

SdlWindow::~SdlWindow() {
  // The timer and the platform hooks capture this, so both are taken off the loop before the
  // window they use is destroyed.
  if (loop_ && frame_timer_) loop_->remove_timer(frame_timer_);
  if (loop_) loop_->set_platform({});
  for (void* c : cursors_)
    if (c) SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
  if (window_) SDL_DestroyWindow(window_);
}

void SdlWindow::apply_size_from_sdl() {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  // 1600 pixels across 800 points give a scale of 2. A width of 0 gives 1 and avoids a division by
  // zero.
  scale_ = w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.f;
  set_size(static_cast<float>(w), static_cast<float>(h));
  request_redraw();
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::set_icon(const Image& image) {
  if (image.empty()) return;
  const int w = image.width(), h = image.height();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  image.draw(cr, 0, 0, w, h, true, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // SDL wraps cairo's memory here without copying it, so the cairo surface is flushed before this
  // and destroyed only after the icon is freed. Both formats are 32-bit ARGB in native byte order.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(s), w, h, 32,
                                                         cairo_image_surface_get_stride(s), SDL_PIXELFORMAT_ARGB8888);
  if (icon) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  cairo_surface_destroy(s);
}

void SdlWindow::show() {
  WindowCore::show();
  SDL_ShowWindow(window_);
  minimized_ = false;
  request_redraw();
}

void SdlWindow::hide() {
  WindowCore::hide();
  SDL_HideWindow(window_);
}

void SdlWindow::close() {
  hide();
  if (loop_) loop_->quit();
}

void SdlWindow::minimize() {
  SDL_MinimizeWindow(window_);
  // Set at once, because SDL's own flag may follow only when the window system answers. show() or
  // a restored event clears it.
  minimized_ = true;
}

bool SdlWindow::is_minimized() const {
  return minimized_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

// A frameless window is maximized by the toolkit itself: it takes the usable area of its
// display and gives back its old place on restore, with or without a window manager.
void SdlWindow::set_maximized(bool maximized) {
  if (maximized == maximized_) return;
  if (!maximized && system_maximized_) {
    // The window system maximized it; let it restore its own state.
    system_maximized_ = false;
    // system_maximized_ is already false here, so the restored event that follows does not report
    // the change a second time.
    SDL_RestoreWindow(window_);
    maximized_ = false;
    apply_size_from_sdl();
    report_maximized(false);
    return;
  }
  if (maximized) {
    // The old place has to be read before the window moves; the else branch puts it back.
    SDL_GetWindowPosition(window_, &restore_x_, &restore_y_);
    SDL_GetWindowSize(window_, &restore_w_, &restore_h_);
    SDL_Rect r{0, 0, 0, 0};
    // SDL gives a negative index when it fails, and the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    // Usable bounds leave out panels and docks; when SDL cannot tell them, the whole display is
    // taken.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
    SDL_SetWindowPosition(window_, r.x, r.y);
    SDL_SetWindowSize(window_, r.w, r.h);
  } else {
    SDL_SetWindowSize(window_, restore_w_, restore_h_);
    SDL_SetWindowPosition(window_, restore_x_, restore_y_);
  }
  maximized_ = maximized;
  apply_size_from_sdl();
  report_maximized(maximized);
}

// The move follows the pointer until the button is released.
void SdlWindow::start_window_drag() {
  if (maximized_) return;
  dragging_ = true;
  // Both starting points are screen coordinates, since positions relative to the window would
  // shift as it moves. With the pointer grabbed at x 500 and the window at 100, a pointer at 530
  // puts the window at 130.
  SDL_GetGlobalMouseState(&drag_mouse_x_, &drag_mouse_y_);
  SDL_GetWindowPosition(window_, &drag_win_x_, &drag_win_y_);
  // Keeps motion and the button release coming while the pointer is outside the window, so the
  // drag can still end.
  SDL_CaptureMouse(SDL_TRUE);
}

void SdlWindow::set_cursor(MouseCursor cursor) {
  WindowCore::set_cursor(cursor);
  const std::size_t i = static_cast<std::size_t>(cursor);
  // System cursors are made at first use and kept in a slot numbered by the enum value until the
  // destructor frees them. A slot left null by a failed creation is tried again on the next call.
  if (cursors_.size() <= i) cursors_.resize(i + 1, nullptr);
  if (!cursors_[i]) {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (cursor) {
      case MouseCursor::Pointer: id = SDL_SYSTEM_CURSOR_HAND; break;
      case MouseCursor::Crosshair: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case MouseCursor::Move: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case MouseCursor::Text: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      default: break;
    }
    cursors_[i] = SDL_CreateSystemCursor(id);
  }
  if (cursors_[i]) SDL_SetCursor(static_cast<SDL_Cursor*>(cursors_[i]));
}

void SdlWindow::set_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string SdlWindow::text() {
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  // SDL allocates the text for the caller, so it is freed once copied; SDL_free accepts null.
  SDL_free(t);
  return out;
}

void SdlWindow::present(bool force) {
  if (!force && !needs_redraw()) return;
  // Fetched anew for each drawing, because SDL invalidates the surface when the window is resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  // cairo's RGB24 is a 32-bit pixel with an unused top byte, which fits both of these formats, so
  // cairo can draw right into the surface. Other formats get a separate buffer and a converting
  // blit.
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  cairo_surface_t* target;
  if (direct) {
    SDL_LockSurface(surface);
    target = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24,
                                                 surface->w, surface->h, surface->pitch);
  } else {
    target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, surface->w, surface->h);
  }
  cairo_t* cr = cairo_create(target);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  // The tree draws in logical points: at a scale of 2, a box 10 points wide covers 20 pixels.
  cairo_scale(cr, scale_, scale_);
  render(cr);
  cairo_destroy(cr);
  // cairo may hold drawing back until a flush, so this comes before the unlock and before the blit
  // reads the buffer.
  cairo_surface_flush(target);
  if (direct) {
    SDL_UnlockSurface(surface);
  } else {
    SDL_Surface* tmp = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(target), surface->w, surface->h,
                                                          32, cairo_image_surface_get_stride(target),
                                                          SDL_PIXELFORMAT_RGB888);
    if (tmp) {
      SDL_BlitSurface(tmp, nullptr, surface, nullptr);
      SDL_FreeSurface(tmp);
    }
  }
  cairo_surface_destroy(target);
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::handle(const SDL_Event& e) {
  const Uint32 id = SDL_GetWindowID(window_);
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != id) return;
      // During a drag, motion moves the window and does not reach the tree. The place is worked
      // out from the start of the drag, not from the previous event, so skipped events cause no
      // drift.
      if (dragging_) {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_SetWindowPosition(window_, drag_win_x_ + gx - drag_mouse_x_, drag_win_y_ + gy - drag_mouse_y_);
        return;
      }
      pointer_move(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.windowID != id) return;
      pointer_press(static_cast<float>(e.button.x), static_cast<float>(e.button.y), button_of(e.button.button));
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID != id) return;
      // Only the left button ends the drag. The release still goes on to pointer_release, so the
      // core sees the end of the press as well.
      if (dragging_ && e.button.button == SDL_BUTTON_LEFT) {
        dragging_ = false;
        SDL_CaptureMouse(SDL_FALSE);
      }
      pointer_release(static_cast<float>(e.button.x), static_cast<float>(e.button.y), button_of(e.button.button));
      return;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.windowID != id) return;
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      // A flipped wheel reports opposite signs, and this turns them back. In the normal direction,
      // preciseY 1 gives 48, while preciseX 1 gives -48 because the horizontal axis is negated.
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
      wheel(static_cast<float>(mx), static_cast<float>(my), -e.wheel.preciseX * kWheelStepPx * sign,
            e.wheel.preciseY * kWheelStepPx * sign);
      return;
    }
    case SDL_KEYDOWN: {
      const KeyModifiers mods = modifiers_of(e.key.keysym.mod);
      std::string text = special_key(e.key.keysym.sym, mods.shift);
      // Without Ctrl or Alt a printable key is left to SDL_TEXTINPUT, or it would arrive twice.
      // With one of them its text is the keycode, so Ctrl+C gives "c". Arrow and function keys
      // have codes far above 128 and are kept out by the range.
      if (text.empty() && (mods.control || mods.alt) && e.key.keysym.sym < 128 && e.key.keysym.sym > 32)
        text = std::string(1, static_cast<char>(e.key.keysym.sym));
      // Space comes as typed text, except with Ctrl held (no text then): a button still
      // takes it, whatever the modifiers.
      if (text.empty() && mods.control && e.key.keysym.sym == SDLK_SPACE) text = " ";
      if (!text.empty()) key_press({text, mods, e.key.repeat != 0});
      return;
    }
    case SDL_KEYUP: {
      const KeyModifiers mods = modifiers_of(e.key.keysym.mod);
      std::string text = special_key(e.key.keysym.sym, mods.shift);
      // A release brings no text event, so printable keys, space included, take their text from
      // the keycode here with or without modifiers.
      if (text.empty() && e.key.keysym.sym < 128 && e.key.keysym.sym >= 32)
        text = std::string(1, static_cast<char>(e.key.keysym.sym));
      if (!text.empty()) key_release({text, mods, false});
      return;
    }
    case SDL_TEXTINPUT: {
      const KeyModifiers mods = modifiers_of(SDL_GetModState());
      if (mods.control) return;  // the shortcut came as a key press already
      key_press({e.text.text, mods, false});
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: apply_size_from_sdl(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN: request_redraw(); break;
        case SDL_WINDOWEVENT_LEAVE: pointer_leave(); break;
        case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          // Maximized by the window system (a shortcut, snapping): follow it.
          system_maximized_ = true;
          maximized_ = true;
          apply_size_from_sdl();
          report_maximized(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          minimized_ = false;
          // A restored event also follows a return from the minimized state, when the window can
          // still be maximized, so SDL's flag is checked too. A window maximized by
          // set_maximized() has system_maximized_ false and keeps its state here.
          if (system_maximized_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
            system_maximized_ = false;
            maximized_ = false;
            apply_size_from_sdl();
            report_maximized(false);
          }
          break;
        case SDL_WINDOWEVENT_CLOSE: close(); break;
        default: break;
      }
      return;
    case SDL_QUIT: close(); return;
    default: return;
  }
}

void SdlWindow::pump(double timeout_ms) {
  SDL_Event e;
  // Rounding up turns 0.4 ms into 1; cut down to 0 it would return at once, and the loop would
  // spin until its timer was due.
  const int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(timeout_ms)));
  if (!got) return;
  // Only the first event is waited for. The rest of the queue is then emptied without waiting, so
  // one call leaves no backlog.
  handle(e);
  while (SDL_PollEvent(&e)) handle(e);
}

void SdlWindow::attach_to_loop(EventLoop& loop) {
  loop_ = &loop;
  // Registers the wake event now, so that a later wake from another thread only reads a number
  // that is already fixed.
  wake_event_type();
  loop.set_platform({[this](double timeout_ms) { pump(timeout_ms); },
                     [] {
                       // Only the arrival of this event matters: it ends the wait in pump(), and
                       // handle() ignores its type.
                       SDL_Event e{};
                       e.type = wake_event_type();
                       SDL_PushEvent(&e);  // SDL allows this from any thread
                     }});
  // Animations move first, so that the frame drawn right after shows their new values.
  frame_timer_ = loop.add_timer(kFramePeriodMs, true, [this] {
    update_animations();
    present();
  });
}

// An empty result means failure, and then width and height are left as they were.
std::vector<std::uint8_t> SdlWindow::screenshot(int* width, int* height) {
  std::vector<std::uint8_t> out;
  SDL_SysWMinfo info;
  // SDL fills info only when the caller has stated the version it was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* d = info.info.x11.display;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, info.info.x11.window, &attrs)) {
      // X errors arrive late. This sync delivers older ones to the previous handler, and the sync
      // after XGetImage brings in its own errors before that handler is put back.
      XSync(d, False);
      x_error_seen = 0;
      auto previous = XSetErrorHandler(ignore_x_error);
      XImage* img = XGetImage(d, info.info.x11.window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
      XSync(d, False);
      XSetErrorHandler(previous);
      if (img && !x_error_seen) {
        *width = attrs.width;
        *height = attrs.height;
        out.resize(static_cast<std::size_t>(attrs.width) * attrs.height * 4);
        for (int y = 0; y < attrs.height; ++y) {
          for (int x = 0; x < attrs.width; ++x) {
            // Each mask is shifted down by its count of trailing zero bits. With red mask 0xFF0000
            // the shift is 16, so pixel 0x3EC6FF gives the bytes 3E, C6, FF, and alpha is set to
            // 255.
            const unsigned long p = XGetPixel(img, x, y);
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * attrs.width + x) * 4];
            o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
            o[2] = static_cast<std::uint8_t>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
            o[3] = 255;
          }
        }
      }
      if (img) XDestroyImage(img);
      // Still empty when the X read failed, and then the window surface is read instead.
      if (!out.empty()) return out;
    }
  }
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return out;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R, G, B, A
  if (!rgba) return out;
  *width = rgba->w;
  *height = rgba->h;
  out.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  // Rows are copied one by one because the pitch may be larger than width times 4, while the
  // result has no padding.
  for (int y = 0; y < rgba->h; ++y)
    std::copy_n(static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4,
                out.data() + static_cast<std::size_t>(y) * rgba->w * 4);
  SDL_FreeSurface(rgba);
  return out;
}

}  // namespace arwk::ui
