#pragma once
// The on-screen window on SDL2: a frameless top-level window with a 6 px resize border,
// minimize, maximize/restore, close, minimum size, icon, cursors and the system
// clipboard. Every frame that changed is drawn with cairo straight into the window's
// surface, scaled where SDL reports more pixels than logical points.
#include <memory>
#include <string>
#include <vector>

#include "ui/runtime/event_loop.h"
#include "ui/runtime/image.h"
#include "ui/runtime/window_core.h"

struct SDL_Window;
union SDL_Event;

namespace arwk::ui {

inline constexpr float kResizeBorderPx = 6;
inline constexpr double kFramePeriodMs = 16;

class SdlWindow : public WindowCore {
 public:
  // Sets up SDL's video (once) and makes the hidden window for `root` at the root's
  // preferred size with its minimum size; null with the platform's error text on failure.
  static std::shared_ptr<SdlWindow> create(const ComponentRc& root, std::string* error);
  ~SdlWindow() override;

  void show() override;
  void hide() override;
  void minimize() override;
  void set_maximized(bool maximized) override;
  bool is_maximized() const override { return maximized_; }
  bool is_minimized() const override;
  void start_window_drag() override;
  void set_cursor(MouseCursor cursor) override;
  void set_text(const std::string& text) override;
  std::string text() override;

  void set_title(const std::string& title);
  void set_icon(const Image& image);
  // Hides the window and ends the loop it is attached to.
  void close();

  // Draws the tree when anything it showed changed (or `force`).
  void present(bool force = false);
  // Handles one SDL event.
  void handle(const SDL_Event& e);
  // Handles what is queued, waiting at most timeout_ms for the first event (< 0: forever).
  void pump(double timeout_ms);
  // Pixels per logical pixel.
  float scale() const { return scale_; }
  SDL_Window* sdl_window() const { return window_; }

  // The 16 ms frame timer (animations, then a redraw of what changed) and SDL's wait and
  // wake for the loop.
  void attach_to_loop(EventLoop& loop);

  // What the window shows now, read back from the display server where it allows (X11),
  // else from the window surface: RGBA rows, size in pixels.
  std::vector<std::uint8_t> screenshot(int* width, int* height);

 private:
  explicit SdlWindow(float w, float h);
  void apply_size_from_sdl();

  SDL_Window* window_ = nullptr;
  EventLoop* loop_ = nullptr;
  std::uint32_t frame_timer_ = 0;
  float scale_ = 1;
  bool maximized_ = false;
  bool system_maximized_ = false;  // maximized by the window system, not by set_maximized
  bool minimized_ = false;
  int restore_x_ = 0, restore_y_ = 0, restore_w_ = 0, restore_h_ = 0;
  bool dragging_ = false;
  int drag_mouse_x_ = 0, drag_mouse_y_ = 0, drag_win_x_ = 0, drag_win_y_ = 0;
  std::vector<void*> cursors_;
};

}  // namespace arwk::ui
