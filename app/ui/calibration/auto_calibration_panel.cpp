/*
 * Builds the side panel of the automatic calibration from three buttons, a hint and one bottom
 * cell. init() binds colours, texts and slot conditions to the main window's properties, and
 * activating a button calls one of that window's callbacks. For the layout, column_cells() and
 * solve_row() gather constraints, the solved results go into column_cache and the buttons'
 * row_cache, and item_geometry() reads positions from there by index. The node numbers used by the
 * tree, the geometry, the accessibility methods and the header's focus constants describe one
 * structure and have to change together.
 */
#include "ui/calibration/auto_calibration_panel.h"

#include "ui/calibration/calibration_page.h"
#include "ui/calibration/setup_check_panel.h"
#include "ui/common/button_behaviour.h"
#include "ui/common/icon_component.h"
#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kLargePx = 56;
constexpr float kSmallPx = 40;
constexpr float kSpacingPx = 12;
constexpr float kRowSpacingPx = 8;
constexpr float kRowPaddingPx = 14;
constexpr float kButtonMinWidthPx = 110;
const char* const kFallbackHint =
    "Board leer lassen. Die App sucht Ringe, Dr\xC3\xA4hte und die 20 selbst. Findet sie die 20 nicht sicher, "
    "klickst du im Bild auf das Feld der 20.";
const char* const kSearchLabel = "AUTOMATISCH SUCHEN";
const char* const kAcceptLabel = "\xC3\x9C" "BERNEHMEN & STARTEN";
const char* const kManualLabel = "Manuell nachjustieren (4 Punkte)";

float to_f32(double v) { return static_cast<float>(v); }

// Pressed is tested before hovered, because a pressed button is normally hovered too and would
// otherwise not show the press.
Brush primary_background(bool pressed, bool hovered) {
  if (pressed) return Colour::hex("#C93C41");
  if (hovered) return Colour::hex("#F05A5F");
  return Colour::hex("#E5484D");
}
Colour primary_border(bool focused, bool hovered) {
  if (focused) return Colour::hex("#3EC6FF");
  return Colour::hex(hovered ? "#F05A5F" : "#E5484D");
}
}  // namespace

std::span<const ItemNode> AutoCalibrationPanel::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    // The children of a node get neighbouring numbers: 1 to 6 are the root's children, 7 is the
    // face inside group 1, and 8 to 11 are that face's icon slot, label, focus area and touch
    // area.
    auto face = [](std::vector<TreeShape> children) { return accessible_node(std::move(children)); };
    const TreeShape search = node({face({dynamic_node(0), accessible_node(), node(), node()})});
    const TreeShape accept = node({face({dynamic_node(1), accessible_node(), node(), node()})});
    const TreeShape manual = node({face({dynamic_node(2), accessible_node(), node(), node()})});
    return build_node_array(node({search, accept, manual, accessible_node(), dynamic_node(3), dynamic_node(4)}));
  }();
  return nodes;
}

// Follows the node numbers with the dynamic nodes 5, 6, 8, 13 and 18 left out: 17 items and 5
// slots make up the 22 nodes. A node added to the tree needs its item at the matching place here.
std::vector<Item*> AutoCalibrationPanel::items() {
  return {&root,         &search.group, &accept.group, &manual.group, &hint,         &search.face,
          &search.label, &search.focus, &search.area,  &accept.face,  &accept.label, &accept.focus,
          &accept.area,  &manual.face,  &manual.label, &manual.focus, &manual.area};
}

// The index is the argument of dynamic_node() in the tree, not the node number: slot 3 is the
// setup check at node 5.
DynamicSlot* AutoCalibrationPanel::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &search_icon_slot;
    case 1: return &accept_icon_slot;
    case 2: return &manual_icon_slot;
    case 3: return &check_slot;
    case 4: return &spacer_slot;
    default: return nullptr;
  }
}

