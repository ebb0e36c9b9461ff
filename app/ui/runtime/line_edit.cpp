#include "ui/runtime/line_edit.h"

#include <algorithm>

#include "ui/runtime/text.h"
#include "ui/runtime/text_edit.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

namespace {
constexpr float kPaddingPx = 12;
constexpr float kMenuRowHeightPx = 32, kMenuWidthPx = 190;

// The placeholder: one text, shown while the field is empty.
struct LineEditPlaceholder : ComponentBase {
  static constexpr const char* kTypeName = "LineEditPlaceholder";
  TextItem label;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node());
    return nodes;
  }
  std::vector<Item*> items() { return {&label}; }
  LineEdit* field() const {
    ComponentRc p = parent.lock();
    return p ? static_cast<LineEdit*>(p.get()) : nullptr;
  }
  void init() {
    label.colour.set(Colour::hex("#5F6B7E"));
    label.vertical_alignment.set(TextVAlign::Center);
    label.overflow.set(TextOverflow::Elide);
    ComponentWeak host = parent;
    label.text.set_binding([host] {
      ComponentRc p = host.lock();
      return p ? static_cast<LineEdit&>(*p).placeholder_text.get() : std::string();
    });
    label.font_size.set_binding([host] {
      ComponentRc p = host.lock();
      return p ? static_cast<LineEdit&>(*p).input.font_size.get() : 14.f;
    });
  }
  ItemRect item_geometry(std::uint32_t n) {
    ComponentRc p = parent.lock();
    if (n != 0 || !p) return {};
    auto& f = static_cast<LineEdit&>(*p);
    return {0, 0, f.width.get() - 2 * kPaddingPx, f.height.get()};
  }
};

// The context menu: four rows (0 frame (1-4 rows (pointer area, text))).
struct TextContextMenu : ComponentBase {
  static constexpr const char* kTypeName = "TextContextMenu";
  FramedRectangleItem frame;
  RectangleItem rows[4];
  PointerArea areas[4];
  TextItem labels[4];
  bool row_enabled[4] = {false, false, false, false};
  ComponentWeak field;

  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(
        node({accessible_node({node(), node()}), accessible_node({node(), node()}), accessible_node({node(), node()}),
              accessible_node({node(), node()})}));
    return nodes;
  }
  std::vector<Item*> items() {
    std::vector<Item*> v{&frame};
    for (auto& r : rows) v.push_back(&r);
    for (int i = 0; i < 4; ++i) {
      v.push_back(&areas[i]);
      v.push_back(&labels[i]);
    }
    return v;
  }
  void setup(const ComponentRc& f, WindowCore& w) {
    field = ComponentWeak(f);
    auto& le = static_cast<LineEdit&>(*f);
    TextInputItem& in = le.input;
    const bool sel = has_selection(in), editable = input_editable(in), secret = in.password.get_untracked();
    row_enabled[0] = sel && editable && !secret;
    row_enabled[1] = sel && !secret;
    row_enabled[2] = editable && !w.text().empty();
    row_enabled[3] = !in.text.get_untracked().empty();
    frame.background.set(Colour::hex("#161E2D"));
    frame.border_colour.set(Colour::hex("#34445E"));
    frame.border_width.set(1);
    frame.border_radius.set(8);
    for (int i = 0; i < 4; ++i) {
      labels[i].text.set(kTextMenuLabels[i]);
      labels[i].font_size.set(13);
      labels[i].vertical_alignment.set(TextVAlign::Center);
      labels[i].colour.set(Colour::hex(row_enabled[i] ? "#F3F6FB" : "#5F6B7E"));
      areas[i].enabled.set(row_enabled[i]);
      areas[i].cursor.set(MouseCursor::Pointer);
      PointerArea* a = &areas[i];
      rows[i].background.set_binding([a] { return Brush(a->has_hover.get() ? Colour::hex("#1E2839") : Colour()); });
      ComponentWeak fw = field;
      areas[i].clicked.set_handler([fw, i] {
        ComponentRc f = fw.lock();
        if (!f) return;
        auto& le = static_cast<LineEdit&>(*f);
        WindowCore* w = window_core_of(le);
        if (!w) return;
        const std::uint32_t id = std::exchange(le.menu_popup, 0);
        switch (i) {
          case 0: cut_selection(le.input, *w); break;
          case 1: copy_selection(le.input, *w); break;
          case 2: paste(le.input, *w); break;
          default: select_all(le.input); break;
        }
        w->set_focus({ComponentWeak(f), LineEdit::kInputNode});
        w->close_popup(id);  // destroys this menu: nothing of it is touched afterwards
      });
    }
  }
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {0, 0, kMenuWidthPx, 4 * kMenuRowHeightPx + 8};
    if (n >= 1 && n <= 4) return {4, 4 + (n - 1) * kMenuRowHeightPx, kMenuWidthPx - 8, kMenuRowHeightPx};
    if (n >= 5 && n <= 12) {
      if ((n - 5) % 2 == 0) return {0, 0, kMenuWidthPx - 8, kMenuRowHeightPx};
      return {10, 0, kMenuWidthPx - 28, kMenuRowHeightPx};
    }
    return {};
  }
  AccessibleRole accessible_role(std::uint32_t) { return AccessibleRole::Button; }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
    if (n < 1 || n > 4) return false;
    if (kind == AccessibleKind::Label) {
      out = kTextMenuLabels[n - 1];
      return true;
    }
    if (kind == AccessibleKind::Enabled) {
      out = row_enabled[n - 1] ? "true" : "false";
      return true;
    }
    return false;
  }
  void accessibility_action(std::uint32_t n, const AccessibilityAction& a) {
    if (n >= 1 && n <= 4 && a.kind == AccessibilityActionKind::Default && row_enabled[n - 1])
      areas[n - 1].clicked.call();
  }
  std::uint32_t supported_actions(std::uint32_t n) {
    return n >= 1 && n <= 4 && row_enabled[n - 1] ? action_bit(AccessibilityActionKind::Default) : 0;
  }
};
}  // namespace

