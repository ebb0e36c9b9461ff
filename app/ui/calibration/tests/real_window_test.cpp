/*
 * Drags a calibration point in a real SDL window and saves a screenshot of the result. Hand-built
 * SDL events are given directly to the window's handler, the callback moves the point in the model
 * as the worker would, and the recorded placements are checked afterwards. The window must be
 * shown and settled before the picture's rectangle is read. Without a display, or if the window
 * cannot be created, the test is skipped and does not fail.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "ui/calibration/calibration_page.h"
#include "ui/runtime/sdl_window.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/main_window.h"
#include "ui_fixture/real_window.h"

namespace arwk::ui {
namespace {

void mouse(SdlWindow& w, Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    // The event carries this window's own SDL id, as a real one would, since it does not pass
    // through the SDL queue.
    e.motion.windowID = SDL_GetWindowID(w.sdl_window());
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.windowID = SDL_GetWindowID(w.sdl_window());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  w.handle(e);
}

void save_rgb(const std::vector<std::uint8_t>& px, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  // The stride is in bytes and may be wider than the row, so it is turned into 32-bit words for
  // the indexing below.
  const int stride = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // RGB24 keeps a pixel in one 32-bit word with red in bits 16 to 23: the bytes 12, 34, 56 in
      // hex become 0x123456. The source's fourth byte is dropped.
      data[y * stride + x] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
  // Cairo has to be told that the pixels were written behind its back before it uses the surface
  // again.
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The real window on page 2 in manual mode: a point is pressed and dragged with the
// pointer through SDL; every move places the selected point.
TEST(RealCalibrationWindow, PointDraggedWithThePointer) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
  std::string error;
  ComponentRc root = create_main_window(&error);
  if (!root) GTEST_SKIP() << "no window: " << error;
  MainWindow& mw = main_window_of(root);
  std::vector<std::uint8_t> grey(64 * 36 * 4, 90);
  for (std::size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  mw.camera_image.set(Image::from_rgba(64, 36, grey.data()));
  mw.camera_aspect.set(16.f / 9.f);
  mw.manual_mode.set(true);
  mw.manual_points.set(make_model(std::vector<ManualPoint>{
      {"20/1", 0.5f, 0.2f}, {"6/10", 0.8f, 0.5f}, {"3/19", 0.5f, 0.8f}, {"11/14", 0.2f, 0.5f}}));
  mw.current_page.set(2);
  mw.logged_in.set(true);
  std::vector<std::array<float, 3>> placed;
  mw.place_manual_point.set_handler([&](int i, float x, float y) {
    placed.push_back({static_cast<float>(i), x, y});
    // The worker's answer: the point follows.
    std::vector<ManualPoint> rows = model_rows<ManualPoint>(mw.manual_points.get());
    if (i >= 0 && i < static_cast<int>(rows.size())) rows[i].x = x, rows[i].y = y;
    // The whole model is replaced on every move, in the middle of the drag. The drag has to
    // survive that and keep addressing the point by its index.
    mw.manual_points.set(make_model(rows));
  });
  auto w = std::dynamic_pointer_cast<SdlWindow>(mw.window());
  ASSERT_TRUE(w);
  w->update();
  w->show();
  uitest::settle(*w);
  auto& shell = static_cast<AppShell&>(*mw.app_shell_slot.instance());
  ComponentRc page = shell.pages[2].instance();
  ASSERT_TRUE(page);
  ComponentRc view = static_cast<CalibrationPage&>(*page).point_view_slot.instance();
  ASSERT_TRUE(view);
  ItemRect pic;
  ASSERT_TRUE(w->item_rect({ComponentWeak(view), 4}, pic));
  // Press on point 2 (0.8, 0.5): selects it; then drag it 40 px to the right in steps.
  const int x0 = static_cast<int>(pic.x + 0.8f * pic.width), y0 = static_cast<int>(pic.y + 0.5f * pic.height);
  mouse(*w, SDL_MOUSEMOTION, x0, y0);
  mouse(*w, SDL_MOUSEBUTTONDOWN, x0, y0);
  EXPECT_EQ(mw.selected_manual_point.get(), 1);
  for (int k = 1; k <= 4; ++k) mouse(*w, SDL_MOUSEMOTION, x0 + 10 * k, y0);
  mouse(*w, SDL_MOUSEBUTTONUP, x0 + 40, y0);
  w->update();
  // Four moves give four placements. The press caught the point and so only selected it, and the
  // release places nothing.
  ASSERT_EQ(placed.size(), 4u);
  for (const auto& p : placed) EXPECT_EQ(p[0], 1);
  // The tolerance covers the start position having been cut to whole pixels.
  EXPECT_NEAR(placed.back()[1], (0.8f * pic.width + 40) / pic.width, 0.01);
  uitest::settle(*w);  // the frame that starts the chips' 120 ms fades
  // This window runs on real time, so the test waits out the 120 ms and then steps the animations
  // itself before the picture is taken.
  SDL_Delay(200);
  update_animations();
  w->update();
  int sw = 0, sh = 0;
  std::vector<std::uint8_t> px = uitest::shown_screenshot(*w, &sw, &sh, 640, 20);
  ASSERT_FALSE(px.empty());
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "calibration";
  std::filesystem::create_directories(dir);
  save_rgb(px, sw, sh, (dir / "real_window_manual.png").string());
  w->hide();
  root->window_shared->window.reset();
}

}  // namespace
}  // namespace arwk::ui
