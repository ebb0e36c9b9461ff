/*
 * Finds the main window by climbing from a component to the navigation shell, and supplies page
 * sizes, layout constraints and dark button colours to the pages.
 */
#include "ui/play/page_support.h"

#include <algorithm>

#include "ui/shell/app_shell.h"

namespace arwk::ui {

ComponentRc page_root(const ComponentBase& component) {
  // Climbing stops at the shell or, when there is none, with an empty handle.
  ComponentRc p = component.parent.lock();
  while (p && std::string_view(p->type_name()) != AppShell::kTypeName) p = p->parent.lock();
  return AppShell::root_window(std::move(p));
}

void select_page(const ComponentBase& component, int page) {
  // The property is written first, so a handler of page_selected already reads the new page.
  if (ComponentRc r = page_root(component)) main_window_of(r).current_page.set(page);
  if (ComponentRc r = page_root(component)) main_window_of(r).page_selected.call(page);
}

float page_width(const ComponentBase& page) {
  // Only the direct parent is tested, so the argument must be the page itself and not something
  // inside it.
  ComponentRc p = page.parent.lock();
  if (!p || std::string_view(p->type_name()) != AppShell::kTypeName) return 0.f;
  return static_cast<AppShell&>(*p).page_host_width.get();
}

float page_height(const ComponentBase& page) {
  ComponentRc p = page.parent.lock();
  if (!p || std::string_view(p->type_name()) != AppShell::kTypeName) return 0.f;
  return static_cast<AppShell&>(*p).page_host_height.get();
}

LayoutConstraints with_fixed(LayoutConstraints c, float px) {
  // Preferred size and stretch stay as they were.
  c.min = c.max = px;
  return c;
}

LayoutConstraints fixed_cell(float px, float stretch) { return {px, 100, px, 0, px, stretch}; }

std::string decimal(int value) { return std::to_string(value); }

Brush dark_button_background(bool enabled, bool pressed, bool hovered) {
  // Disabled comes first, so hover or press cannot light up a disabled button.
  if (!enabled) return Colour::hex("#121823");
  if (pressed) return Colour::hex("#222D42");
  if (hovered) return Colour::hex("#1E2839");
  return Colour::hex("#161E2D");
}

Colour dark_button_border(bool focused, bool hovered, bool enabled) {
  // Focus wins even over disabled, because a disabled button here can still hold the focus.
  if (focused) return Colour::hex("#3EC6FF");
  if (hovered && enabled) return Colour::hex("#3A4A66");
  return Colour::hex("#222C3D");
}

}  // namespace arwk::ui
