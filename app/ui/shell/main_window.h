#pragma once
// The root component: the frameless main window with its own title bar (logo, brand
// header, status bar, window buttons), the content area that holds the sign-in page or
// the navigation shell, the frame line and the dialog overlay. It also carries the whole
// contract between the UI and the application: typed root properties that the logic
// writes and the components read, and root callbacks that the components raise.
#include <memory>
#include <string>
#include <vector>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"
#include "ui/runtime/window_core.h"
#include "ui/shell/root_rows.h"

namespace arwk::ui {

inline constexpr float kTitleBarHeightPx = 42;
inline constexpr float kTitleButtonWidthPx = 46;
inline constexpr float kWindowMinWidthPx = 1000;
inline constexpr float kWindowMinHeightPx = 660;
inline constexpr float kWindowPreferredWidthPx = 1280;
inline constexpr float kWindowPreferredHeightPx = 800;
inline constexpr double kTitleButtonFadeMs = 100;

// The glyphs of the window buttons.
inline constexpr const char* kMinimizeGlyph = "\xE2\x80\x93";  // –
inline constexpr const char* kMaximizeGlyph = "\xE2\x96\xA1";  // □
inline constexpr const char* kRestoreGlyph = "\xE2\x9D\x90";   // ❐
inline constexpr const char* kCloseGlyph = "\xC3\x97";         // ×

// The default rows of the resolution drop-down.
std::vector<std::string> default_resolution_choices();

// Node order: 0 window (1 title bar, 2 content area, 3 frame, 4 [3 DialogOverlay]);
// title bar: 5 bottom line, 6 drag area, 7 logo box, 8 "ARROWMARK", 9 "BRISK", 10 spacer,
// 11 [0 StatusBar], 12 minimize, 13 maximize, 14 close; 15 logo (in 7); 16/17, 18/19,
// 20/21 glyph and touch area of the three buttons; content: 22 [1 LoginPage], 23 [2 AppShell].
struct MainWindow : ComponentBase {
  static constexpr const char* kTypeName = "MainWindow";

  // ---- root properties: sign-in, navigation and window ----
  Property<bool> logged_in{false};
  Property<std::string> login_user;
  Property<std::string> login_password;
  Property<bool> login_busy{false};
  Property<std::string> login_message;
  Property<std::string> account_name;
  Property<int> connection_state{3};
  Property<std::string> web_game_status_text;
  Property<std::string> app_version;
  Property<int> current_page{0};
  Property<bool> page_flag{false};
  Property<bool> window_maximized{false};

  // ---- status lines, tiles and notices ----
  Property<std::string> app_state;
  Property<std::string> status_text;
  Property<bool> status_alert{false};
  Property<std::string> hint_text;
  Property<std::string> camera_message;
  Property<std::string> camera_status_text;
  Property<int> camera_status_level{3};
  Property<std::string> calibration_status_text;
  Property<int> calibration_status_level{3};
  Property<std::string> update_status_text;
  Property<bool> update_available{false};
  Property<std::string> play_notice;
  Property<std::string> settings_notice;
  Property<std::string> diagnostics_status_text;
  // The user's documents folder as shown in the recording hint (set once at start).
  Property<std::string> documents_folder{std::string("~/Documents")};

  // ---- play ----
  Property<int> round_number{1};
  Property<int> points_sum{0};
  Property<ModelRc> turn_darts;  // TurnDartModel

  // ---- calibration and setup check ----
  Property<bool> manual_mode{false};
  Property<ModelRc> manual_points;  // ManualPointModel
  Property<int> selected_manual_point{0};
  Property<std::string> manual_hint_text;
  Property<std::string> setup_check_summary;
  Property<int> setup_check_level{3};
  Property<ModelRc> setup_check_rows;  // SetupCheckModel

  // ---- camera ----
  Property<Image> camera_image;
  Property<float> camera_aspect{1.7778f};
  Property<ModelRc> camera_choices;      // TextListModel
  Property<int> camera_index{0};
  Property<ModelRc> resolution_choices;  // TextListModel
  Property<int> resolution_index{0};
  Property<ModelRc> rotation_choices;    // TextListModel, constant "0°", "90°", "180°", "270°"
  Property<int> rotation_index{0};
  Property<std::string> camera_info_text;
  Property<float> digital_zoom{1.0f};
  Property<bool> denoise_enabled{true};
  Property<bool> optical_zoom_available{false};
  Property<float> optical_zoom_min{0.0f};
  Property<float> optical_zoom_max{1.0f};
  Property<float> optical_zoom_value{0.0f};
  Property<bool> focus_available{false};
  Property<float> focus_min{0.0f};
  Property<float> focus_max{1.0f};
  Property<float> focus_value{0.0f};
  Property<bool> autofocus_enabled{false};
  Property<bool> exposure_available{false};
  Property<float> exposure_min{-13.0f};
  Property<float> exposure_max{0.0f};
  Property<float> exposure_value{0.0f};
  Property<bool> exposure_reset_available{true};
  Property<std::string> exposure_text;