std::span<const ItemNode> LineEdit::item_tree_nodes() {
  static const std::vector<ItemNode> nodes =
      build_node_array(node({node({dynamic_node(0), node()}), node()}, /*accessible=*/true));
  return nodes;
}

void LineEdit::init() {
  frame.border_width.set(1);
  frame.border_radius.set(10);
  frame.background.set_binding(
      [this] { return Brush(Colour::hex(enabled.get() ? "#161E2D" : "#121823")); });
  frame.border_colour.set_binding([this] {
    if (input.has_focus.get()) return Colour::hex("#3EC6FF");
    return Colour::hex("#222C3D");
  });
  input.enabled.set_binding([this] { return enabled.get(); });
  input.colour.set_binding([this] { return Colour::hex(enabled.get() ? "#F3F6FB" : "#5F6B7E"); });
  menu.enabled.set_binding([this] { return enabled.get(); });
  input.scroll_x.set_binding([this] {
    // Keeps the caret inside the visible part of the text.
    const float visible = width.get() - 2 * kPaddingPx - 2;
    const float caret = x_of_offset(input, input.cursor_position.get());
    return std::max(0.f, caret - visible);
  });
  input.accepted.set_handler([this] { accepted.call(input.text.get_untracked()); });
  input.edited.set_handler([this] { edited.call(input.text.get_untracked()); });
  menu.activated.set_handler([this](float wx, float wy) { open_menu(wx, wy); });
  placeholder.condition.set_binding([this] { return input.text.get().empty(); });
  placeholder.factory = [this](ComponentBase& host) {
    return make_child_component<LineEditPlaceholder>(host, placeholder);
  };
}

void LineEdit::open_menu(float wx, float wy) {
  WindowCore* w = window_core_of(*this);
  ComponentRc me = self();
  if (!w || !me) return;
  w->close_popup(std::exchange(menu_popup, 0));
  w->set_focus({ComponentWeak(me), kInputNode});
  ComponentRc m = make_child_component<TextContextMenu>(*this, placeholder);
  static_cast<TextContextMenu&>(*m).setup(me, *w);
  menu_popup = w->show_popup(m, [wx, wy] { return PopupPoint{wx, wy}; }, {});
  // Showing a popup takes the focus away; the field keeps it for the menu's commands.
  w->set_focus({ComponentWeak(me), kInputNode});
}

ItemRect LineEdit::item_geometry(std::uint32_t n) {
  const float w = width.get(), h = height.get();
  switch (n) {
    case 0: return {x.get(), y.get(), w, h};
    case 1: return {kPaddingPx, 0, w - 2 * kPaddingPx, h};
    case 2: return {0, 0, w, h};
    case 4: return {0, 0, w - 2 * kPaddingPx, h};
    default: return {};
  }
}

LayoutConstraints LineEdit::layout_info(Orientation o) {
  const float line = input.font_size.get() * 1.25f;
  if (o == Orientation::Horizontal) return {kUnboundedPx, 100, 160, 0, 160, 1};
  return {kUnboundedPx, 100, line + 8, 0, line + 18, 0};
}

AccessibleRole LineEdit::accessible_role(std::uint32_t n) {
  return n == 0 ? AccessibleRole::TextInput : AccessibleRole::None;
}

bool LineEdit::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 0) return false;
  switch (kind) {
    case AccessibleKind::PlaceholderText: out = placeholder_text.get(); return true;
    case AccessibleKind::Enabled: out = enabled.get() ? "true" : "false"; return true;
    case AccessibleKind::ReadOnly: out = input.read_only.get() ? "true" : "false"; return true;
    case AccessibleKind::Value:
      if (input.password.get()) return false;  // a password is never handed out
      out = input.text.get();
      return true;
    default: return false;
  }
}

void LineEdit::accessibility_action(std::uint32_t n, const AccessibilityAction& action) {
  if (n != 0 || action.kind != AccessibilityActionKind::SetValue || !input_editable(input)) return;
  input.text.set(action.text);
  input.cursor_position.set(static_cast<int>(action.text.size()));
  input.anchor_position.set(static_cast<int>(action.text.size()));
  input.edited.call();
}

std::uint32_t LineEdit::supported_actions(std::uint32_t n) {
  return n == 0 ? action_bit(AccessibilityActionKind::SetValue) : 0;
}

}  // namespace arwk::ui
