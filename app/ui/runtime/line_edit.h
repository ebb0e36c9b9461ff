#pragma once
// The standard single-line text field: text, placeholder, password masking, enabled,
// read-only, caret, selection, clipboard, and the context menu with cut, copy, paste and
// select all. Its host places it with x, y, width and height.
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

class WindowCore;

// Node tree: 0 frame (accessible, text input) (1 clip (3 [0 placeholder], 4 text input), 2 menu area).
struct LineEdit : ComponentBase {
  static constexpr const char* kTypeName = "LineEdit";
  static constexpr std::uint32_t kInputNode = 4;
  FramedRectangleItem frame;
  ClipItem clip;
  MenuAreaItem menu;
  TextInputItem input;
  ConditionalSlot placeholder{3};

  Property<float> x{0.f}, y{0.f}, width{200.f}, height{40.f};
  Property<std::string> placeholder_text;
  Property<bool> enabled{true};
  Property<bool> hovered{false};
  Callback<void(std::string)> accepted;
  Callback<void(std::string)> edited;
  std::uint32_t menu_popup = 0;  // the open context menu's popup id, 0 = none

  // The field's text; bindings and two-way links go here.
  Property<std::string>& text() { return input.text; }

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&frame, &clip, &menu, &input}; }
  void init();
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o);
  AccessibleRole accessible_role(std::uint32_t n);
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out);
  void accessibility_action(std::uint32_t n, const AccessibilityAction& action);
  std::uint32_t supported_actions(std::uint32_t n);
  DynamicSlot* dynamic_slot(std::uint32_t) { return &placeholder; }
  std::uint32_t dynamic_slot_count() { return 1; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }

  // Opens the context menu at a window point.
  void open_menu(float wx, float wy);
};

// The German labels of the context menu, in order.
inline constexpr const char* kTextMenuLabels[4] = {"Ausschneiden", "Kopieren", "Einf\xC3\xBCgen",
                                                   "Alles ausw\xC3\xA4hlen"};

}  // namespace arwk::ui
