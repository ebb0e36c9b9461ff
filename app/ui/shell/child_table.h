#pragma once
// Who creates the children that the main window and the navigation shell host. The page
// groups plug their components in here (child_table.cpp); tests may replace an entry.
#include <array>
#include <functional>

#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr int kPageCount = 6;

// Creates the child for `slot` of `host` (its parent).
using ChildFactory = std::function<ComponentRc(ComponentBase& host, const DynamicSlot& slot)>;

struct ShellChildren {
  ChildFactory status_bar;      // in the main window's title bar while signed in
  ChildFactory login_page;      // in the content area while signed out
  ChildFactory app_shell;       // in the content area while signed in
  ChildFactory dialog_overlay;  // over the content area while a dialog is shown
  std::array<ChildFactory, kPageCount> pages;  // the shell's pages 0 to 5
};

// The table in use (the program's components unless a test replaced entries).
ShellChildren& shell_children();
// The program's own table.
ShellChildren default_shell_children();

// The page names of the sidebar, 0 "Start" to 5 "Konto & Datenschutz".
const char* page_title(int page);

}  // namespace arwk::ui
