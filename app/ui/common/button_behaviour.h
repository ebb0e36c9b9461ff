#pragma once
// What every button of the program does with pointer and keys: a click focuses the
// button, then acts; a key press of Return ("\n", or "\r" as some window systems send it)
// or Space (" ") acts, repeats included, whatever the modifiers.
#include <functional>
#include <string_view>

#include "ui/runtime/component.h"

namespace arwk::ui {

bool is_activation_key(std::string_view key_text);

// Wires `area` (the button's touch area) and `focus` (its focus area, node `focus_node` of
// `owner`) to `act`.
void install_button_behaviour(ComponentBase& owner, std::uint32_t focus_node, PointerArea& area, FocusArea& focus,
                              std::function<void()> act);

}  // namespace arwk::ui
