#pragma once
// The window's colour scheme, dark or light, as the desktop sets it: the desktop's
// "color-scheme" interface setting (GSettings) when there is one; dark when the desktop
// says nothing (no setting, no desktop, as under a bare X server). Tests may fix it.
namespace arwk::ui {

enum class ColourScheme { Dark, Light };

ColourScheme colour_scheme();
// Fixes the scheme (tests); reset_colour_scheme() reads the desktop again.
void set_colour_scheme_for_test(ColourScheme scheme);
void reset_colour_scheme();
// The scheme that a desktop value names: only "prefer-light" (or "light") is light.
ColourScheme scheme_from_setting(const char* value);

}  // namespace arwk::ui
