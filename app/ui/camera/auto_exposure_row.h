#pragma once
// The "Automatisch" switch row, the first row of the exposure card: linked both ways with
// the main window's automatic-exposure state, raising `set_auto_exposure` with the new
// state after a click.
#include "ui/camera/camera_column.h"
#include "ui/common/switch_row.h"

namespace arwk::ui {

inline constexpr const char* kAutoExposureHintText =
    "Stellt sich 2 Sekunden selbst ein und bleibt dann fest. Aus: du stellst die Belichtung mit dem Regler ein.";

// Nodes: 0 visibility (1 row box (2 label column (5 label, 6 [0 hint]), 3 switch area (7 track
// (8 knob)), 4 touch area)).
struct AutoExposureRow : ComponentBase {
  static constexpr const char* kTypeName = "AutoExposureRow";
  SwitchRowParts row{SwitchRowParts::kLocalHintNode};
  ColumnLink link;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return row.items(); }
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o) { return row.constraints(o); }
  AccessibleRole accessible_role(std::uint32_t n) { return row.role(n); }
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
    return row.accessible(n, kind, out);
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &row.hint : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

ComponentRc make_auto_exposure_row(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
