#pragma once
// The root window that the application binds to, with its row types and the UI loop.
#include "ui/runtime/event_loop.h"
#include "ui/shell/main_window.h"
#include "ui/shell/root_rows.h"
