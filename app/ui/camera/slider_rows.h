#pragma once
// The two slider rows of the camera page's cards: the standard slider as the root of its
// own component, at x 14 and W − 36 wide in its card cell. The value is linked both ways
// with the main window's; the main window's callback is raised once at the end of an
// interaction (release after a press or drag, release of a key that moved it, an
// accessibility action that moved it) with the unrounded value. A value that the worker's
// state writes moves the thumb and raises nothing.
#include "ui/camera/camera_column.h"
#include "ui/runtime/slider.h"

namespace arwk::ui {

// Nodes: the standard slider's, 0 root (1 rail, 2 track, 3 thumb (5, 6), 4 input (7 pointer, 8 focus)).
struct SliderRowBase : ComponentBase {
  SliderParts slider;
  ColumnLink link;
  std::size_t entry = 0;            // the row's index entries in its card's cache
  bool exposure_card = false;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return slider.items(); }
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o) { return slider.constraints(o); }
  AccessibleRole accessible_role(std::uint32_t n) { return n == 0 ? AccessibleRole::Slider : AccessibleRole::None; }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
    return slider.accessible(n, kind, out);
  }
  void accessibility_action(std::uint32_t n, const AccessibilityAction& a) { slider.action(n, a); }
  std::uint32_t supported_actions(std::uint32_t n) { return slider.actions(n); }
};

struct OpticalZoomSliderRow : SliderRowBase {
  static constexpr const char* kTypeName = "OpticalZoomSliderRow";
};
struct ExposureSliderRow : SliderRowBase {
  static constexpr const char* kTypeName = "ExposureSliderRow";
};

// Creators for the page's conditional slots.
ComponentRc make_optical_zoom_slider_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);
ComponentRc make_exposure_slider_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
