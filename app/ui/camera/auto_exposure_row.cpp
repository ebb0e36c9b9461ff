/*
 * Builds the exposure card's automatic switch on top of a shared switch row, which supplies the
 * nodes, constraints and accessibility. The factory attaches the column link before it sets up the
 * rest, because the window lookup, the sizes and the click handler go through that link.
 */
#include "ui/camera/auto_exposure_row.h"

#include "ui/shell/main_window.h"

namespace arwk::ui {

std::span<const ItemNode> AutoExposureRow::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(SwitchRowParts::tree_shape(0));
  return nodes;
}

ItemRect AutoExposureRow::item_geometry(std::uint32_t n) {
  // Entries 2 and 3 hold indices, not pixels, so y and height need the indexed read; x is the
  // card's 14 px padding.
  if (n == 0)
    return {14, link.exposure_indexed(kAutoExposureEntry), link.card_row_width(),
            link.exposure_indexed(kAutoExposureEntry + 1)};
  return n <= 8 ? row.geometry(n) : ItemRect{};
}

ComponentRc make_auto_exposure_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column) {
  ComponentRc c = make_child_component<AutoExposureRow>(host, slot);
  auto& r = static_cast<AutoExposureRow&>(*c);
  r.link.attach(r, &column);
  // `exposure_reset_available` is the automatic-exposure state (the reset button shows while it holds).
  if (ComponentRc root = r.link.root()) link_two_way(r.row.checked, main_window_of(root).exposure_reset_available);
  r.row.install(r, "Automatisch", kAutoExposureHintText);
  r.row.row_width.set_binding([&r] { return r.link.card_row_width(); });
  r.row.row_height.set_binding([&r] { return r.link.exposure_indexed(kAutoExposureEntry + 1); });
  r.row.toggled.set_handler([&r](bool on) {
    if (ComponentRc root = r.link.root()) main_window_of(root).set_auto_exposure.call(on);
  });
  return c;
}

}  // namespace arwk::ui
