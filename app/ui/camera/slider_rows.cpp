/*
 * Builds the optical-zoom and exposure sliders through one template, make_row, which receives the
 * MainWindow members that differ as a Binding of member pointers. Each creator picks its row type,
 * its entry in the card's layout cache and those members. The row then pulls geometry and limits
 * through bindings, shares its value with the window and passes a finished interaction on through
 * the slider's released handler. Limits and enabled state look the window up at evaluation, so
 * they cope with its absence.
 */
#include "ui/camera/slider_rows.h"

#include "ui/shell/main_window.h"

namespace arwk::ui {

std::span<const ItemNode> SliderRowBase::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(SliderParts::tree_shape());
  return nodes;
}

// The slider's nodes end at 8, its focus node; a higher index yields an empty rectangle.
ItemRect SliderRowBase::item_geometry(std::uint32_t n) { return n <= 8 ? slider.geometry(n) : ItemRect{}; }

namespace {

using FloatOf = Property<float> MainWindow::*;
using BoolOf = Property<bool> MainWindow::*;
using RaiseOf = Callback<void(float)> MainWindow::*;

struct Binding {
  FloatOf value, min, max;
  BoolOf disabled_by;  // null: always enabled
  RaiseOf raise;
};

template <class T>
ComponentRc make_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column, std::size_t entry,
                     bool exposure_card, Binding b) {
  ComponentRc c = make_child_component<T>(host, slot);
  T& row = static_cast<T&>(*c);
  row.link.attach(row, &column);
  row.entry = entry;
  row.exposure_card = exposure_card;
  SliderParts& s = row.slider;
  s.install(row, SliderParts::kLocalFocusNode);
  s.x.set(14);
  s.width.set_binding([&row] { return row.link.card_row_width(); });
  // Position and size sit side by side in the cache: entry gives y, entry + 1 the height below.
  s.y.set_binding([&row] {
    return row.exposure_card ? row.link.exposure_indexed(row.entry) : row.link.zoom_indexed(row.entry);
  });
  s.height.set_binding([&row] {
    return row.exposure_card ? row.link.exposure_indexed(row.entry + 1) : row.link.zoom_indexed(row.entry + 1);
  });
  if (ComponentRc r = row.link.root()) link_two_way(s.value, main_window_of(r).*b.value);
  s.minimum.set_binding([&row, b] {
    MainWindow* m = row.link.main_window();
    return m ? (m->*b.min).get() : 0.f;
  });
  s.maximum.set_binding([&row, b] {
    MainWindow* m = row.link.main_window();
    return m ? (m->*b.max).get() : 0.f;
  });
  if (b.disabled_by) {
    // With no main window the slider stays enabled; otherwise a true flag turns it off.
    s.enabled.set_binding([&row, b] {
      MainWindow* m = row.link.main_window();
      return !m || !(m->*b.disabled_by).get();
    });
  }
  // b is captured by value because the parameter is gone once make_row returns, while row owns the
  // slider holding this handler.
  s.released.set_handler([&row, b](float v) {
    if (ComponentRc r = row.link.root()) (main_window_of(r).*b.raise).call(v);
  });
  return c;
}

}  // namespace

ComponentRc make_optical_zoom_slider_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  return make_row<OpticalZoomSliderRow>(host, slot, column, kZoomSliderRowEntry, false,
                                        {&MainWindow::optical_zoom_value, &MainWindow::optical_zoom_min,
                                         &MainWindow::optical_zoom_max, nullptr, &MainWindow::set_optical_zoom});
}

ComponentRc make_exposure_slider_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  // `exposure_reset_available` is the automatic-exposure state: the slider is off while it holds.
  return make_row<ExposureSliderRow>(host, slot, column, kExposureSliderEntry, true,
                                     {&MainWindow::exposure_value, &MainWindow::exposure_min,
                                      &MainWindow::exposure_max, &MainWindow::exposure_reset_available,
                                      &MainWindow::set_exposure});
}

}  // namespace arwk::ui
