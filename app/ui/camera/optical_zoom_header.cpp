/*
 * Lays out a caption and the optical zoom value as one row of the zoom card. The row's own place
 * and height come from the column's zoom layout, while a horizontal box layout solved here divides
 * its width between the two texts. The value follows the main window's optical zoom through a
 * binding, so a change there updates the text.
 */
#include "ui/camera/optical_zoom_header.h"

#include <cmath>

#include "ui/runtime/slider.h"
#include "ui/runtime/text.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

std::string optical_zoom_text(float value) { return number_text(static_cast<double>(std::round(value))); }

std::span<const ItemNode> OpticalZoomHeader::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node(), accessible_node()}));
  return nodes;
}

std::vector<LayoutConstraints> OpticalZoomHeader::cells(Orientation o) {
  LayoutConstraints t = text_layout_info(title, o, -1);
  // Only the title stretches: it takes the spare width and thereby pushes the value to the right
  // end.
  if (o == Orientation::Horizontal) t.stretch = 1;
  return {t, text_layout_info(value, o, -1)};
}

void OpticalZoomHeader::setup(CameraColumn& column) {
  link.attach(*this, &column);
  title.text.set("ZOOM DER WEBCAM (OPTISCH)");
  title.font_size.set(11);
  title.font_weight.set(700);
  title.colour.set(Colour::hex("#9AA5B6"));
  value.font_size.set(12);
  value.colour.set(Colour::hex("#F3F6FB"));
  value.text.set_binding([this] {
    MainWindow* m = link.main_window();
    // Without a main window the header shows the text for 0.
    return optical_zoom_text(m ? m->optical_zoom_value.get() : 0.f);
  });
  // The solved cache holds position and width pairs: entries 0 and 1 for the title, 2 and 3 for
  // the value.
  row_layout.set_binding([this] {
    return solve_box_layout(
        {link.card_row_width(), 0, {}, LayoutAlignment::Stretch, cells(Orientation::Horizontal), {}});
  });
}

ItemRect OpticalZoomHeader::item_geometry(std::uint32_t n) {
  const float h = link.zoom_indexed(kZoomHeaderEntry + 1);
  switch (n) {
    case 0: return {14, link.zoom_indexed(kZoomHeaderEntry), link.card_row_width(), h};
    case 1: return {cache_entry(row_layout.get(), 0), 0, cache_entry(row_layout.get(), 1), h};
    case 2: return {cache_entry(row_layout.get(), 2), 0, cache_entry(row_layout.get(), 3), h};
    default: return {};
  }
}

LayoutConstraints OpticalZoomHeader::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> c = cells(o);
  if (o == Orientation::Horizontal) return box_layout_info(c, 0, {}, LayoutAlignment::Stretch);
  // Across the row the cells share one height, so they are combined rather than added up.
  return box_layout_info_ortho(c, {});
}

bool OpticalZoomHeader::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label || (n != 1 && n != 2)) return false;
  out = n == 1 ? title.text.get() : value.text.get();
  return true;
}

ComponentRc make_optical_zoom_header(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  ComponentRc c = make_child_component<OpticalZoomHeader>(host, slot);
  static_cast<OpticalZoomHeader&>(*c).setup(column);
  return c;
}

}  // namespace arwk::ui
