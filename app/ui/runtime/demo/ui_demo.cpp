// Opens the widget demo in a real frameless window. With --screenshot PATH it shows the
// window, writes what the display shows of it to PATH as PNG and exits; without, it runs
// until the window is closed.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/runtime/demo/demo_tree.h"
#include "ui/runtime/sdl_window.h"
#include "ui/runtime/text.h"

using namespace arwk::ui;

int main(int argc, char** argv) {
  std::string shot;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) shot = argv[i + 1];
  register_ui_fonts();
  ComponentRc root = make_root_component<demo::DemoWindow>();
  std::string error;
  std::shared_ptr<SdlWindow> window = SdlWindow::create(root, &error);
  if (!window) {
    std::fprintf(stderr, "Fenster nicht verfügbar: %s\n", error.c_str());
    return 1;
  }
  root->window_shared->window = window;
  auto& tree = static_cast<demo::DemoWindow&>(*root);
  tree.close_clicked.set_handler([w = window.get()] { w->close(); });
  tree.drag_started.set_handler([w = window.get()] { w->start_window_drag(); });
  tree.maximize_toggled.set_handler([w = window.get()] { w->set_maximized(!w->is_maximized()); });
  EventLoop& loop = ui_loop();
  window->attach_to_loop(loop);
  window->show();
  if (!shot.empty()) {
    // Let the window appear and draw a few frames, then read it back.
    int frames = 0;
    loop.add_timer(kFramePeriodMs, true, [&] {
      if (++frames != 20) return;
      int w = 0, h = 0;
      std::vector<std::uint8_t> px = window->screenshot(&w, &h);
      int code = 1;
      if (!px.empty()) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        unsigned char* d = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            reinterpret_cast<std::uint32_t*>(d + y * stride)[x] = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
          }
        cairo_surface_mark_dirty(s);
        code = cairo_surface_write_to_png(s, shot.c_str()) == CAIRO_STATUS_SUCCESS ? 0 : 1;
        cairo_surface_destroy(s);
        std::printf("%s: %d x %d\n", shot.c_str(), w, h);
      }
      loop.post([&loop] { loop.quit(); });
      if (code != 0) std::fprintf(stderr, "Bildschirmfoto fehlgeschlagen\n");
    });
  }
  loop.run();
  window->hide();
  root->window_shared->window.reset();
  return 0;
}
