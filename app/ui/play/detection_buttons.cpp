/*
 * Runs the large start and stop buttons from one shared implementation; the two types differ in
 * the Look they hand to setup(), whose stop flag also selects the icon, the main window callback
 * and the place in the page. setup() wires input to `clicked` and `clicked` to the main window.
 * The button solves its own icon and label row, but takes its vertical position from the parent
 * page's solved controls column.
 */
#include "ui/play/detection_buttons.h"

#include "ui/common/button_behaviour.h"
#include "ui/common/icon_component.h"
#include "ui/play/page_support.h"
#include "ui/play/play_page.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kRowSpacingPx = 8;
constexpr float kRowPaddingPx = 14;
constexpr float kMinWidthPx = 110;
}  // namespace

std::span<const ItemNode> DetectionButton::item_tree_nodes() {
  static const std::vector<ItemNode> nodes =
      build_node_array(node({accessible_node({dynamic_node(0), accessible_node(), node(), node()})}));
  return nodes;
}

void DetectionButton::setup(const Look& look) {
  // Stored for later: the click handler, the icon factory and item_geometry() read it after
  // setup() has returned.
  stop_ = look.stop;
  face.border_width.set(1);
  face.border_radius.set(14);
  // The captured Look is a copy, but its strings are bare pointers that are read at each
  // evaluation. They must outlive the button, which the literals passed by the init() methods do.
  face.background.set_animated_binding(
      [this, look] {
        if (area.pressed.get()) return Brush(Colour::hex(look.pressed));
        if (area.has_hover.get()) return Brush(Colour::hex(look.hovered));
        return Brush(Colour::hex(look.idle));
      },
      Animation{kButtonFadeMs});
  face.border_colour.set_binding([this, look] {
    if (focus.has_focus.get()) return Colour::hex("#3EC6FF");
    return Colour::hex(area.has_hover.get() ? look.border_hovered : look.border_idle);
  });
  label.text.set(look.label);
  label.font_family.set("Orbitron");
  label.font_size.set(19);
  label.font_weight.set(700);
  label.letter_spacing.set(1);
  label.colour.set(Colour::hex("#F3F6FB"));
  label.vertical_alignment.set(TextVAlign::Center);
  label.overflow.set(TextOverflow::Elide);
  area.cursor.set(MouseCursor::Pointer);
  install_button_behaviour(*this, kFocusNode, area, focus, [this] { clicked.call(); });
  clicked.set_handler([this] {
    // The window is looked up at click time, so a click does nothing once it is gone.
    ComponentRc r = page_root(*this);
    if (!r) return;
    if (stop_) {
      main_window_of(r).stop_detection.call();
    } else {
      main_window_of(r).start_detection.call();
    }
  });
  icon_slot.condition.set(true);
  icon_slot.factory = [this](ComponentBase& host) {
    // The icon is placed from the row_cache of its parent, which the cast requires to be a
    // DetectionButton.
    return make_icon_component(host, icon_slot, stop_ ? IconPicture::Stop : IconPicture::Target, IconSize::Large,
                               [](ComponentBase& p) { return static_cast<DetectionButton&>(p).row_cache.get(); });
  };
  row_cache.set_binding([this] {
    BoxLayout b{kDetectionButtonWidthPx, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx}, LayoutAlignment::Center, {}, {}};
    const IndexRange range = icon_slot.range();
    for (const ComponentRc& c : icon_slot.instances())
      b.cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
    // The count must equal the number of icon cells pushed before the label, or the solver would
    // take the label for an icon. The repeater owns entries 0 and 1, which leaves 2 and 3 to the
    // label whether or not an icon exists.
    b.repeaters.push_back({0, static_cast<std::uint32_t>(range.end - range.start)});
    b.cells.push_back(text_layout_info(label, Orientation::Horizontal, 0));
    return solve_box_layout(b);
  });
}

void StartButton::init() {
  // The order is label, stop flag, fill for pressed, hovered and idle, then border for hovered and
  // idle.
  setup({"STARTEN", false, "#C93C41", "#F05A5F", "#E5484D", "#F05A5F", "#E5484D"});
}

void StopButton::init() { setup({"STOPP", true, "#222D42", "#1E2839", "#161E2D", "#3A4A66", "#222C3D"}); }

LayoutConstraints DetectionButton::layout_info(Orientation o) {
  if (o == Orientation::Vertical) return {kDetectionButtonHeightPx, 100, kDetectionButtonHeightPx, 0,
                                          kDetectionButtonHeightPx, 1};
  std::vector<LayoutConstraints> cells;
  icon_slot.range();
  for (const ComponentRc& c : icon_slot.instances()) cells.push_back(c.ops().layout_info(*c, o));
  cells.push_back(text_layout_info(label, o, 0));
  LayoutConstraints c = bounded(box_layout_info(cells, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx},
                                                LayoutAlignment::Center));
  // This width is only what the button reports to a layout; item_geometry() uses the fixed 210.
  c.min = std::max(c.min, kMinWidthPx);
  c.max = kUnboundedPx;
  return c;
}

ItemRect DetectionButton::item_geometry(std::uint32_t n) {
  switch (n) {
    case 0: {
      ComponentRc p = parent.lock();
      // The name check protects the cast below; under another kind of parent the button gets a
      // default rectangle.
      if (!p || std::string_view(p->type_name()) != PlayPage::kTypeName) return {};
      return {0, static_cast<PlayPage&>(*p).detection_button_y(stop_), kDetectionButtonWidthPx,
              kDetectionButtonHeightPx};
    }
    case 1:
    case 4:
    case 5: return {0, 0, kDetectionButtonWidthPx, kDetectionButtonHeightPx};
    case 3: {
      const LayoutCache r = row_cache.get();
      return {cache_entry(r, 2), 0, cache_entry(r, 3), kDetectionButtonHeightPx};
    }
    default: return {};
  }
}

AccessibleRole DetectionButton::accessible_role(std::uint32_t n) {
  // The face is a plain rectangle item, so its button role has to be given here.
  if (n == 1) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

bool DetectionButton::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label || (n != 1 && n != 3)) return false;
  out = label.text.get();
  return true;
}

}  // namespace arwk::ui
