/*
 * Connects the main window's title bar callbacks to its window core. install_window_handlers()
 * registers one step for each callback, and a step leaves the window alone when there is no core.
 * Closing also quits the event loop, with or without a core.
 */
#include "ui/shell/window_handlers.h"

#include "ui/runtime/event_loop.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

void toggle_main_window_maximized(MainWindow& window) {
  WindowCore* core = window.window_core();
  if (!core) return;
  const bool maximized = !core->is_maximized();
  core->set_maximized(maximized);
  window.window_maximized.set(maximized);
}

void minimize_main_window(MainWindow& window) {
  if (WindowCore* core = window.window_core()) core->minimize();
}

void start_main_window_drag(MainWindow& window) {
  if (WindowCore* core = window.window_core()) core->start_window_drag();
}

void close_main_window(MainWindow& window) {
  if (WindowCore* core = window.window_core()) core->hide();
  ui_loop().quit();
}

void install_window_handlers(const ComponentRc& root) {
  MainWindow& w = main_window_of(root);
  // The handlers are stored in the root itself, so they hold it weakly; a strong reference would
  // form a cycle and keep the root alive.
  const ComponentWeak weak(root);
  auto with = [weak](void (*step)(MainWindow&)) {
    return [weak, step] {
      if (ComponentRc r = weak.lock()) step(main_window_of(r));
    };
  };
  w.toggle_maximize.set_handler(with(&toggle_main_window_maximized));
  w.minimize_window.set_handler(with(&minimize_main_window));
  w.drag_window.set_handler(with(&start_main_window_drag));
  w.close_window.set_handler(with(&close_main_window));
}

}  // namespace arwk::ui
