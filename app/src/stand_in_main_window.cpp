/*
 * Creates the root component with its SDL window and runs it in the UI event loop.
 * create_main_window comes first and leaves the window in the root's shared slot; run then shows
 * it, blocks until the loop ends and hides it again.
 */
#include "stand_in_main_window.h"

#if !__has_include("ui/shell/main_window.h")
#include <SDL.h>

#include "ui/runtime/event_loop.h"
#include "ui/runtime/sdl_window.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

std::span<const ItemNode> MainWindow::item_tree_nodes() {
  // Built on the first call and kept for the life of the program, because the returned span
  // doesn't own the nodes.
  static const std::vector<ItemNode> nodes = build_node_array(node());
  return nodes;
}

void MainWindow::init() {
  window_root.title.set("Arrowmark Brisk");
  window_root.background.set(Colour::hex("#0B0F17"));
}

LayoutConstraints MainWindow::layout_info(Orientation orientation) {
  LayoutConstraints c = LayoutConstraints::defaults();
  c.preferred = orientation == Orientation::Horizontal ? 1280.f : 800.f;
  c.min = orientation == Orientation::Horizontal ? 1000.f : 660.f;
  return c;
}

ItemRect MainWindow::item_geometry(std::uint32_t) {
  WindowCore* c = window_core_of(*this);
  return {0, 0, c ? c->width_property().get() : 1280.f, c ? c->height_property().get() : 800.f};
}

std::shared_ptr<WindowAdapter> MainWindow::window() {
  std::shared_ptr<WindowAdapter> w;
  ops().window_adapter(*this, true, w);
  return w;
}

// The local shared pointer ends with this call, so the result is valid only while something else
// holds the adapter. It is null without an adapter or with one of another type.
WindowCore* MainWindow::window_core() {
  std::shared_ptr<WindowAdapter> w;
  ops().window_adapter(*this, false, w);
  return dynamic_cast<WindowCore*>(w.get());
}

std::string MainWindow::run() {
  auto* core = dynamic_cast<WindowCore*>(window().get());
  if (!core) return "Kein Fenster";
  core->show();
  ui_loop().run();
  // The window is looked up afresh after the loop instead of reusing the earlier pointer, which
  // may no longer be valid.
  if (auto* again = dynamic_cast<WindowCore*>(window().get())) again->hide();
  return {};
}

MainWindow& main_window_of(const ComponentRc& root) { return static_cast<MainWindow&>(*root); }

// The video subsystem is started only if it isn't running yet, and before any window is made. On
// failure the returned root is empty.
ComponentRc create_main_window(std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return {};
  }
  register_ui_fonts();
  ComponentRc root = make_root_component<MainWindow>();
  std::string failure;
  std::shared_ptr<SdlWindow> window = SdlWindow::create(root, &failure);
  if (!window) {
    if (error) *error = failure;
    return {};
  }
  root->window_shared->window = window;
  window->set_title("Arrowmark Brisk");
  window->attach_to_loop(ui_loop());
  return root;
}

}  // namespace arwk::ui
#endif
