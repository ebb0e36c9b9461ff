#pragma once
// The application's settings record and its file "settings.json" in the data folder.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data_dir.h"
#include "status.h"

namespace arwk::settings {

// The saved board calibration.
struct Calibration {
  nlohmann::json board_to_image;  // as the core returned it: three rows of three numbers
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t saved_ms = 0;  // ms since 1970-01-01 UTC
  std::optional<std::int64_t> zoom;
  std::string camera;
  double digital_zoom = 1.0;
  nlohmann::json lens;  // the core's lens term {"k1", "board_to_image"}; null when it gave none
};

// Members in the order in which they are written.
struct Settings {
  std::string hardware_id;  // "ARWKS-" + UUID in a default record
  std::string username;
  std::string camera_name;
  std::int32_t camera_index = -1;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  std::int32_t rotation = 0;
  std::optional<std::int64_t> zoom;
  std::optional<std::int64_t> focus;
  double digital_zoom = 1.0;
  std::optional<std::int64_t> exposure;
  std::int32_t denoise = 4;
  std::int64_t powerline = 1;
  std::optional<Calibration> calibration;
  std::optional<nlohmann::json> setup_check;  // none is written as null
  std::optional<bool> diagnostics_consent;
  bool diagnostics_upload = false;
  double miss_radius_mm = 240.0;
  double shaft_min_mm = 12.0;
  bool miss_requires_strong = true;
};

inline constexpr const char* kHardwareIdPrefix = "ARWKS-";

// All defaults, with a new hardware id.
Settings default_settings();

// The record of "settings.json"; the defaults when it is missing (then saved at once) or
// invalid (then kept as "settings.json.bad" and the reason logged). Never fails.
Settings load_settings();

// Writes "settings.json" through "settings.json.part" and a rename. A failure leaves the
// old file, is logged, and comes back as a German text.
[[nodiscard]] Status save_settings(const Settings& settings);

}  // namespace arwk::settings
