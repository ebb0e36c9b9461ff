#pragma once
// The camera page (page 3 of the shell): left the camera picture (top-aligned, with the
// message veil) and the open camera's one line; right a 360 px scrolling settings column:
// the "WEBCAM", "AUFLÖSUNG" and "DREHUNG" drop-down fields, "Kameras neu suchen", the zoom
// card (digital zoom 1× to 4×, the optical zoom rows), the exposure card (the rows that the
// camera's controls allow), the sharpness card, the noise filter, "Belichtung neu
// einstellen", "Treiber-Einstellungen der Webcam" and a closing explanation.
#include <cstdint>
#include <string>

#include "ui/camera/camera_column.h"
#include "ui/common/camera_image_view.h"
#include "ui/common/switch_row.h"
#include "ui/common/text_button.h"
#include "ui/runtime/scroll_parts.h"
#include "ui/runtime/slider.h"

namespace arwk::ui {

inline constexpr float kSettingsColumnPx = 360;

// A drop-down field: 0 visibility (1 box (2 value, 3 chevron, 4 touch area)).
struct DropdownField {
  OpacityItem visibility;
  FramedRectangleItem box;
  TextItem value;
  ImageItem chevron;
  PointerArea touch;
  Property<std::string> shown;  // "–" for no rows, "" for an index outside them
};

// The field's shown text for a model and an index.
std::string dropdown_field_text(const ModelRc& model, int index);

// Node tree of 109 positions, 12 of them conditional (see the .cpp for the numbers).
struct CameraPage : ComponentBase {
  static constexpr const char* kTypeName = "CameraPage";
  enum List : int { kWebcam = 0, kResolution = 1, kRotation = 2 };

  // ---- linked with the main window ----
  Property<int> camera_index{0}, resolution_index{0}, rotation_index{0};
  Property<bool> denoise_enabled{false};
  Property<float> digital_zoom{0.f};
  // Open lists (0 = none); ids are never reused.
  Property<std::uint32_t> webcam_popup_id{0}, resolution_popup_id{0}, rotation_popup_id{0};
  // The page's copies of the three models (the lists' rows repeat over them).
  Property<ModelRc> camera_choices, resolution_choices, rotation_choices;

  Callback<void()> webcam_selected, resolution_selected, rotation_selected;
  Callback<void()> rescan_clicked, driver_settings_clicked;
  Callback<void(bool)> denoise_toggled;
  Callback<void(float)> zoom_released;

  // ---- items, in item order ----
  EmptyItem root, camera_column, settings_root;
  TextItem camera_caption;
  EmptyItem camera_spacer;
  CameraImageView view{10};
  ScrollParts scroll;
  EmptyItem settings_column;
  TextItem webcam_label;
  DropdownField webcam, resolution, rotation;
  EmptyItem row, resolution_group, rotation_group;
  TextItem resolution_label, rotation_label;
  TextButtonParts rescan{46}, driver{81};
  FramedRectangleItem zoom_card, exposure_card;
  SwitchRowParts denoise{77};
  TextItem info_text;
  EmptyItem zoom_header, exposure_header;
  TextItem zoom_title, zoom_value, zoom_hint, exposure_title, exposure_status;
  SliderParts zoom_slider;

  // ---- conditional children ----
  CameraColumn column;
  ConditionalSlot optical_header{52}, optical_slider{53}, auto_exposure{66}, exposure_slider{67},
      exposure_hint{68}, no_exposure_hint{69}, sharpness{22}, reset_button{24};

  // ---- layout caches ----
  Property<float> page_width{0.f}, page_height{0.f};
  Property<float> view_height{0.f};
  Property<LayoutCache> page_layout, camera_column_layout, row_layout, resolution_group_layout,
      rotation_group_layout, zoom_header_layout, exposure_header_layout;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  ItemRect item_geometry(std::uint32_t node);
  LayoutConstraints layout_info(Orientation o);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  void accessibility_action(std::uint32_t node, const AccessibilityAction& a);
  std::uint32_t supported_actions(std::uint32_t node);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 12; }

  ComponentRc root_window() const;
  // Opens the list of a field (as a click on it does).
  void open_list(List which);
  Property<std::uint32_t>& popup_id(List which);
  Property<int>& index_of(List which);
  // The field's touch area's node.
  static std::uint32_t field_touch_node(List which);

 private:
  DropdownField& field(List which);
  void choose(List which, int index);
  float content_width();
  std::vector<LayoutConstraints> content_cells(Orientation o, std::vector<RepeaterRange>* reps);
  std::vector<LayoutConstraints> zoom_cells(Orientation o, std::vector<RepeaterRange>* reps);
  std::vector<LayoutConstraints> exposure_cells(Orientation o, std::vector<RepeaterRange>* reps);
  LayoutConstraints group_info(bool resolution_side, Orientation o);
  LayoutConstraints header_info(bool zoom, Orientation o);
  ItemRect field_geometry(DropdownField& f, std::uint32_t local, float width);
  float field_width(List which);
};

}  // namespace arwk::ui
