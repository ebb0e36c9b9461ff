/*
 * Builds a card from a badge column and a text column and answers where its items lie. init()
 * installs bindings that form a chain: the width and the cells give row_cache, its text column
 * width decides how the texts wrap, and that with the height gives text_column_cache.
 * item_geometry() reads those caches, while layout_info() tells the owner how much room the card
 * wants. The bindings hold this, so the card must stay at its address after init().
 */
#include "ui/common/setup_step_card.h"

#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kTextSpacingPx = 4;
const char* const kCheckMark = "\xE2\x9C\x93";  // ✓

// One cell serves both directions because the badge is square.
LayoutConstraints badge_cell() { return {kStepBadgePx, 100, kStepBadgePx, 0, 0, 1}; }
}  // namespace

TreeShape SetupStepCard::shape() {
  // The three accessible nodes are the badge text, the title and the explanation, the ones
  // accessible_text() answers for.
  return node({node({node({accessible_node()})}), node({accessible_node(), accessible_node()})});
}

void SetupStepCard::init() {
  card.background.set(Colour::hex("#141B28"));
  card.border_width.set(1);
  card.border_radius.set(14);
  card.border_colour.set_binding([this] { return Colour::hex(done.get() ? "#2A5A48" : "#263146"); });
  badge.border_width.set(1);
  badge.border_radius.set(kStepBadgePx / 2);
  badge.background.set_binding([this] { return Brush(Colour::hex(done.get() ? "#1F6B4C" : "#2A1519")); });
  badge.border_colour.set_binding([this] { return Colour::hex(done.get() ? "#3DDC97" : "#E5484D"); });
  badge_text.text.set_binding([this] { return done.get() ? std::string(kCheckMark) : number.get(); });
  badge_text.font_size.set(14);
  badge_text.font_weight.set(700);
  badge_text.colour.set(Colour::hex("#FFFFFF"));
  badge_text.horizontal_alignment.set(TextHAlign::Center);
  badge_text.vertical_alignment.set(TextVAlign::Center);
  title.font_size.set(14);
  title.font_weight.set(700);
  title.colour.set(Colour::hex("#F3F6FB"));
  // A title wider than a narrow card is shortened, so the card never pushes the page's
  // right column out of the window.
  title.overflow.set(TextOverflow::Elide);
  text.font_size.set(12);
  text.colour.set(Colour::hex("#9AA5B6"));
  text.wrap.set(TextWrap::WordWrap);

  // With width 300 the text column gets 300 - 12 - 30 - 12 - 12 = 234 px and starts at 12 + 30 +
  // 12 = 54.
  row_cache.set_binding([this] {
    return solve_box_layout({width.get(), kStepCardPaddingPx, {kStepCardPaddingPx, kStepCardPaddingPx},
                             LayoutAlignment::Stretch, row_cells(), {}});
  });
  badge_column_cache.set_binding([this] {
    return solve_box_layout({height.get() - 2 * kStepCardPaddingPx, 0, {}, LayoutAlignment::Start, {badge_cell()}, {}});
  });
  text_column_cache.set_binding([this] {
    return solve_box_layout({height.get() - 2 * kStepCardPaddingPx, kTextSpacingPx, {}, LayoutAlignment::Start,
                             text_cells(Orientation::Vertical), {}});
  });
}

float SetupStepCard::text_width() { return cache_entry(row_cache.get(), 3); }

std::vector<LayoutConstraints> SetupStepCard::text_cells(Orientation o) {
  // Only the vertical pass may ask for the column width: row_cache is solved from the horizontal
  // cells, so reading it there would make its binding depend on itself.
  const float w = o == Orientation::Vertical ? text_width() : 0.f;
  return {text_layout_info(title, o, w), text_layout_info(text, o, w)};
}

std::vector<LayoutConstraints> SetupStepCard::row_cells() {
  const LayoutConstraints badge_h = badge_cell();
  LayoutConstraints badge_col = box_layout_info_ortho(std::span(&badge_h, 1), {});
  const std::vector<LayoutConstraints> texts = text_cells(Orientation::Horizontal);
  LayoutConstraints text_col = box_layout_info_ortho(texts, {});
  // Lets the text column take up spare width while the badge keeps its 30 px.
  text_col.stretch = 1;
  return {badge_col, text_col};
}

LayoutConstraints SetupStepCard::layout_info(Orientation o) {
  if (o == Orientation::Horizontal)
    return box_layout_info(row_cells(), kStepCardPaddingPx, {kStepCardPaddingPx, kStepCardPaddingPx},
                           LayoutAlignment::Stretch);
  // The vertical answer depends on width through text_cells(), so the width must be set first. A
  // title of 18 px and an explanation of 30 px need 12 + 18 + 4 + 30 + 12 = 76 px.
  const LayoutConstraints b = badge_cell();
  const std::vector<LayoutConstraints> columns = {
      box_layout_info(std::span(&b, 1), 0, {}, LayoutAlignment::Start),
      box_layout_info(text_cells(Orientation::Vertical), kTextSpacingPx, {}, LayoutAlignment::Start)};
  return box_layout_info_ortho(columns, {kStepCardPaddingPx, kStepCardPaddingPx});
}

ItemRect SetupStepCard::item_geometry(std::uint32_t local) {
  // Rectangles are relative to the parent node, which is why the badge and the texts start at x 0
  // inside their columns.
  const float inner_h = height.get() - 2 * kStepCardPaddingPx;
  switch (local) {
    case 1: {
      const LayoutCache r = row_cache.get();
      return {cache_entry(r, 0), kStepCardPaddingPx, cache_entry(r, 1), inner_h};
    }
    case 2: {
      const LayoutCache r = row_cache.get();
      return {cache_entry(r, 2), kStepCardPaddingPx, cache_entry(r, 3), inner_h};
    }
    case 3: return {0, cache_entry(badge_column_cache.get(), 0), kStepBadgePx, kStepBadgePx};
    case 4: {
      // The number is measured and centred by hand: a 7 x 18 px text in the 30 px badge lands at
      // (11.5, 6).
      const float w = std::max(text_layout_info(badge_text, Orientation::Horizontal, 0).preferred,
                               text_layout_info(badge_text, Orientation::Horizontal, 0).min);
      const LayoutConstraints v = text_layout_info(badge_text, Orientation::Vertical, w);
      const float h = std::max(v.preferred, v.min);
      return {(kStepBadgePx - w) * 0.5f, (kStepBadgePx - h) * 0.5f, w, h};
    }
    case 5:
    case 6: {
      const LayoutCache t = text_column_cache.get();
      const std::size_t k = local == 5 ? 0 : 2;
      return {0, cache_entry(t, k), text_width(), cache_entry(t, k + 1)};
    }
    default: return {};
  }
}

bool SetupStepCard::accessible_text(std::uint32_t local, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (local) {
    case 4: out = badge_text.text.get(); return true;
    case 5: out = title.text.get(); return true;
    case 6: out = text.text.get(); return true;
    default: return false;
  }
}

}  // namespace arwk::ui
