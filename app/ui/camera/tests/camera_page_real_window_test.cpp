/*
 * Opens the rotation list of the camera page in a real window, picks its third row with the
 * pointer and checks the index and the number of choices raised. Clicks come from XPointer when
 * the X libraries load and a display connection opens, otherwise from SDL events. Because input
 * arrives asynchronously, each click is followed by pump_until, which runs the window until the
 * expected state shows. Screenshots of the open list and of the result are written as PNG files,
 * and the test is skipped without a display or window.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/camera/camera_page.h"
#include "ui/camera/dropdown_popup.h"
#include "ui/runtime/sdl_window.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/main_window.h"
#include "ui_fixture/real_window.h"

namespace arwk::ui {
namespace {

// The X server's own pointer, moved and clicked through its test extension on a
// connection of our own: the events reach the window as a user's would (display server,
// SDL's queue, the window's pump). Loaded at run time; no X headers (their macros clash).
class XPointer {
 public:
  // Any missing library, symbol or display leaves display_ null, which is what available()
  // reports; click() must not be called then, since it uses the function pointers unchecked.
  explicit XPointer(SdlWindow& w) : w_(w) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<Open>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<Close>(dlsym(x11_, "XCloseDisplay"));
    flush_ = reinterpret_cast<Close>(dlsym(x11_, "XFlush"));
    motion_ = reinterpret_cast<Motion>(dlsym(xtst_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<Button>(dlsym(xtst_, "XTestFakeButtonEvent"));
    if (open_ && close_ && flush_ && motion_ && button_) display_ = open_(nullptr);
  }
  ~XPointer() {
    // The connection closes first, because close_ points into libX11 and is gone after dlclose.
    if (display_) close_(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  bool available() const { return display_ != nullptr; }
  // Window coordinates (logical pixels).
  void click(int x, int y) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w_.sdl_window(), &wx, &wy);
    const float s = w_.scale();
    // Turns logical window coordinates into screen pixels: with the window at 200 and a scale of
    // 1.5, x 100 becomes 200 + 150 = 350. Screen -1 means the one the pointer is on, and the last
    // argument is the delay.
    motion_(display_, -1, wx + static_cast<int>(x * s), wy + static_cast<int>(y * s), 0);
    flush_(display_);
    // Lets the window handle the motion before the button events are sent.
    w_.pump(20);
    button_(display_, 1, 1, 0);
    button_(display_, 1, 0, 0);
    flush_(display_);
  }

 private:
  using Open = void* (*)(const char*);
  using Close = int (*)(void*);
  using Motion = int (*)(void*, int, int, int, unsigned long);
  using Button = int (*)(void*, unsigned int, int, unsigned long);
  SdlWindow& w_;
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  Open open_ = nullptr;
  Close close_ = nullptr, flush_ = nullptr;
  Motion motion_ = nullptr;
  Button button_ = nullptr;
};

// Pumps the window until `done` holds, at most about 10 s (an X server shared by a full
// parallel test run can take seconds).
template <class F>
bool pump_until(SdlWindow& w, F done) {
  // 500 rounds of 20 ms give the 10 s. The condition is evaluated again after the loop, so it must
  // not change state.
  for (int i = 0; i < 500 && !done(); ++i) {
    w.pump(20);
    w.present();
  }
  return done();
}

bool save_rgba(const std::vector<std::uint8_t>& px, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // RGB24 keeps a pixel in one native 32-bit word with the top byte unused, so alpha is
      // dropped: bytes 10, 20, 30 become 0x0A141E. The stride is in bytes, hence the cast after
      // adding it.
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = (p[0] << 16) | (p[1] << 8) | p[2];
    }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

CameraPage* camera_page(MainWindow& mw) {
  ComponentRc shell = mw.app_shell_slot.instance();
  if (!shell) return nullptr;
  ComponentRc page = static_cast<AppShell&>(*shell).pages[3].instance();
  // The type name is checked before the downcast, so another page in slot 3 gives null. The raw
  // pointer is valid only while the slot keeps its instance.
  return page && std::string(page->type_name()) == CameraPage::kTypeName ? static_cast<CameraPage*>(page.get())
                                                                         : nullptr;
}

TEST(RealCameraPage, AListOpensAndARowIsChosenWithThePointer) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  std::string error;
  ComponentRc root = create_main_window(&error);
  if (!root) GTEST_SKIP() << "no window: " << error;
  MainWindow& mw = main_window_of(root);
  mw.camera_choices.set(make_model<std::string>({"HD USB Kamera", "USB Kamera"}));
  int choices = 0;
  mw.camera_choice_changed.set_handler([&] { ++choices; });
  mw.current_page.set(3);
  mw.logged_in.set(true);
  auto w = std::dynamic_pointer_cast<SdlWindow>(mw.window());
  ASSERT_TRUE(w);
  w->show();
  uitest::settle(*w);
  CameraPage* page = camera_page(mw);
  ASSERT_NE(page, nullptr);
  ItemRect field;
  ASSERT_TRUE(w->item_rect({page->self_weak, CameraPage::field_touch_node(CameraPage::kRotation)}, field));
  XPointer pointer(*w);
  if (!pointer.available())
    std::fprintf(stderr, "no X test extension: clicks go through SDL's event path\n");
  auto click = [&](int x, int y) {
    if (pointer.available()) pointer.click(x, y);
    else uitest::sdl_click(*w, x, y);
  };
  click(static_cast<int>(field.x + field.width / 2), static_cast<int>(field.y + 20));
  ASSERT_TRUE(pump_until(*w, [&] { return page->rotation_popup_id.get() != 0; }));
  int sw = 0, sh = 0;
  std::vector<std::uint8_t> px = uitest::shown_screenshot(*w, &sw, &sh, 640, 20);
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "camera";
  std::filesystem::create_directories(dir);
  if (!px.empty()) {
    EXPECT_TRUE(save_rgba(px, sw, sh, (dir / "real_window_list_open.png").string()));
  }
  // The third row ("180°") lies 4 + 2 × 42 below the list's top, 44 below the field's top.
  const int x = static_cast<int>(field.x + field.width / 2);
  // The final 21 is half a row of 42, so the click lands in the middle of the third row, 153 below
  // the field's top.
  const int y = static_cast<int>(field.y + 44 + 4 + 2 * 42 + 21);
  click(x, y);
  ASSERT_TRUE(pump_until(*w, [&] { return choices > 0; }));
  EXPECT_EQ(mw.rotation_index.get(), 2);
  EXPECT_EQ(choices, 1);
  EXPECT_EQ(page->rotation_popup_id.get(), 0u);
  px = uitest::shown_screenshot(*w, &sw, &sh, 640, 20);
  if (!px.empty()) {
    EXPECT_TRUE(save_rgba(px, sw, sh, (dir / "real_window_row_chosen.png").string()));
  }
  root->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
