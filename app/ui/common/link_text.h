#pragma once
// A one-line clickable text: 13 px #3EC6FF, #9FE0FF while the pointer is over it, the
// pointing hand; a click raises `clicked`. Inlined in its owner: the owner places the text
// and answers the touch area's rectangle as (0, 0, the text's width and height). No focus.
#include "ui/runtime/component.h"

namespace arwk::ui {

struct LinkText {
  TextItem text;
  PointerArea area;
  Callback<void()> clicked;

  void init();
  // The text's natural constraints (one line of 13 px).
  LayoutConstraints layout_info(Orientation o);
};

}  // namespace arwk::ui
