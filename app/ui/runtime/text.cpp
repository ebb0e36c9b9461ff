#include "ui/runtime/text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace arwk::ui {

const std::string& ui_font_dir() {
  static const std::string dir = [] {
    const char* env = std::getenv("ARWK_FONT_DIR");
    return std::string(env && *env ? env : ARWK_FONT_DIR);
  }();
  return dir;
}

bool register_ui_fonts() {
  static const bool added = [] {
    FcInit();
    return FcConfigAppFontAddDir(FcConfigGetCurrent(),
                                 reinterpret_cast<const FcChar8*>(ui_font_dir().c_str())) == FcTrue;
  }();
  return added;
}

namespace {

// Family list with the symbol fallback behind it.
std::string family_list(const std::string& family) {
  std::string f = family.empty() ? std::string("Space Grotesk") : family;
  return f + ",DejaVu Sans";
}

void configure_context(PangoContext* ctx) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
}

// A layout of `text`; width < 0 means no width limit.
// A wrapping, eliding text with a height limit (>= 0) shows the lines that fit, the last
// one ended with an ellipsis.
PangoLayout* make_layout(PangoContext* ctx, const TextStyle& style, std::string_view text, double width,
                         TextWrap wrap, TextOverflow overflow, TextHAlign halign, double max_height = -1) {
  PangoLayout* layout = pango_layout_new(ctx);
  PangoFontDescription* desc = pango_font_description_new();
  std::string families = family_list(style.family);
  pango_font_description_set_family(desc, families.c_str());
  pango_font_description_set_absolute_size(desc, style.size_px * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(style.weight));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (style.letter_spacing_px != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(
                                      std::lround(style.letter_spacing_px * PANGO_SCALE))));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (width >= 0) {
    pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
    if (wrap == TextWrap::WordWrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      if (overflow == TextOverflow::Elide && max_height >= 0) {
        pango_layout_set_height(layout, static_cast<int>(std::floor(max_height * PANGO_SCALE)));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      }
    } else if (overflow == TextOverflow::Elide) {
      // A text measured to fit (widths are rounded up to whole pixels) is never cut: pango
      // may otherwise elide it over a fraction of a pixel of letter spacing.
      pango_layout_set_width(layout, -1);
      PangoRectangle natural;
      pango_layout_get_extents(layout, nullptr, &natural);
      if (natural.width > static_cast<int>(std::ceil(width) * PANGO_SCALE)) {
        pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      }
    } else {
      pango_layout_set_width(layout, -1);
    }
    pango_layout_set_alignment(layout, halign == TextHAlign::Center  ? PANGO_ALIGN_CENTER
                                       : halign == TextHAlign::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
  }
  return layout;
}

PangoContext* shared_context() {
  static PangoContext* ctx = [] {
    register_ui_fonts();
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    configure_context(c);
    return c;
  }();
  return ctx;
}

class PangoTextMeasurer : public TextMeasurer {
 public:
  PangoTextMeasurer() : ctx_(shared_context()) {}
  TextSize measure(const TextStyle& style, std::string_view text, float max_width, bool wrap) override {
    PangoLayout* layout = make_layout(ctx_, style, text, wrap ? max_width : -1,
                                      wrap ? TextWrap::WordWrap : TextWrap::NoWrap, TextOverflow::Clip,
                                      TextHAlign::Left);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE};
  }

 private:
  PangoContext* ctx_;
};

std::shared_ptr<TextMeasurer>& measurer_slot() {
  static std::shared_ptr<TextMeasurer> m;
  return m;
}

}  // namespace

std::shared_ptr<TextMeasurer> make_pango_text_measurer() { return std::make_shared<PangoTextMeasurer>(); }

std::shared_ptr<TextMeasurer> text_measurer() {
  if (!measurer_slot()) measurer_slot() = make_pango_text_measurer();
  return measurer_slot();
}

