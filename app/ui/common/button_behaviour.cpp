#include "ui/common/button_behaviour.h"

#include "ui/runtime/window_core.h"

namespace arwk::ui {

bool is_activation_key(std::string_view key_text) { return key_text == "\n" || key_text == "\r" || key_text == " "; }

void install_button_behaviour(ComponentBase& owner, std::uint32_t focus_node, PointerArea& area, FocusArea& focus,
                              std::function<void()> act) {
  auto shared_act = std::make_shared<std::function<void()>>(std::move(act));
  ComponentBase* self = &owner;
  area.clicked.set_handler([self, focus_node, shared_act] {
    if (WindowCore* w = window_core_of(*self)) w->set_focus({self->self_weak, focus_node});
    if (*shared_act) (*shared_act)();
  });
  focus.key_pressed.set_handler([shared_act](std::string key) {
    if (!is_activation_key(key)) return false;
    if (*shared_act) (*shared_act)();
    return true;
  });
}

}  // namespace arwk::ui
