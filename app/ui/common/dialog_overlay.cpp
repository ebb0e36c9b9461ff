#include "ui/common/dialog_overlay.h"

#include <algorithm>

#include "ui/common/page_heading.h"
#include "ui/common/web_site.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kSideMarginPx = 40;
constexpr float kColumnSpacingPx = 16;
constexpr float kButtonSpacingPx = 12;
constexpr float kDialogHeadingPx = 18;
constexpr std::uint32_t kPrimaryLayerNode = 9;

LayoutConstraints button_row_height() { return {kTextButtonHeightPx, 100, kTextButtonHeightPx, 0, 0, 0}; }

DialogOverlay* overlay_of(ComponentBase& child) {
  ComponentRc p = child.parent.lock();
  return p ? static_cast<DialogOverlay*>(p.get()) : nullptr;
}

}  // namespace

std::span<const ItemNode> DialogOverlay::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    const TreeShape card = node({accessible_node(), accessible_node(), dynamic_node(0),
                                 node({dynamic_node(1), TextButtonParts::tree_shape(2)})});
    return build_node_array(node({node(), node(), card}));
  }();
  return nodes;
}

std::vector<Item*> DialogOverlay::items() {
  std::vector<Item*> v{&backdrop, &blocker, &card_shadow, &card, &heading, &message_text, &button_row};
  for (Item* i : primary.items()) v.push_back(i);
  return v;
}

DynamicSlot* DialogOverlay::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &privacy_link_slot;
    case 1: return &second_button_slot;
    case 2: return &primary.icon_slot;
    default: return nullptr;
  }
}

float DialogOverlay::overlay_width() const {
  ComponentRc r = root_window();
  return r ? main_window_of(r).content_width.get() : 0.f;
}

float DialogOverlay::overlay_height() const {
  ComponentRc r = root_window();
  return r ? main_window_of(r).content_height.get() : 0.f;
}

float DialogOverlay::card_width() const { return std::min(overlay_width() - kSideMarginPx, kDialogCardMaxWidthPx); }

float DialogOverlay::card_height() {
  const std::vector<LayoutConstraints> cells = column_cells(Orientation::Vertical, nullptr);
  return bounded(box_layout_info(cells, kColumnSpacingPx, {kDialogMarginPx, kDialogMarginPx},
                                 LayoutAlignment::Stretch))
      .preferred;
}

void DialogOverlay::init() {
  auto root_of = [this] { return root_window(); };
  auto bind = [root_of](auto& mine, auto member) {
    mine.set_binding([root_of, member] {
      ComponentRc r = root_of();
      using T = std::decay_t<decltype((main_window_of(r).*member).get())>;
      return r ? (main_window_of(r).*member).get() : T{};
    });
  };
  bind(title, &MainWindow::dialog_title);
  bind(message, &MainWindow::dialog_message);
  bind(primary_label, &MainWindow::dialog_primary_label);
  bind(secondary_label, &MainWindow::dialog_secondary_label);
  bind(privacy_link, &MainWindow::dialog_privacy_link);

  backdrop.background.set(Colour::hex("#000000B0"));
  blocker.enabled.set(true);  // takes every pointer event over the overlay, does nothing with it
  card_shadow.colour.set(Colour::hex("#00000080"));
  card_shadow.blur.set(30);
  card_shadow.border_radius.set(18);
  card.background.set(Colour::hex("#121A28"));
  card.border_width.set(1);
  card.border_colour.set(Colour::hex("#34445E"));
  card.border_radius.set(18);

  init_page_heading(heading);
  heading.font_size.set(kDialogHeadingPx);
  heading.wrap.set(TextWrap::WordWrap);
  heading.text.set_binding([this] { return title.get(); });
  message_text.text.set_binding([this] { return message.get(); });
  message_text.font_size.set(14);
  message_text.colour.set(Colour::hex("#D6DEEA"));
  message_text.wrap.set(TextWrap::WordWrap);

  primary.install(*this, kPrimaryKeyNode, "", red_text_button_style());
  primary.label.text.set_binding([this] { return primary_label.get(); });
  primary.width.set_binding([this] { return cache_entry(button_row_cache.get(), 3); });
  primary.clicked.set_handler([this] { accepted.call(); });
  primary.icon_slot.condition.set(false);
  primary.icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };

  accepted.set_handler([root_of] {
    if (ComponentRc r = root_of()) main_window_of(r).answer_dialog.call(true);
  });
  declined.set_handler([root_of] {
    if (ComponentRc r = root_of()) main_window_of(r).answer_dialog.call(false);
  });
  open_link.set_handler([root_of](std::string url) {
    if (ComponentRc r = root_of()) main_window_of(r).open_link.call(url);
  });

  privacy_link_slot.condition.set_binding([this] { return privacy_link.get(); });
  privacy_link_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_child_component<PrivacyPolicyLink>(host, privacy_link_slot);
    auto& p = static_cast<PrivacyPolicyLink&>(*c);
    p.link.init();
    p.link.text.text.set("Datenschutzerkl\xC3\xA4rung lesen");
    p.link.clicked.set_handler([this] { open_link.call(web_address("/datenschutz.html")); });
    return c;
  };
  second_button_slot.condition.set_binding([this] { return !secondary_label.get().empty(); });
  second_button_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_text_button<DialogOptionalButton>(
        host, second_button_slot, "", dark_text_button_style(), [this] { declined.call(); },
        [](ComponentBase& parent) {
          auto& d = static_cast<DialogOverlay&>(parent);
          const LayoutCache row = d.button_row_cache.get();
          return ItemRect{cache_entry_indexed(row, 0), 0, cache_entry_indexed(row, 1), kTextButtonHeightPx};
        });
    auto& b = static_cast<DialogOptionalButton&>(*c);
    b.parts.label.text.set_binding([this] { return secondary_label.get(); });
    b.parts.icon_slot.condition.set(false);
    b.parts.icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };
    return c;
  };

  column_cache.set_binding([this] {
    BoxLayout b{card_height(), kColumnSpacingPx, {kDialogMarginPx, kDialogMarginPx}, LayoutAlignment::Stretch, {}, {}};
    b.cells = column_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  button_row_cache.set_binding([this] {
    BoxLayout b{text_width(), kButtonSpacingPx, {}, LayoutAlignment::End, {}, {}};
    b.cells = button_cells(Orientation::Horizontal, &b.repeaters);
    return solve_box_layout(b);
  });
}

std::vector<LayoutConstraints> DialogOverlay::column_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  const float w = text_width();
  std::vector<LayoutConstraints> cells;
  cells.push_back(text_layout_info(heading, o, w));
  cells.push_back(text_layout_info(message_text, o, w));
  const IndexRange links = privacy_link_slot.range();
  if (repeaters) repeaters->push_back({2, static_cast<std::uint32_t>(links.end - links.start)});
  for (const ComponentRc& l : privacy_link_slot.instances()) cells.push_back(l.ops().layout_info(*l, o));
  if (o == Orientation::Vertical) {
    cells.push_back(button_row_height());
  } else {
    const std::vector<LayoutConstraints> b = button_cells(o, nullptr);
    cells.push_back(box_layout_info(b, kButtonSpacingPx, {}, LayoutAlignment::End));
  }
  return cells;
}