std::shared_ptr<TextMeasurer> set_text_measurer(std::shared_ptr<TextMeasurer> measurer) {
  std::shared_ptr<TextMeasurer> previous = std::move(measurer_slot());
  measurer_slot() = std::move(measurer);
  return previous;
}

std::string resolved_font_family(const TextStyle& style) {
  PangoContext* ctx = shared_context();
  PangoFontDescription* desc = pango_font_description_new();
  const std::string families = family_list(style.family);
  pango_font_description_set_family(desc, families.c_str());
  pango_font_description_set_absolute_size(desc, style.size_px * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(style.weight));
  PangoFont* font = pango_context_load_font(ctx, desc);
  pango_font_description_free(desc);
  if (!font) return "";
  PangoFontDescription* got = pango_font_describe(font);
  const char* family = pango_font_description_get_family(got);
  std::string out = family ? family : "";
  pango_font_description_free(got);
  g_object_unref(font);
  return out;
}

int missing_glyphs(const TextStyle& style, std::string_view text) {
  PangoLayout* layout =
      make_layout(shared_context(), style, text, -1, TextWrap::NoWrap, TextOverflow::Clip, TextHAlign::Left);
  const int n = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return n;
}

bool text_is_elided(const TextStyle& style, std::string_view text, float width, float wrap_height) {
  PangoLayout* layout = make_layout(shared_context(), style, text, width,
                                    wrap_height >= 0 ? TextWrap::WordWrap : TextWrap::NoWrap, TextOverflow::Elide,
                                    TextHAlign::Left, wrap_height);
  const bool elided = pango_layout_is_ellipsized(layout);
  g_object_unref(layout);
  return elided;
}

LayoutConstraints text_layout_info(const TextItem& text, Orientation orientation, float width) {
  const TextStyle style = text.style();
  const std::string content = text.text.get();
  const bool wraps = text.wrap.get() == TextWrap::WordWrap;
  const bool elides = text.overflow.get() == TextOverflow::Elide;
  std::shared_ptr<TextMeasurer> m = text_measurer();
  LayoutConstraints c;  // unbounded, 0 % and 100 %, stretch 0
  if (orientation == Orientation::Horizontal) {
    const float one_line = std::ceil(m->measure(style, content, -1, false).width);
    c.preferred = one_line;
    c.min = wraps ? 0.f : elides ? std::min(one_line, m->ellipsis_width(style)) : one_line;
  } else {
    const TextSize s = wraps ? m->measure(style, content, width, true) : m->measure(style, content, -1, false);
    c.preferred = c.min = std::ceil(s.height);
    // A wrapping text that elides gives up lines down to its first.
    if (wraps && elides) c.min = std::min(c.min, std::ceil(m->measure(style, content, -1, false).height));
  }
  return c;
}

void draw_text(cairo_t* cr, const TextDraw& t, double x, double y, double w, double h) {
  PangoContext* ctx = pango_cairo_create_context(cr);
  configure_context(ctx);
  PangoLayout* layout = make_layout(ctx, t.style, t.text, w, t.wrap, t.overflow, t.halign, h);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double th = static_cast<double>(logical.height) / PANGO_SCALE;
  double dx = 0, dy = 0;
  if (pango_layout_get_width(layout) < 0) {
    // One unconstrained line: place it by the horizontal alignment here.
    const double tw = static_cast<double>(logical.width) / PANGO_SCALE;
    if (t.halign == TextHAlign::Center) dx = (w - tw) * 0.5;
    if (t.halign == TextHAlign::Right) dx = w - tw;
  }
  if (t.valign == TextVAlign::Center) dy = (h - th) * 0.5;
  if (t.valign == TextVAlign::Bottom) dy = h - th;
  cairo_save(cr);
  cairo_set_source_rgba(cr, t.colour.r / 255.0, t.colour.g / 255.0, t.colour.b / 255.0, t.colour.a / 255.0);
  cairo_move_to(cr, x + dx, y + dy);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  g_object_unref(ctx);
}

}  // namespace arwk::ui
