#pragma once
// The standard slider: value, minimum, maximum, step, enabled, orientation; a
// notification on every user change and one at the end of an interaction (release of the
// left button after a press, release of a key that moved it, an accessibility action that
// moved it). While the user drags, the thumb keeps the user's value: a value written from
// outside meanwhile is shown again only after the release.
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

// The slider's items and behaviour, for embedding in a component's own tree. Local nodes:
// 0 root (1 rail, 2 track, 3 thumb (5 focus ring, 6 dot), 4 input (7 pointer area, 8 focus area)).
struct SliderParts {
  static constexpr float kThumbPx = 16;
  static constexpr std::uint32_t kLocalFocusNode = 8;
  // The local tree as a shape, for a host's own node array.
  static TreeShape tree_shape();

  EmptyItem root;
  FramedRectangleItem rail;
  FramedRectangleItem track;
  FramedRectangleItem thumb;
  EmptyItem input;
  FramedRectangleItem ring;
  FramedRectangleItem dot;
  PointerArea touch;
  FocusArea focus;

  Property<float> x{0.f}, y{0.f}, width{200.f}, height{20.f};
  Property<float> value{0.f}, minimum{0.f}, maximum{100.f}, step{1.f};
  Property<bool> enabled{true};
  Property<bool> vertical{false};
  Callback<void(float)> changed;   // every change by the user
  Callback<void(float)> released;  // end of an interaction

  // The nine items in local node order.
  std::vector<Item*> items() { return {&root, &rail, &track, &thumb, &input, &ring, &dot, &touch, &focus}; }
  // Binds the looks and the input; `focus_node` is the focus area's node in the owner's tree.
  void install(ComponentBase& owner, std::uint32_t focus_node);
  ItemRect geometry(std::uint32_t local_node);
  LayoutConstraints constraints(Orientation o);
  bool accessible(std::uint32_t local_node, AccessibleKind kind, std::string& out);
  void action(std::uint32_t local_node, const AccessibilityAction& action);
  std::uint32_t actions(std::uint32_t local_node);

  // A change by the user: clamped to the range; changes under 0.000001 are ignored.
  void set_user_value(float v);
  // The value the thumb shows: the user's while dragging, else `value`.
  float shown_value();
  bool dragging() const { return dragging_.get_untracked(); }

 private:
  float fraction();
  float value_at(float along);
  float length();
  void end_drag(bool raise);
  Property<bool> dragging_{false};
  Property<float> drag_value_{0.f};
  bool key_moved_ = false;
  float grab_offset_ = 0;
};

// The slider as a component of its own.
struct Slider : ComponentBase, SliderParts {
  static constexpr const char* kTypeName = "Slider";
  static constexpr std::uint32_t kFocusNode = kLocalFocusNode;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return SliderParts::items(); }
  void init() { install(*this, kFocusNode); }
  ItemRect item_geometry(std::uint32_t n) { return geometry(n); }
  LayoutConstraints layout_info(Orientation o) { return constraints(o); }
  AccessibleRole accessible_role(std::uint32_t n) { return n == 0 ? AccessibleRole::Slider : AccessibleRole::None; }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) { return accessible(n, kind, out); }
  void accessibility_action(std::uint32_t n, const AccessibilityAction& a) { action(n, a); }
  std::uint32_t supported_actions(std::uint32_t n) { return actions(n); }
};

// The toolkit's number text: whole numbers without a fraction, others with up to 6
// significant fraction digits.
std::string number_text(double v);

}  // namespace arwk::ui
