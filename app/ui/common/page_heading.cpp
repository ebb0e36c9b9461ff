/*
 * Writes the shared heading style as plain values, so an owner's override must come after this
 * call.
 */
#include "ui/common/page_heading.h"

namespace arwk::ui {

void init_page_heading(TextItem& heading) {
  heading.font_family.set("Orbitron");
  heading.font_size.set(kPageHeadingFontPx);
  heading.font_weight.set(700);
  heading.letter_spacing.set(0.5f);
  heading.colour.set(Colour::hex("#F3F6FB"));
}

}  // namespace arwk::ui
