#pragma once
// Text measurement and layout. The measurer is replaceable (tests use fixed metrics);
// the default one lays texts out with pango on the fonts registered at start-up.
#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "ui/runtime/items.h"
#include "ui/runtime/layout.h"

namespace arwk::ui {

struct TextSize {
  float width = 0, height = 0;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Size of `text` on one line (max_width < 0), or wrapped at max_width when `wrap`.
  virtual TextSize measure(const TextStyle& style, std::string_view text, float max_width, bool wrap) = 0;
  virtual float ellipsis_width(const TextStyle& style) { return measure(style, "\xE2\x80\xA6", -1, false).width; }
};

std::shared_ptr<TextMeasurer> text_measurer();
// Replaces the measurer (an empty pointer restores the pango one); returns the previous.
std::shared_ptr<TextMeasurer> set_text_measurer(std::shared_ptr<TextMeasurer> measurer);
std::shared_ptr<TextMeasurer> make_pango_text_measurer();

// Registers the UI fonts folder with fontconfig once (ARWK_FONT_DIR in the environment,
// else the build's third_party/fonts); answers whether the folder was added.
bool register_ui_fonts();
const std::string& ui_font_dir();

// The family that the font lookup picks for a text style (for checks of the set-up).
std::string resolved_font_family(const TextStyle& style);
// Glyphs that no installed font has for this text (shown as boxes).
int missing_glyphs(const TextStyle& style, std::string_view text);
// Whether an eliding text of this width is shortened with "…": on one line, or wrapped
// within `wrap_height` when that is not negative.
bool text_is_elided(const TextStyle& style, std::string_view text, float width, float wrap_height = -1);

// A text's natural constraints for one orientation; `width` is the width its height is
// measured at when it wraps (its own current width).
LayoutConstraints text_layout_info(const TextItem& text, Orientation orientation, float width);

struct TextDraw {
  TextStyle style;
  std::string text;
  Colour colour;
  TextHAlign halign = TextHAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  TextWrap wrap = TextWrap::NoWrap;
  TextOverflow overflow = TextOverflow::Clip;
};
// Draws a text into (x, y, w, h) with pango.
void draw_text(cairo_t* cr, const TextDraw& text, double x, double y, double w, double h);

}  // namespace arwk::ui
