#pragma once
// The view snapshot that the worker publishes and the UI thread applies, and the two
// hand-over records between them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace arwk::app {

struct TurnDartView {
  std::string segment;
  std::int32_t points = 0;
  bool adopted = false;
  bool operator==(const TurnDartView&) const = default;
};

struct SetupCheckLine {
  std::string label, detail, hint;
  std::uint32_t level = 0;  // 0 green, 1 yellow, 2 red
  bool operator==(const SetupCheckLine&) const = default;
};

struct DialogView {
  std::string title, message, primary_label, secondary_label;
  bool visible = false;
  bool privacy_link = false;
  bool operator==(const DialogView&) const = default;
};

struct ControlRange {
  float min = 0, max = 0, value = 0;
  bool operator==(const ControlRange&) const = default;
};

struct ViewState {
  // Texts.
  std::string login_message, user_name, web_game_status_text, app_state, status_text, hint_text,
      camera_status_text, calibration_status_text, play_notice, camera_message, setup_check_summary,
      diagnostics_status_text, update_status_text, camera_info_text, exposure_value_text, settings_notice,
      manual_hint_text, screenshot_path;
  // Lists.
  std::vector<TurnDartView> turn_darts;
  std::vector<SetupCheckLine> setup_check_rows;
  std::vector<std::string> camera_choices;
  std::vector<std::pair<float, float>> manual_points;
  DialogView dialog;
  std::optional<ControlRange> optical_zoom, focus, exposure;
  // Numbers.
  std::int32_t connection_state = 0, camera_level = 0, calibration_level = 0, setup_check_grade = 0,
               round_number = 0, points_sum = 0, camera_index = 0, resolution_index = 0, rotation_index = 0;
  float digital_zoom = 0;
  std::uint64_t page_request_serial = 0;
  std::int32_t requested_page = 0;
  std::uint64_t camera_controls_revision = 0, switches_revision = 0, screenshot_serial = 0;
  // Flags.
  bool logged_in = false, login_busy = false, status_alert = false, update_available = false,
       autofocus_enabled = false, denoise_enabled = false, auto_exposure = false,
       diagnostics_upload_enabled = false, recording_enabled = false, surround_enabled = false, manual_mode = false,
       quit_requested = false;

  // Every member equal; floats by floating-point equality, so a NaN never equals.
  bool equals(const ViewState& other) const { return *this == other; }
  ViewState clone() const { return *this; }
  bool operator==(const ViewState&) const = default;
};

// The newest snapshot; only the worker writes, raising the version by one each time.
struct ViewStateSlot {
  std::mutex mutex;
  std::uint64_t version = 0;
  ViewState state;
};

// The newest camera preview, RGBA rows without gaps; only the controller's tick writes.
struct PreviewFrame {
  std::mutex mutex;
  std::vector<std::uint8_t> pixels;
  std::uint64_t serial = 0;
  std::uint32_t width = 0, height = 0;
  bool no_image = false;
};

}  // namespace arwk::app
