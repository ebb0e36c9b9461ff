/*
 * Describes the root component as a set of observable properties for what the screen shows and
 * callbacks for what the user does. Start-up code gets the root from create_main_window, reaches
 * its typed form through main_window_of and connects both sides there. Lists travel as type-erased
 * models, packed by make_model and unpacked by model_rows. The row structs are plain values that
 * compare field by field.
 */
#pragma once
// Until the real main window (ui/shell) exists: the least root that the start-up, the view
// hand-over and the handlers need — every root property and callback with its type, the
// window operations, a blank window. Compiles to nothing once ui/shell/main_window.h is
// there; remove this file and stand_in_main_window.cpp then.
#if !__has_include("ui/shell/main_window.h")
#include <memory>
#include <string>
#include <vector>

#include "ui/runtime/component.h"
#include "ui/runtime/window_core.h"

namespace arwk::ui {

struct TurnDart {
  std::string text;
  int number = 0;
  int points = 0;
  bool flag = false;
  bool operator==(const TurnDart&) const = default;
};
// Distinct from setup_check::ManualPoint, which has double coordinates and no label; values have
// to be converted between the two.
struct ManualPoint {
  std::string label;
  float x = 0, y = 0;
  bool operator==(const ManualPoint&) const = default;
};
// The level is a plain int here, so a setup_check::SetupLevel needs an explicit cast.
struct SetupCheckLine {
  std::string label, detail, hint;
  int level = 0;
  bool operator==(const SetupCheckLine&) const = default;
};
using TextListModel = VectorModel<std::string>;
// Takes the rows by value and moves them into a model that is const from then on. To change a
// list, build a new model and set the property again.
template <class T>
ModelRc make_model(std::vector<T> rows) {
  return std::make_shared<const VectorModel<T>>(std::move(rows));
}
// Returns a copy of the rows. T must be exactly the type given to make_model: asking a model of
// TurnDart for ManualPoint yields an empty vector, as does a null model, so a wrong type looks
// just like an empty list.
template <class T>
std::vector<T> model_rows(const ModelRc& model) {
  if (auto* m = dynamic_cast<const VectorModel<T>*>(model.get())) return m->rows();
  return {};
}

// The initial values below are what the window holds until a handler sets something else.
struct MainWindow : ComponentBase {
  static constexpr const char* kTypeName = "MainWindow";
  Property<bool> logged_in{false};
  Property<std::string> login_user, login_password;
  Property<bool> login_busy{false};
  Property<std::string> login_message, account_name;
  Property<int> connection_state{3};
  Property<std::string> web_game_status_text, app_version;
  Property<int> current_page{0};
  Property<bool> page_flag{false}, window_maximized{false};
  Property<std::string> app_state, status_text;
  Property<bool> status_alert{false};
  Property<std::string> hint_text, camera_message, camera_status_text;
  Property<int> camera_status_level{3};
  Property<std::string> calibration_status_text;
  Property<int> calibration_status_level{3};
  Property<std::string> update_status_text;
  Property<bool> update_available{false};
  Property<std::string> play_notice, settings_notice, diagnostics_status_text;
  Property<int> round_number{1}, points_sum{0};
  // The property type doesn't name the row type, so the code that sets a list and the code that
  // reads it must agree on it.
  Property<ModelRc> turn_darts;
  Property<bool> manual_mode{false};
  Property<ModelRc> manual_points;
  Property<std::string> manual_hint_text, setup_check_summary;
  // The initial 3 lies outside the 0 to 2 of setup_check::SetupLevel and so differs from each of
  // its grades.
  Property<int> setup_check_level{3};
  Property<ModelRc> setup_check_rows;
  Property<Image> camera_image;
  // About 16:9, the ratio in force until another one is set.
  Property<float> camera_aspect{1.7778f};
  Property<ModelRc> camera_choices;
  Property<int> camera_index{0};
  Property<ModelRc> resolution_choices;
  Property<int> resolution_index{0};
  Property<int> rotation_index{0};
  Property<std::string> camera_info_text;
  Property<float> digital_zoom{1.0f};
  Property<bool> denoise_enabled{true}, optical_zoom_available{false};
  // The range starts as 0 to 1 and not as an empty span, although the control is still marked
  // unavailable.
  Property<float> optical_zoom_min{0.0f}, optical_zoom_max{1.0f}, optical_zoom_value{0.0f};
  Property<bool> focus_available{false};
  Property<float> focus_min{0.0f}, focus_max{1.0f}, focus_value{0.0f};
  Property<bool> autofocus_enabled{false}, exposure_available{false};
  Property<float> exposure_min{-13.0f}, exposure_max{0.0f}, exposure_value{0.0f};
  Property<bool> exposure_reset_available{true};
  Property<std::string> exposure_text;
  Property<bool> diagnostics_upload_enabled{false}, surround_enabled{false}, recording_enabled{false};
  Property<bool> dialog_visible{false};
  Property<std::string> dialog_title, dialog_message;
  Property<std::string> dialog_primary_label{std::string("OK")};
  Property<std::string> dialog_secondary_label;
  Property<bool> dialog_privacy_link{false};

  // No callback returns a value, so any outcome has to come back through the properties above.
  Callback<void()> login_submit, logout;
  Callback<void(float, float)> image_clicked;
  Callback<void()> start_detection, stop_detection, restart_detection, start_calibration, accept_calibration,
      camera_choice_changed, rescan_cameras;
  Callback<void(float)> set_optical_zoom, set_digital_zoom;
  Callback<void(bool)> set_denoise;
  Callback<void(float)> set_exposure;
  Callback<void(bool)> set_auto_exposure;
  Callback<void(float)> set_focus;
  Callback<void(bool)> set_autofocus;
  Callback<void()> readjust_exposure, open_driver_settings;
  Callback<void(bool)> set_diagnostics_upload, set_recording, set_surround;
  Callback<void()> check_for_updates, install_update;
  Callback<void(bool)> answer_dialog;
  Callback<void()> start_manual_calibration;
  Callback<void(int, float, float)> place_manual_point, drag_manual_point;
  Callback<void()> accept_manual_calibration, cancel_manual_calibration;
  Callback<void(std::string)> open_link, open_folder;
  Callback<void(int)> page_selected;
  Callback<void()> close_window, drag_window, toggle_maximize, minimize_window;

  WindowItem window_root;

  static std::span<const ItemNode> item_tree_nodes();
  // The pointer refers to a member of this component, so it is valid only as long as the component
  // lives at the same address.
  std::vector<Item*> items() { return {&window_root}; }
  void init();
  // Refuses to be embedded in another component, as this one is a root.
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  LayoutConstraints layout_info(Orientation orientation);
  ItemRect item_geometry(std::uint32_t node);

  WindowCore* window_core();
  std::string run();
  std::shared_ptr<WindowAdapter> window();
};

// The cast is unchecked: root must be non-null and hold a MainWindow.
MainWindow& main_window_of(const ComponentRc& root);
// Returns an empty root on failure, with the reason in *error if error is not null. Test the
// result before passing it to main_window_of.
ComponentRc create_main_window(std::string* error);

}  // namespace arwk::ui
#endif
