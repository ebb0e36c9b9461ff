/*
 * Shows one dart of the current turn as a card. dart() reads the row at `index` from the main
 * window's turn model, the bound properties in init() derive the card's state from it, and texts
 * and colours follow those properties. The page sets two numbers on a card: `index` picks the dart
 * and `model_value` picks the cell in the page's strip, which gives position and width. The second
 * camera's label is a child that exists while the dart's flag is set and places itself from the
 * card's width and caption.
 */
#include "ui/play/live_view_panel.h"

#include <any>
#include <cmath>

#include "ui/play/page_support.h"
#include "ui/play/play_page.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kCaptionX = 12;
constexpr float kCaptionY = 9;
constexpr float kColumnPaddingTopPx = 14;
constexpr float kMarkGapPx = 6;
const char* const kEnDash = "\xE2\x80\x93";

// Settles the width first, because the height of a text can depend on the width it is given. The
// larger of preferred and minimum is used for both.
ItemRect natural_rect(const TextItem& t, float x, float y) {
  const LayoutConstraints h = text_layout_info(t, Orientation::Horizontal, 0);
  const float w = std::max(h.preferred, h.min);
  const LayoutConstraints v = text_layout_info(t, Orientation::Vertical, w);
  return {x, y, w, std::max(v.preferred, v.min)};
}
}  // namespace

std::span<const ItemNode> LiveViewPanel::item_tree_nodes() {
  static const std::vector<ItemNode> nodes =
      build_node_array(node({accessible_node(), dynamic_node(0), accessible_node(), accessible_node()}));
  return nodes;
}

bool LiveViewPanel::dart(TurnDart& out) {
  const ModelRc model = root_value<ModelRc>(*this, [](MainWindow& m) { return m.turn_darts.get(); });
  const int i = index.get();
  // The sign is tested before the conversion to size_t, where -1 would become a huge row number.
  // On false `out` keeps its old value.
  if (!model || i < 0 || static_cast<std::size_t>(i) >= model->row_count()) return false;
  // The row stays in a local variable because any_cast returns a pointer into it.
  const std::any row = model->row_data(static_cast<std::size_t>(i));
  if (const TurnDart* d = std::any_cast<TurnDart>(&row)) {
    out = *d;
    return true;
  }
  return false;
}

void LiveViewPanel::init() {
  thrown.set_binding([this] {
    TurnDart d;
    return dart(d);
  });
  current.set_binding([this] {
    const bool playing = root_value<bool>(*this, [](MainWindow& m) { return is_playing(m.app_state.get()); });
    const ModelRc model = root_value<ModelRc>(*this, [](MainWindow& m) { return m.turn_darts.get(); });
    const double rows = model ? static_cast<double>(model->row_count()) : 0.0;
    // The next dart belongs to the card whose index equals the number of rows: after two darts
    // that is index 2, and after three no card from 0 to 2 matches. A thrown dart needs an index
    // below the row count, so a card is never thrown and current at once. A missing model counts
    // as zero rows.
    return playing && std::abs(index.get() - rows) < 1e-6;
  });
  segment_text.set_binding([this] {
    TurnDart d;
    return dart(d) ? d.text : std::string(kEnDash);
  });
  dart_points.set_binding([this] {
    TurnDart d;
    return dart(d) ? d.points : 0;
  });
  from_second_camera.set_binding([this] {
    TurnDart d;
    return dart(d) && d.flag;
  });

  card.border_radius.set(16);
  card.background.set_animated_binding(
      [this] { return Brush(Colour::hex(thrown.get() ? "#17243A" : "#0F1520")); }, Animation{kDartCardFadeMs});
  card.border_colour.set_binding([this] {
    if (current.get()) return Colour::hex("#3EC6FF");
    return Colour::hex(thrown.get() ? "#2E4466" : "#1B2333");
  });
  card.border_width.set_binding([this] { return current.get() ? 2.f : 1.f; });
  // The index starts at 0, the caption at 1.
  caption.text.set_binding([this] { return "PFEIL " + decimal(index.get() + 1); });
  caption.font_size.set(10);
  caption.font_weight.set(700);
  caption.letter_spacing.set(1.5f);
  caption.colour.set(Colour::hex("#5F6B7E"));
  segment.text.set_binding([this] { return segment_text.get(); });
  segment.font_size.set(38);
  segment.font_weight.set(700);
  segment.horizontal_alignment.set(TextHAlign::Center);
  segment.colour.set_binding([this] { return Colour::hex(thrown.get() ? "#FFFFFF" : "#3A4558"); });
  // A thrown dart shows its points, even when they are 0; the next one shows the prompt, and a
  // later one stays blank.
  points.text.set_binding([this] {
    if (thrown.get()) return decimal(dart_points.get()) + " Punkte";
    return std::string(current.get() ? "wirf!" : "");
  });
  points.font_size.set(12);
  points.horizontal_alignment.set(TextHAlign::Center);
  points.colour.set_binding([this] { return Colour::hex(current.get() ? "#3EC6FF" : "#9AA5B6"); });

  // The label is created and removed with the flag instead of being hidden.
  second_camera_slot.condition.set_binding([this] { return from_second_camera.get(); });
  second_camera_slot.factory = [this](ComponentBase& host) {
    return make_child_component<SecondCameraLabel>(host, second_camera_slot);
  };

  column_cache.set_binding([this] {
    // The 14 px of padding apply at the top only, so the two texts are centred in the lower 118 of
    // the 132 px and stay clear of the caption.
    return solve_box_layout({kDartCardHeightPx, 0, {kColumnPaddingTopPx, 0}, LayoutAlignment::Center,
                             {text_layout_info(segment, Orientation::Vertical, width()),
                              text_layout_info(points, Orientation::Vertical, width())},
                             {}});
  });
}

