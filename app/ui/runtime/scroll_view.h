#pragma once
// The scroll view: a clipping viewport over a content child and two overlay scroll bars
// with thumbs and arrow buttons that widen while hovered. The content does not follow
// pointer drags; the wheel, the bars and the arrows move it. Offsets are 0 at the start
// and negative when scrolled.
#include <array>
#include <functional>

#include "ui/runtime/component.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

enum class ScrollBarPolicy : int { AsNeeded = 0, AlwaysOff = 1, AlwaysOn = 2 };

struct ScrollBarState {
  Property<float> thickness{2.f};
  Property<float> thumb_length{0.f};
  Property<float> thumb_position{16.f};
  std::array<float, 4> drag_start{};  // maximum, offset, pointer x, pointer y
};

// Node tree: 0 root (1 viewport (4 [0 content]), 2 vertical bar group (5 bar (6 clip (7 thumb,
// 8 move area, 9 up (11 area (12 image)), 10 down (13 area (14 image))))), 3 horizontal bar group
// (15 bar (16 clip (17 thumb, 18 move area, 19 left (21 area (22 image)), 20 right (23 area (24 image)))))).
struct ScrollView : ComponentBase {
  static constexpr const char* kTypeName = "ScrollView";
  EmptyItem root;
  ScrollItem viewport;
  ClipItem vgroup, hgroup;
  FramedRectangleItem vbar, hbar;
  ClipItem vclip, hclip;
  FramedRectangleItem vthumb, hthumb;
  PointerArea vmove, hmove;
  OpacityItem up, down, left, right;
  PointerArea up_area, down_area, left_area, right_area;
  ImageItem up_image, down_image, left_image, right_image;
  ConditionalSlot content{4};

  Property<float> x{0.f}, y{0.f};
  Property<float> view_width{360.f}, view_height{300.f};
  // The content's minimum size (its host binds it).
  Property<float> content_min_width{0.f}, content_min_height{0.f};
  Property<float> viewport_x{0.f}, viewport_y{0.f};
  Property<float> viewport_width, viewport_height, horizontal_maximum, vertical_maximum;
  Property<int> horizontal_policy{0}, vertical_policy{0};
  Property<bool> horizontal_bar_shown, vertical_bar_shown;
  Property<float> vertical_track_length, horizontal_track_length;
  ScrollBarState vstate, hstate;
  Callback<void()> scrolled;

  // Makes the content child (created once, right away).
  void set_content(DynamicSlot::Factory factory);
  // Where the content lies inside the viewport (for the content's own root geometry).
  ItemRect content_rect() {
    return {viewport_x.get(), viewport_y.get(), viewport_width.get(), viewport_height.get()};
  }

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  ItemRect item_geometry(std::uint32_t n);
  DynamicSlot* dynamic_slot(std::uint32_t) { return &content; }
  std::uint32_t dynamic_slot_count() { return 1; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }

 private:
  int arrow_state(PointerArea& a) { return a.pressed.get() ? 1 : a.has_hover.get() ? 2 : 0; }
  void drag_step(bool vertical_bar);
  std::unique_ptr<FrameCheck> clamp_;
};

}  // namespace arwk::ui