std::vector<LayoutConstraints> DialogOverlay::button_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells;
  const IndexRange seconds = second_button_slot.range();
  if (repeaters) repeaters->push_back({0, static_cast<std::uint32_t>(seconds.end - seconds.start)});
  for (const ComponentRc& b : second_button_slot.instances()) cells.push_back(b.ops().layout_info(*b, o));
  cells.push_back(primary.constraints(o));
  return cells;
}

LayoutConstraints DialogOverlay::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = column_cells(o, nullptr);
  if (o == Orientation::Vertical)
    return bounded(box_layout_info(cells, kColumnSpacingPx, {kDialogMarginPx, kDialogMarginPx},
                                   LayoutAlignment::Stretch));
  return bounded(box_layout_info_ortho(cells, {kDialogMarginPx, kDialogMarginPx}));
}

ItemRect DialogOverlay::item_geometry(std::uint32_t n) {
  const float W = overlay_width(), H = overlay_height();
  const float cw = card_width();
  auto card_rect = [&] {
    const float ch = card_height();
    return ItemRect{(W - cw) / 2, (H - ch) / 2, cw, ch};
  };
  const float tw = text_width();
  switch (n) {
    case 0: return {0, kTitleBarHeightPx, W, H};
    case 1: return {0, 0, W, H};
    case 2:
    case 3: return card_rect();
    case 4:
    case 5: {
      const LayoutCache c = column_cache.get();
      const std::size_t k = 2 * (n - 4);
      return {kDialogMarginPx, cache_entry(c, k), tw, cache_entry(c, k + 1)};
    }
    case 7: {
      const LayoutCache c = column_cache.get();
      return {kDialogMarginPx, cache_entry(c, 6), tw, cache_entry(c, 7)};
    }
    case kPrimaryLayerNode: {
      const LayoutCache r = button_row_cache.get();
      return {cache_entry(r, 2), 0, cache_entry(r, 3), kTextButtonHeightPx};
    }
    default:
      if (n > kPrimaryLayerNode && n <= kPrimaryLayerNode + 5) return primary.geometry(n - kPrimaryLayerNode);
      return {};
  }
}

AccessibleRole DialogOverlay::accessible_role(std::uint32_t n) {
  if (n == 4 || n == 5) return AccessibleRole::Text;
  if (n > kPrimaryLayerNode && n <= kPrimaryLayerNode + 5) return primary.role(n - kPrimaryLayerNode);
  return AccessibleRole::None;
}

bool DialogOverlay::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  if (n == 4) {
    out = heading.text.get();
    return true;
  }
  if (n == 5) {
    out = message.get();
    return true;
  }
  if (n > kPrimaryLayerNode && n <= kPrimaryLayerNode + 5) return primary.accessible(n - kPrimaryLayerNode, kind, out);
  return false;
}

std::span<const ItemNode> PrivacyPolicyLink::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(accessible_node({node()}));
  return nodes;
}

ItemRect PrivacyPolicyLink::item_geometry(std::uint32_t n) {
  DialogOverlay* d = overlay_of(*this);
  if (!d) return {};
  const LayoutCache c = d->column_cache.get();
  const ItemRect text{kDialogMarginPx, cache_entry_indexed(c, 4), d->text_width(), cache_entry_indexed(c, 5)};
  if (n == 0) return text;
  if (n == 1) return {0, 0, text.width, text.height};
  return {};
}

bool PrivacyPolicyLink::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 0 || kind != AccessibleKind::Label) return false;
  out = link.text.text.get();
  return true;
}

}  // namespace arwk::ui
