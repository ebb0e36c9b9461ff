#pragma once
// The scroll view for embedding in a component's own tree: a clipping viewport over the
// host's content node and two overlay scroll bars (thumb, move area, two arrow buttons)
// that widen and show their arrows while hovered. The content does not follow pointer
// drags; the wheel, the bars and the arrows move it. Offsets are 0 at the start and
// negative when scrolled; they are brought back into range when the content shrinks.
// Colours follow the window's colour scheme (colour_scheme.h).
//
// Shapes: the viewport (its one child the host's content) and per bar a hiding group
// (bar (clip (thumb, move area, first arrow (area (group (image))), second arrow (...))))).
#include <array>

#include "ui/runtime/component.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

struct ScrollBarParts {
  ClipItem group;  // hides the bar while it is not shown
  FramedRectangleItem bar;
  ClipItem clip;
  FramedRectangleItem thumb;
  PointerArea move;
  OpacityItem first, second;  // up / left and down / right
  PointerArea first_area, second_area;
  OpacityItem first_group, second_group;
  ImageItem first_image, second_image;

  Property<float> thickness{2.f};        // the bar's, 2 or 6
  Property<float> thumb_thickness{2.f};  // follows it
  Property<float> thumb_length{0.f};
  Property<float> thumb_position{16.f};
  Property<float> first_width{0.f}, second_width{0.f};  // arrow image widths
  std::array<float, 4> drag_start{};  // maximum, offset, pointer x, pointer y

  bool hovered() const { return move.has_hover.get() || first_area.has_hover.get() || second_area.has_hover.get(); }
  // The items after the group, in node order (bar, clip, thumb, move, first, second,
  // first area, first group, first image, second area, second group, second image).
  std::vector<Item*> inner_items() {
    return {&bar, &clip, &thumb, &move, &first, &second, &first_area, &first_group, &first_image,
            &second_area, &second_group, &second_image};
  }
  static TreeShape shape();
};

struct ScrollParts {
  ScrollItem viewport;
  ScrollBarParts vbar, hbar;

  Property<float> view_width{0.f}, view_height{0.f};
  Property<float> content_min_width{0.f}, content_min_height{0.f};  // the host binds them
  Property<float> viewport_x{0.f}, viewport_y{0.f};
  Property<float> viewport_width, viewport_height, horizontal_maximum, vertical_maximum;
  Property<int> horizontal_policy{0}, vertical_policy{0};  // 0 as needed, 1 never, 2 always
  Property<bool> horizontal_bar_shown, vertical_bar_shown;
  Property<float> vertical_track_length, horizontal_track_length;
  Callback<void()> scrolled;  // after a drag step of a bar
  // The horizontal thumb's floor: min(track, 16) by default, a plain 16 when set.
  bool plain_horizontal_floor = false;

  static TreeShape viewport_shape(TreeShape content);
  // Binds everything; call once from the host's init.
  void install();
  // Local geometry of a bar: 0 group, 1 bar, 2 clip, 3 thumb, 4 move area, 5 first arrow,
  // 6 second arrow, 7 first area, 8 first group, 9 first image, 10 second area, 11 second
  // group, 12 second image.
  ItemRect bar_geometry(bool vertical, std::uint32_t local);
  // The viewport at (0, 0), view_width × view_height; the content's rectangle inside it.
  ItemRect viewport_rect() { return {0, 0, view_width.get(), view_height.get()}; }
  ItemRect content_rect() {
    return {viewport_x.get(), viewport_y.get(), viewport_width.get(), viewport_height.get()};
  }

 private:
  void setup_bar(ScrollBarParts& b, bool vertical);
  void drag_step(bool vertical);
  std::unique_ptr<FrameCheck> clamp_;
};

}  // namespace arwk::ui
