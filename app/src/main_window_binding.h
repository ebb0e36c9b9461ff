#pragma once
// The root window that the application binds to: the real one of ui/shell, or the
// stand-in of app/src until that exists.
#if __has_include("ui/shell/main_window.h")
#include "ui/shell/main_window.h"
#include "ui/shell/root_rows.h"
#else
#include "stand_in_main_window.h"
#endif
#include "ui/runtime/event_loop.h"
