#pragma once
// The caption "ZOOM DER WEBCAM (OPTISCH)" with the optical zoom value at its right end,
// rounded to a whole number with halves away from zero ("150" for 149.5, "149" for 149.49).
#include <string>

#include "ui/camera/camera_column.h"

namespace arwk::ui {

// The header's value text for a zoom value.
std::string optical_zoom_text(float value);

// Nodes: 0 row (1 title, 2 value).
struct OpticalZoomHeader : ComponentBase {
  static constexpr const char* kTypeName = "OpticalZoomHeader";
  EmptyItem row;
  TextItem title;
  TextItem value;
  ColumnLink link;
  Property<LayoutCache> row_layout;  // horizontal: title, value

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&row, &title, &value}; }
  void setup(CameraColumn& column);
  ItemRect item_geometry(std::uint32_t n);
  LayoutConstraints layout_info(Orientation o);
  bool accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out);

 private:
  std::vector<LayoutConstraints> cells(Orientation o);
};

ComponentRc make_optical_zoom_header(ComponentBase& host, const DynamicSlot& slot, CameraColumn& column);

}  // namespace arwk::ui
