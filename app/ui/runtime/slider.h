#pragma once
// The standard slider: value, minimum, maximum, step, enabled, orientation; a
// notification on every user change and one at the end of an interaction (release of the
// left button after a press, release of a key that moved it).
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

// Node tree: 0 root (accessible, slider) (1 rail, 2 track, 3 thumb (5 focus ring, 6 dot),
// 4 input (7 pointer area, 8 focus area)).
struct Slider : ComponentBase {
  static constexpr const char* kTypeName = "Slider";
  static constexpr std::uint32_t kFocusNode = 8;
  static constexpr float kThumbPx = 16;
  EmptyItem root;
  FramedRectangleItem rail;
  RectangleItem track;
  FramedRectangleItem thumb;
  EmptyItem input;
  FramedRectangleItem ring;
  RectangleItem dot;
  PointerArea touch;
  FocusArea focus;

  Property<float> x{0.f}, y{0.f}, width{200.f}, height{20.f};
  Property<float> value{0.f}, minimum{0.f}, maximum{100.f}, step{1.f};
  Property<bool> enabled{true};
  Property<bool> vertical{false};
  Callback<void(float)> changed;   // every change by the user
  Callback<void(float)> released;  // end of an interaction

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root, &rail, &track, &thumb, &input, &ring, &dot, &touch, &focus}; }
  void init();
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o);
  AccessibleRole accessible_role(std::uint32_t n) { return n == 0 ? AccessibleRole::Slider : AccessibleRole::None; }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out);
  void accessibility_action(std::uint32_t n, const AccessibilityAction& action);
  std::uint32_t supported_actions(std::uint32_t n);

  // A change by the user: clamped to the range; changes under 0.000001 are ignored.
  void set_user_value(float v);

 private:
  float fraction();
  float value_at(float along);
  float length();
  bool dragging_ = false;
  bool key_moved_ = false;
  float grab_offset_ = 0;
};

// The toolkit's number text: whole numbers without a fraction, others with up to 6
// significant fraction digits.
std::string number_text(double v);

}  // namespace arwk::ui