float LiveViewPanel::width() {
  ComponentRc p = parent.lock();
  // The type name is checked before the cast; without a PlayPage as parent the width is 0.
  if (!p || std::string_view(p->type_name()) != PlayPage::kTypeName) return 0.f;
  return static_cast<PlayPage&>(*p).turn_row_rect(model_value.get()).width;
}

LayoutConstraints LiveViewPanel::layout_info(Orientation o) {
  // Heights are measured at the card's real width. The horizontal query must not ask for that
  // width, since the page's strip is solved from its answer.
  const float w = o == Orientation::Vertical ? width() : 0.f;
  const std::vector<LayoutConstraints> texts = {text_layout_info(segment, o, w), text_layout_info(points, o, w)};
  LayoutConstraints c;
  if (o == Orientation::Horizontal) {
    c = box_layout_info_ortho(texts, {});
    c.stretch = 1;
  } else {
    c = box_layout_info(texts, 0, {kColumnPaddingTopPx, 0}, LayoutAlignment::Center);
  }
  return bounded(c);
}

ItemRect LiveViewPanel::item_geometry(std::uint32_t n) {
  switch (n) {
    case 0: {
      ComponentRc p = parent.lock();
      if (!p || std::string_view(p->type_name()) != PlayPage::kTypeName) return {};
      return static_cast<PlayPage&>(*p).turn_row_rect(model_value.get());
    }
    case 1: return natural_rect(caption, kCaptionX, kCaptionY);
    case 3:
    case 4: {
      const LayoutCache c = column_cache.get();
      // The cache holds pairs of position and size: the segment has entries 0 and 1, the points 2
      // and 3.
      const std::size_t k = n == 3 ? 0 : 2;
      return {0, cache_entry(c, k), width(), cache_entry(c, k + 1)};
    }
    default: return {};
  }
}

bool LiveViewPanel::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (n) {
    case 1: out = caption.text.get(); return true;
    case 3: out = segment.text.get(); return true;
    case 4: out = points.text.get(); return true;
    default: return false;
  }
}

std::span<const ItemNode> SecondCameraLabel::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(accessible_node());
  return nodes;
}

void SecondCameraLabel::init() {
  text.text.set("KAMERA 2");
  text.font_size.set(10);
  text.font_weight.set(700);
  text.colour.set(Colour::hex("#3EC6FF"));
}

ItemRect SecondCameraLabel::item_geometry(std::uint32_t n) {
  if (n != 0) return {};
  ComponentRc p = parent.lock();
  // The cast needs a LiveViewPanel as parent, which is what the card's slot factory provides.
  const float card_w = p ? static_cast<LiveViewPanel&>(*p).width() : 0.f;
  const LayoutConstraints h = text_layout_info(text, Orientation::Horizontal, 0);
  ItemRect r = natural_rect(text, 0, kCaptionY);
  // Right-aligned with 12 px to the edge: in a card 200 wide a mark of 60 starts at 128.
  r.x = card_w - h.preferred - 12;
  // In a card too narrow for caption and mark side by side the mark goes one line lower.
  if (p) {
    const ItemRect caption = natural_rect(static_cast<LiveViewPanel&>(*p).caption, kCaptionX, kCaptionY);
    // A caption 50 wide ends at 62, so a mark that starts before 68 drops to 2 px below the
    // caption.
    if (r.x < caption.x + caption.width + kMarkGapPx) r.y = caption.y + caption.height + 2;
  }
  return r;
}

bool SecondCameraLabel::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 0 || kind != AccessibleKind::Label) return false;
  out = text.text.get();
  return true;
}

}  // namespace arwk::ui
