#pragma once
// The UI-side steps of the root's window callbacks, for the application's handlers:
// maximize or restore, minimize, an interactive move, and closing.
#include "ui/runtime/component.h"

namespace arwk::ui {

struct MainWindow;

// Reads whether the window is maximized, sets the opposite and stores the new state in
// MainWindow::window_maximized.
void toggle_main_window_maximized(MainWindow& window);
void minimize_main_window(MainWindow& window);
// Lets the window system move the window with the pointer while the button stays down.
void start_main_window_drag(MainWindow& window);
// Hides the window and ends the UI event loop.
void close_main_window(MainWindow& window);

// Installs the four steps as the handlers of MainWindow::toggle_maximize,
// MainWindow::minimize_window, MainWindow::drag_window and MainWindow::close_window; each
// does nothing once the window is gone.
void install_window_handlers(const ComponentRc& root);

}  // namespace arwk::ui