void AutoCalibrationPanel::init() {
  const auto review = [this] {
    return root_value<std::string>(*this, [](MainWindow& m) { return m.app_state.get(); }) == "review";
  };
  // The two flags are opposites, so the red look moves from the search button to the accept button
  // on entering "review" and back on leaving it. The search button stays usable in both states.
  search_primary.set_binding([review] { return !review(); });
  accept_enabled.set_binding([review] { return review(); });

  // Gives a button its large or small look and connects its activation. The main window is looked
  // up at the moment of activation, and without a page root nothing is called.
  auto setup = [this](PanelButton& b, const char* text, bool large, std::uint32_t focus_node, auto raise) {
    b.face.border_width.set(1);
    b.face.border_radius.set(large ? 14 : 10);
    b.label.text.set(text);
    b.label.font_family.set(large ? "Orbitron" : "Space Grotesk");
    b.label.font_size.set(large ? 19 : 13);
    b.label.font_weight.set(large ? 700 : 600);
    b.label.letter_spacing.set(large ? 1.f : 0.f);
    b.label.colour.set(Colour::hex("#F3F6FB"));
    b.label.vertical_alignment.set(TextVAlign::Center);
    b.label.overflow.set(TextOverflow::Elide);
    b.area.cursor.set(MouseCursor::Pointer);
    install_button_behaviour(*this, focus_node, b.area, b.focus, [this, raise] {
      if (ComponentRc r = page_root(*this)) raise(main_window_of(r));
    });
  };
  setup(search, kSearchLabel, true, kSearchFocusNode, [](MainWindow& m) { m.start_calibration.call(); });
  setup(accept, kAcceptLabel, true, kAcceptFocusNode, [](MainWindow& m) { m.accept_calibration.call(); });
  setup(manual, kManualLabel, false, kManualFocusNode, [](MainWindow& m) { m.start_manual_calibration.call(); });

  search.face.background.set_animated_binding(
      [this] {
        const bool p = search.area.pressed.get(), h = search.area.has_hover.get();
        return search_primary.get() ? primary_background(p, h) : dark_button_background(true, p, h);
      },
      Animation{kButtonFadeMs});
  search.face.border_colour.set_binding([this] {
    const bool f = search.focus.has_focus.get(), h = search.area.has_hover.get();
    return search_primary.get() ? primary_border(f, h) : dark_button_border(f, h);
  });
  accept.group.opacity.set_binding([this] { return accept_enabled.get() ? 1.f : 0.45f; });
  accept.face.background.set_animated_binding(
      [this] {
        if (!accept_enabled.get()) return Brush(Colour::hex("#121823"));
        return primary_background(accept.area.pressed.get(), accept.area.has_hover.get());
      },
      Animation{kButtonFadeMs});
  accept.face.border_colour.set_binding([this] {
    // Focus is tested before the enabled flag, so a focused button keeps its focus border while it
    // is disabled. primary_border() gets false because focus is already settled here.
    if (accept.focus.has_focus.get()) return Colour::hex("#3EC6FF");
    if (!accept_enabled.get()) return Colour::hex("#222C3D");
    return primary_border(false, accept.area.has_hover.get());
  });
  accept.area.enabled.set_binding([this] { return accept_enabled.get(); });
  // The enabled binding above belongs to the touch area, while keys arrive through the focus area,
  // so the flag has to be checked here again. The handler returns false while the button is
  // disabled and for keys that do not activate a button.
  accept.focus.key_pressed.set_handler([this](std::string key) {
    if (!accept_enabled.get_untracked() || !is_activation_key(key)) return false;
    if (ComponentRc r = page_root(*this)) main_window_of(r).accept_calibration.call();
    return true;
  });
  manual.face.background.set_animated_binding(
      [this] { return dark_button_background(true, manual.area.pressed.get(), manual.area.has_hover.get()); },
      Animation{kButtonFadeMs});
  manual.face.border_colour.set_binding(
      [this] { return dark_button_border(manual.focus.has_focus.get(), manual.area.has_hover.get()); });

  hint.font_size.set(12);
  hint.colour.set(Colour::hex("#9AA5B6"));
  hint.wrap.set(TextWrap::WordWrap);
  hint.text.set_binding([this] {
    const std::string h = root_value<std::string>(*this, [](MainWindow& m) { return m.hint_text.get(); });
    return h.empty() ? std::string(kFallbackHint) : h;
  });

  search_icon_slot.condition.set(true);
  // The icon finds its place in the row_cache of its button, reached through its parent. The cast
  // is unchecked, so this function fits only an icon whose parent is this panel.
  search_icon_slot.factory = [this](ComponentBase& host) {
    return make_icon_component(host, search_icon_slot, IconPicture::SearchFrame, IconSize::Large,
                               [](ComponentBase& p) { return static_cast<AutoCalibrationPanel&>(p).search.row_cache.get(); });
  };
  manual_icon_slot.condition.set(true);
  manual_icon_slot.factory = [this](ComponentBase& host) {
    return make_icon_component(host, manual_icon_slot, IconPicture::CameraBody, IconSize::Small,
                               [](ComponentBase& p) { return static_cast<AutoCalibrationPanel&>(p).manual.row_cache.get(); });
  };
  // Both slot conditions below come from this one test and are opposites, so one bottom cell is
  // wanted in either case. bottom_cell() depends on that when it reads a fixed place in the cache.
  const auto has_summary = [this] {
    return !root_value<std::string>(*this, [](MainWindow& m) { return m.setup_check_summary.get(); }).empty();
  };
  check_slot.condition.set_binding(has_summary);
  check_slot.factory = [this](ComponentBase& host) { return make_child_component<SetupCheckPanel>(host, check_slot); };
  spacer_slot.condition.set_binding([has_summary] { return !has_summary(); });
  spacer_slot.factory = [this](ComponentBase& host) {
    return make_child_component<AutoCalibrationSpacer>(host, spacer_slot);
  };

  search.row_cache.set_binding([this] { return solve_row(search, &search_icon_slot); });
  accept.row_cache.set_binding([this] { return solve_row(accept, nullptr); });
  manual.row_cache.set_binding([this] { return solve_row(manual, &manual_icon_slot); });
  column_cache.set_binding([this] {
    BoxLayout b{panel_height(), kSpacingPx, {},
                LayoutAlignment::Stretch, {}, {}};
    // Cells and repeater ranges come from the same call, so both describe the same set of
    // instances.
    b.cells = column_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
}

// The page height less the margin above and below, or 0 while the panel has no calibration page
// above it. The page solves its left column for the same height.
float AutoCalibrationPanel::panel_height() {
  CalibrationPage* p = calibration_page_of(*this);
  return p ? to_f32(static_cast<double>(page_height(*p)) - 2 * kCalibrationMarginPx) : 0.f;
}

// Places icon and label centred in one row of the panel's width. The cache then holds position and
// size pairs: entries 0 and 1 belong to the icon's repeater, entries 2 and 3 to the label.
LayoutCache AutoCalibrationPanel::solve_row(PanelButton& b, ConditionalSlot* icon) {
  BoxLayout box{kCalibrationSidePx, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx}, LayoutAlignment::Center, {}, {}};
  std::uint32_t n = 0;
  if (icon) {
    const IndexRange r = icon->range();
    n = static_cast<std::uint32_t>(r.end - r.start);
    for (const ComponentRc& c : icon->instances()) box.cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
  }
  // Added even without an icon, with a count of 0. This keeps the label at entries 2 and 3 for the
  // accept button too, where item_geometry() looks for it.
  box.repeaters.push_back({0, n});
  box.cells.push_back(text_layout_info(b.label, Orientation::Horizontal, 0));
  return solve_box_layout(box);
}

// Constraints of one button as a cell of the column. Vertically the given height replaces what the
// content asks for; horizontally the content counts, apart from the minimum.
LayoutConstraints AutoCalibrationPanel::button_cell(PanelButton& b, ConditionalSlot* icon, float height,
                                                    Orientation o) {
  std::vector<LayoutConstraints> cells;
  if (icon) {
    // The result is not needed here; the call keeps the order of range() before instances() that
    // the other loops follow.
    icon->range();
    for (const ComponentRc& c : icon->instances()) cells.push_back(c.ops().layout_info(*c, o));
  }
  cells.push_back(text_layout_info(b.label, o, 0));
  if (o == Orientation::Vertical) return with_fixed(bounded(box_layout_info_ortho(cells, {})), height);
  LayoutConstraints c = bounded(box_layout_info(cells, kRowSpacingPx, {kRowPaddingPx, kRowPaddingPx},
                                                LayoutAlignment::Center));
  // Replaces the minimum that follows from the label, so a long text does not force the panel
  // wider; the label elides instead.
  c.min = kButtonMinWidthPx;
  return c;
}

std::vector<LayoutConstraints> AutoCalibrationPanel::column_cells(Orientation o,
                                                                  std::vector<RepeaterRange>* repeaters) {
  // The hint is measured at the panel's width, because its wrapped height depends on it.
  std::vector<LayoutConstraints> cells = {button_cell(search, &search_icon_slot, kLargePx, o),
                                          button_cell(accept, nullptr, kLargePx, o),
                                          button_cell(manual, &manual_icon_slot, kSmallPx, o),
                                          text_layout_info(hint, o, kCalibrationSidePx)};
  // Four fixed cells come first, so the repeated ones start at index 4. With a setup check the
  // ranges are {4, 1} and {5, 0}, without one {4, 0} and {4, 1}; both give five cells.
  std::uint32_t at = 4;
  for (ConditionalSlot* s : {&check_slot, &spacer_slot}) {
    const IndexRange r = s->range();
    const auto n = static_cast<std::uint32_t>(r.end - r.start);
    if (repeaters) repeaters->push_back({at, n});
    for (const ComponentRc& c : s->instances()) {
      LayoutConstraints k = bounded(c.ops().layout_info(*c, o));
      // Lets the bottom cell take up height that the buttons and the hint leave over.
      if (o == Orientation::Vertical) k.stretch = 1;
      cells.push_back(k);
    }
    at += n;
  }
  return cells;
}

// The width is fixed to that of the side panel whatever the cells ask for. No repeater ranges are
// passed out, since nothing is solved here.
LayoutConstraints AutoCalibrationPanel::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = column_cells(o, nullptr);
  if (o == Orientation::Vertical) return box_layout_info(cells, kSpacingPx, {}, LayoutAlignment::Stretch);
  return with_fixed(box_layout_info_ortho(cells, {}), kCalibrationSidePx);
}

