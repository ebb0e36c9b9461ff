#pragma once
// The heading of a page or dialog: one line of "Orbitron" 20 px, weight 700, letter spacing
// 0.5, #F3F6FB. Inlined in its owner, which sets the text and the place and may override a
// style value afterwards (the dialog: 18 px, wrapped).
#include "ui/runtime/items.h"

namespace arwk::ui {

inline constexpr float kPageHeadingFontPx = 20;

void init_page_heading(TextItem& heading);

}  // namespace arwk::ui