  // ---- settings ----
  Property<bool> diagnostics_upload_enabled{false};
  Property<bool> surround_enabled{false};
  Property<bool> recording_enabled{false};

  // ---- dialog ----
  Property<bool> dialog_visible{false};
  Property<std::string> dialog_title;
  Property<std::string> dialog_message;
  Property<std::string> dialog_primary_label{std::string("OK")};
  Property<std::string> dialog_secondary_label;
  Property<bool> dialog_privacy_link{false};

  // ---- root callbacks ----
  Callback<void()> login_submit;
  Callback<void()> logout;
  Callback<void(float, float)> image_clicked;
  Callback<void()> start_detection;
  Callback<void()> stop_detection;
  Callback<void()> restart_detection;
  Callback<void()> start_calibration;
  Callback<void()> accept_calibration;
  Callback<void()> camera_choice_changed;
  Callback<void()> rescan_cameras;
  Callback<void(float)> set_optical_zoom;
  Callback<void(float)> set_digital_zoom;
  Callback<void(bool)> set_denoise;
  Callback<void(float)> set_exposure;
  Callback<void(bool)> set_auto_exposure;
  Callback<void(float)> set_focus;
  Callback<void(bool)> set_autofocus;
  Callback<void()> readjust_exposure;
  Callback<void()> open_driver_settings;
  Callback<void(bool)> set_diagnostics_upload;
  Callback<void(bool)> set_recording;
  Callback<void(bool)> set_surround;
  Callback<void()> check_for_updates;
  Callback<void()> install_update;
  Callback<void(bool)> answer_dialog;
  Callback<void()> start_manual_calibration;
  Callback<void(int, float, float)> place_manual_point;
  Callback<void(int, float, float)> drag_manual_point;
  Callback<void()> accept_manual_calibration;
  Callback<void()> cancel_manual_calibration;
  Callback<void(std::string)> open_link;
  Callback<void(std::string)> open_folder;
  Callback<void(int)> page_selected;
  Callback<void()> close_window;
  Callback<void()> drag_window;
  Callback<void()> toggle_maximize;
  Callback<void()> minimize_window;

  // ---- the window's own ----
  Callback<void()> minimize_clicked;
  Callback<void()> maximize_clicked;
  Callback<void()> close_clicked;
  Property<float> content_width{0.f};
  Property<float> content_height{0.f};
  Property<LayoutCache> window_layout_cache;  // vertical: title bar, content area
  Property<LayoutCache> title_row_cache;      // horizontal: the title-bar row
  Property<LayoutCache> logo_column_cache;    // vertical, inside the logo box
  Property<float> drag_area_x{0.f};
  Property<std::string> maximize_glyph{std::string(kMaximizeGlyph)};

  // ---- items, in item order ----
  WindowItem window_root;
  RectangleItem title_bar;
  EmptyItem content;
  FramedRectangleItem frame;
  RectangleItem title_bottom_line;
  PointerArea drag_area;
  EmptyItem logo_box;
  TextItem brand_name;
  TextItem brand_edition;
  EmptyItem header_spacer;
  struct TitleBarButton {
    RectangleItem body;
    TextItem glyph;
    PointerArea area;
  };
  TitleBarButton minimize_button, maximize_button, close_button;
  ImageItem logo;

  ConditionalSlot status_bar_slot{11};
  ConditionalSlot login_page_slot{22};
  ConditionalSlot app_shell_slot{23};
  ConditionalSlot dialog_slot{4};

  // ---- component operations ----
  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  LayoutConstraints layout_info(Orientation orientation);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i);
  std::uint32_t dynamic_slot_count() { return 4; }

  // The window's width and height (0 before a window exists).
  float width();
  float height();
  // The window that shows this root, as the toolkit's window (null while none).
  WindowCore* window_core();

  // Shows the window, runs the UI loop until it ends, hides the window; "" or the error.
  std::string run();
  // The window, created on demand (through the installed window factory).
  std::shared_ptr<WindowAdapter> window();

 private:
  LayoutConstraints title_row_info(Orientation orientation);
  std::vector<LayoutConstraints> title_row_cells(Orientation orientation, std::vector<RepeaterRange>* repeaters);
  LayoutConstraints glyph_info(TitleBarButton& b, Orientation o);
  void init_button(TitleBarButton& b, const char* hover, Callback<void()>& clicked);
  ItemRect glyph_rect(TitleBarButton& b);

  void follow_window_state();

  std::unique_ptr<FrameCheck> follow_maximized_;
  ChangeTracker<bool> window_state_;
  WindowCore* tracked_core_ = nullptr;
};

MainWindow& main_window_of(const ComponentRc& root);

// Creates the main window on the screen: sets up the window system, builds the root,
// gives it its window (frameless, icon, minimum and preferred size) and brings its
// children up to date. Empty with the platform's error in `error` when that fails.
ComponentRc create_main_window(std::string* error);

}  // namespace arwk::ui
