/*
 * Passes a pointer area's click on to the link's owner and recolours the text through a binding
 * that follows the area's hover state.
 */
#include "ui/common/link_text.h"

#include "ui/runtime/text.h"

namespace arwk::ui {

void LinkText::init() {
  text.font_size.set(13);
  text.colour.set_binding([this] { return Colour::hex(area.has_hover.get() ? "#9FE0FF" : "#3EC6FF"); });
  area.enabled.set(true);
  area.cursor.set(MouseCursor::Pointer);
  area.clicked.set_handler([this] { clicked.call(); });
}

LayoutConstraints LinkText::layout_info(Orientation o) { return text_layout_info(text, o, 0); }

}  // namespace arwk::ui
