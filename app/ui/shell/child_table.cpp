/*
 * Supplies the factories that create the children of the main window and the navigation shell,
 * along with the page names. default_shell_children builds a fresh table of callables, while
 * shell_children keeps one such table for the whole process and hands it out by reference. No
 * component is created until a factory is called with its host and the slot to fill.
 */
#include "ui/shell/child_table.h"

#include "ui/calibration/calibration_page.h"
#include "ui/camera/camera_page.h"
#include "ui/common/dialog_overlay.h"
#include "ui/play/play_page.h"
#include "ui/play/start_page.h"
#include "ui/settings/account_page.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/login_page.h"
#include "ui/shell/main_window.h"
#include "ui/shell/stand_in.h"
#include "ui/shell/status_bar.h"

namespace arwk::ui {

namespace {

const char* const kPageTitles[kPageCount] = {"Start",  "Spielen",       "Kalibrieren",
                                             "Kamera", "Einstellungen", "Konto & Datenschutz"};

// A stand-in page that fills the shell's page host.
ComponentRc stand_in_page(ComponentBase& host, const DynamicSlot& slot, int page) {
  // The host must be an AppShell, because the cast below is unchecked. The size bindings hold a
  // reference to that shell, so the page must not outlive it.
  ComponentRc c = make_child_component<StandInPage>(host, slot);
  auto& p = static_cast<StandInPage&>(*c);
  auto& shell = static_cast<AppShell&>(host);
  p.caption.text.set(page_title(page));
  p.width.set_binding([&shell] { return shell.page_host_width.get(); });
  p.height.set_binding([&shell] { return shell.page_host_height.get(); });
  return c;
}

}  // namespace

// An index outside 0 to 5, such as -1 or 6, gives an empty string instead of a read outside the
// array.
const char* page_title(int page) { return page >= 0 && page < kPageCount ? kPageTitles[page] : ""; }

ShellChildren default_shell_children() {
  ShellChildren t;
  t.status_bar = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<StatusBar>(host, slot);
  };
  t.app_shell = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<AppShell>(host, slot);
  };
  t.login_page = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<LoginPage>(host, slot);
  };
  t.dialog_overlay = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<DialogOverlay>(host, slot);
  };
  // k is captured by value because the factory runs after the loop variable is gone.
  for (int k = 0; k < kPageCount; ++k)
    t.pages[k] = [k](ComponentBase& host, const DynamicSlot& slot) { return stand_in_page(host, slot, k); };
  t.pages[0] = [](ComponentBase& host, const DynamicSlot& slot) { return make_child_component<StartPage>(host, slot); };
  t.pages[1] = [](ComponentBase& host, const DynamicSlot& slot) { return make_child_component<PlayPage>(host, slot); };
  t.pages[2] = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<CalibrationPage>(host, slot);
  };
  t.pages[3] = [](ComponentBase& host, const DynamicSlot& slot) { return make_child_component<CameraPage>(host, slot); };
  t.pages[4] = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<SettingsPage>(host, slot);
  };
  t.pages[5] = [](ComponentBase& host, const DynamicSlot& slot) {
    return make_child_component<AccountPage>(host, slot);
  };
  return t;
}

// Built on the first call. A replaced entry stays in force for later callers until it is put back,
// for example from default_shell_children().
ShellChildren& shell_children() {
  static ShellChildren table = default_shell_children();
  return table;
}

}  // namespace arwk::ui
