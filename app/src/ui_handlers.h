#pragma once
// The handlers of the root window's 37 callbacks: most send one UiCommand to the worker,
// the window-frame handlers act on the window only.
#include "channel.h"
#include "main_window_binding.h"
#include "ui_command.h"
#include "ui_timer.h"

namespace arwk::app {

inline constexpr const char* kLoginFieldsEmpty = "Bitte Benutzername und Passwort eingeben.";

// The 33 handlers that carry a sender, in start-up order.
void install_command_handlers(const ui::ComponentRc& root, const Sender<UiCommand>& commands);
// The four window-frame handlers (close, minimize, maximize, drag).
void install_window_frame_handlers(const ui::ComponentRc& root);

}  // namespace arwk::app
