#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// What the gate decided for one frame.
struct GateDecision {
  int epoch = 0;
  bool hand_seen = false;
  int changed = 0;
  bool changed_checked = false;  // the snapshot-to-snapshot change test ran
  bool send = false;
};

// Motion gate of the detect step: watches a quarter-size copy of every frame and lets a
// snapshot of a still board through, the first still frame at once, then at a steady
// cadence. Times are capture times on the core's monotonic clock.
struct MotionState {
  explicit MotionState(int requested_fps);

  // Rebuilds masks and thresholds when either size differs from the last build.
  void configure(cv::Size quarter, cv::Size full);
  // Judges one quarter-size frame; true when the scene counts as stable.
  bool update(const cv::Mat& quarter, cv::Size full, double time);
  // update, then whether this frame becomes a snapshot.
  GateDecision gate(const cv::Mat& quarter, const cv::Mat& half_gray, cv::Size full, double time);
  // {"phase","count","board_pixels","background_pixels","ratio","hand","dart_frames","roi_height"}.
  json to_json() const;
  // Back to a gate that has seen no frame; calibration, masks and thresholds stay.
  void reset();

  int fps;
  std::optional<Matrix3> calibration;
  cv::Mat previous;
  cv::Mat board_mask;
  cv::Mat background_mask;
  cv::Size mask_size{0, 0};
  cv::Size frame_size{0, 0};
  double roi_height = 0.0;
  double last_time = -1.0;
  double ratio = 0.0;
  int stable_count = 0;
  int dart_frames = 0;
  int board_pixels = 0;
  int background_pixels = 0;
  bool hand = false;
  bool arm = false;  // board and background both moved as an arm reaching in does
  std::string phase = "WAIT_CAMERAS";
  int quiet_pixels = 20;
  int dart_pixels = 40;
  int hand_board_pixels = 20;
  int hand_background_pixels = 3000;
  double min_blob_area = 8.0;
  int stable_frames = 3;
  int hand_frames = 3;
  int epoch = 0;
  double last_snapshot_time = -1e9;
  double last_change_check = -1e9;
  int last_snapshot_epoch = -1;
  int pending_epoch = -1;
  int unplaced_dart_epoch = -1;
  double epoch_snapshot_time = -1e9;  // the first snapshot of the epoch
  int hand_run = 0;
  bool arm_in_run = false;
  bool was_stable = false;
  bool hand_seen = false;
  cv::Mat snapshot_reference;
};

// (max(1, cols / 4), max(1, rows / 4)) and ((cols + 1) / 2, (rows + 1) / 2).
cv::Size quarter_size_of(cv::Size full);
cv::Size half_size_of(cv::Size full);

// 255 where two quarter-size colour frames differ by more than 16 gray levels after a
// 3 × 3 median; the top and bottom five rows and blobs below min_area are cleared.
cv::Mat motion_difference_mask(const cv::Mat& previous, const cv::Mat& current, double min_area);

// The engine still waits for a confirmation that needs fresh snapshots soon.
bool is_pending_status(const json& reply);

// The engine read a new dart but could not yet place it.
bool is_unplaced_dart_status(const json& reply);

// The text at key, or "" when value is no object, the key is missing or holds no text.
std::string string_field(const json& value, const std::string& key);

}  // namespace arwk
