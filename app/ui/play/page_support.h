#pragma once
// What the start and play pages share: the way to the root window through the
// navigation shell, constraint helpers and the button looks.
#include <string>
#include <string_view>

#include "ui/runtime/component.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

// The main window of a page or of a component inside one (through the navigation shell
// that hosts the page), or an empty handle while it is gone.
ComponentRc page_root(const ComponentBase& component);

// Reads the root through `read`, or gives `fallback` while the root is gone.
template <class T, class F>
T root_value(const ComponentBase& component, F read, T fallback = T()) {
  ComponentRc r = page_root(component);
  return r ? static_cast<T>(read(main_window_of(r))) : fallback;
}

// The application state that means the detection runs (compared exactly).
inline bool is_playing(std::string_view app_state) { return app_state == "playing"; }

// Writes the page and raises page_selected with it, each step on the root as it is then.
void select_page(const ComponentBase& component, int page);

// The page host's width and height (0 while the shell is gone).
float page_width(const ComponentBase& page);
float page_height(const ComponentBase& page);

// Constraint helpers: fixed sizes.
LayoutConstraints with_fixed(LayoutConstraints c, float px);
LayoutConstraints fixed_cell(float px, float stretch = 0);
inline LayoutConstraints spacer_cell() { return LayoutConstraints::defaults(); }

// An integer in plain decimal ("-1", "0", "180").
std::string decimal(int value);

// The dark button look's background and border (disabled, pressed, hovered, focused).
Brush dark_button_background(bool enabled, bool pressed, bool hovered);
Colour dark_button_border(bool focused, bool hovered, bool enabled = true);

inline constexpr double kButtonFadeMs = 120;

}  // namespace arwk::ui