// Four fixed cells fill entries 0 to 7 and the two repeaters 8 to 11, so the single instance has
// its y at 12 and its height at 13. A shorter cache has no instance yet and gives a cell of height
// 0.
ItemRect AutoCalibrationPanel::bottom_cell() {
  const LayoutCache c = column_cache.get();
  if (c.size() < 14) return {0, 0, kCalibrationSidePx, 0};
  return {0, c[12], kCalibrationSidePx, c[13]};
}

// Rectangles are relative to the parent node: the groups take their y from column_cache, while
// faces, focus areas and touch areas fill their group from 0, 0. The dynamic nodes fall through to
// the empty default, as their components supply their own geometry.
ItemRect AutoCalibrationPanel::item_geometry(std::uint32_t n) {
  const LayoutCache c = column_cache.get();
  switch (n) {
    case 0: {
      CalibrationPage* p = calibration_page_of(*this);
      return {p ? p->side_x() : 0.f, kCalibrationMarginPx, kCalibrationSidePx, panel_height()};
    }
    case 1: return {0, cache_entry(c, 0), kCalibrationSidePx, kLargePx};
    case 2: return {0, cache_entry(c, 2), kCalibrationSidePx, kLargePx};
    case 3: return {0, cache_entry(c, 4), kCalibrationSidePx, kSmallPx};
    case 4: return {0, cache_entry(c, 6), kCalibrationSidePx, cache_entry(c, 7)};
    case 7:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16: return {0, 0, kCalibrationSidePx, kLargePx};
    case 17:
    case 20:
    case 21: return {0, 0, kCalibrationSidePx, kSmallPx};
    case 9:
    case 14:
    case 19: {
      PanelButton& b = n == 9 ? search : n == 14 ? accept : manual;
      const LayoutCache r = b.row_cache.get();
      // The label spans the full button height; its centred vertical alignment puts the text in
      // the middle.
      return {cache_entry(r, 2), 0, cache_entry(r, 3), n == 19 ? kSmallPx : kLargePx};
    }
    default: return {};
  }
}

// The three faces are plain rectangles to the item tree, so their button role has to be given
// here.
AccessibleRole AutoCalibrationPanel::accessible_role(std::uint32_t n) {
  if (n == 7 || n == 12 || n == 17) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

// A face and the label inside it report the same constant, so the button has a name of its own.
// The hint returns its current text, fallback included.
bool AutoCalibrationPanel::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (n) {
    case 4: out = hint.text.get(); return true;
    case 7:
    case 9: out = kSearchLabel; return true;
    case 12:
    case 14: out = kAcceptLabel; return true;
    case 17:
    case 19: out = kManualLabel; return true;
    default: return false;
  }
}

std::span<const ItemNode> AutoCalibrationSpacer::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node());
  return nodes;
}

// Takes its rectangle from the panel's column. The cast is unchecked and relies on the spacer
// being created by the panel's spacer_slot; a parent that is gone gives an empty rectangle.
ItemRect AutoCalibrationSpacer::item_geometry(std::uint32_t n) {
  if (n != 0) return {};
  ComponentRc p = parent.lock();
  return p ? static_cast<AutoCalibrationPanel&>(*p).bottom_cell() : ItemRect{};
}

}  // namespace arwk::ui
