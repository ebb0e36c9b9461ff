#pragma once

// State records of one detection engine. They are plain values: copying a state shares
// the pixel buffers of its images (reference-counted) and each camera's SurroundMotion
// record, so code that changes an image member assigns a new image instead of writing
// into the shared buffer. Only arwk_call and arwk_copy touch them, under Engine::mutex.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"
#include "observation/board_features.h"

namespace arwk {

struct SurroundMotion;

using Images = std::vector<cv::Mat>;
using ImageTriple = std::array<cv::Mat, 3>;
using ImagePair = std::array<cv::Mat, 2>;
using Vector3 = std::array<double, 3>;

inline constexpr double kCameraBoardRadiusMm = 170.0;

// One camera's reference data.
struct Camera {
  cv::Mat reference_bgr;    // deep copy of the frame the camera was armed with (or last rebuilt from)
  cv::Mat frame_bgr;        // colour frame of the last confirmed board; at arming the same image
  cv::Mat reference_gray;   // gray version of reference_bgr
  cv::Mat background_gray;  // gray frame of the last confirmed empty board; at arming reference_gray
  cv::Mat change_mask;      // 8-bit change of that board against the reference; zeros at arming
  cv::Mat remaining_mask;   // change left at the guard's last waiting verdict; emptied on rebuild
  std::shared_ptr<SurroundMotion> surround_motion;  // shared, not duplicated, by copies
  json camera_record = json::object();
  Matrix3 board_to_image{};  // board millimetres to image pixels
  Vector3 image_normal{};    // homogeneous image point of the board normal; all zero = unknown
  Matrix3 aux_matrix{};      // camera matrix K of the lens model given at arm, else all zero
  double board_radius_mm = kCameraBoardRadiusMm;
  BoardFeatures board_features;
};

// The three-camera engine's state. Members without their own comment are the
// three-camera engine's working data; their order, types and initial values are fixed.
struct ThreeCameraState {
  std::array<Camera, 3> cameras;  // "CAM_1", "CAM_2", "CAM_3"
  bool ignore_surround = false;   // option "ignore_surround"
  double board_radius_mm = kCameraBoardRadiusMm;  // option "board_radius_mm"
  ImageTriple surround_masks;       // per-camera surround-ignore masks
  json entries = json::array();     // EngineEntry list of the current round
  json state_message;               // last client state message
  std::vector<ImageTriple> known_dart_masks;  // parallel to entries: one mask per camera per dart
  int32_t round = 1;
  int32_t event_counter = 0;  // number of the latest event; 0 after arming
  int32_t round_mark = 0;
  json last_candidate;
  json pending_removal;
  json hypothesis_history = json::array();
  json best_camera;
  json first_best_point;
  // Pending fresh confirmation: a decision that waits for a fresh view.
  Images fresh_frames;
  ImageTriple fresh_camera_frames;
  json fresh_decision;
  json fresh_companion;
  double fresh_time = -1.0;
  double fresh_entries_count = 0.0;
  double window_start = -1.0;
  bool review_required = false;
  double last_time = -1.0;  // latest accepted capture time (largest of the three)
  std::array<double, 3> last_frame_times{-1.0, -1.0, -1.0};  // per camera
  int32_t last_epoch = -1;
  bool armed = false;
  bool recovery = false;      // "engine_flags" "recovery"
  bool takeout = false;       // a take-out is in progress
  bool unresolved = false;    // "engine_flags" "unresolved"
  bool allow_resume = true;   // "engine_flags" "allow_resume"
  double guard_time_a = -1.0;  // board guard's repeat window of non-passive calls
  double guard_time_b = -1.0;  // the same of passive calls
  double last_passive_check = -1.0;
  std::string guard_text;  // candidate proposed by the guard's last non-passive call
  uint64_t transient_counter = 0;
  json pending_transient;  // a short-lived dart under examination
  ImageTriple pending_transient_masks;
  double transient_time = -1.0;
  uint64_t transient_frame = 0;
  json early_probe;
  json last_recovery_guard;
  double last_recovery_guard_time = -1.0;
  double guard_wait_since = -1.0;  // when the board guard began to wait
  int32_t guard_diagnostics = 0;   // recovery diagnostics written while waiting, at most 3
  double static_shift_since = -1.0;  // since when a static shift has been stable
  double recovery_since = -1.0;
  ImageTriple static_shift_masks;  // reference masks of the static-shift check
  std::array<std::map<std::string, std::deque<double>>, 3> sample_histories;
  json calibrations;  // the "calibrations" given at the last arm
  json refinement;
  ImageTriple step_last_grays;
  ImageTriple step_dart_masks;
  ImageTriple published_last_grays;
  ImageTriple published_dart_masks;
  double background_refresh_time = -1.0;  // last background reference refresh; -1 after every arm

  // Drops the pending fresh confirmation.
  void clear_fresh_confirmation();
};

// The one-camera engine's state. Members without their own comment are the one-camera
// engine's working data; their order, types and initial values are fixed.
struct OneCameraState {
  Camera camera;
  double shaft_min_mm = 0.0;          // option "shaft_min_mm"
  bool miss_requires_strong = false;  // option "miss_requires_strong"
  double new_dart_scale = 1.0;        // option "new_dart_scale", 0.2 to 1.0
  double lens_k1 = 0.0;               // option "lens": k1 of the calibration's lens term, 0 for none
  Matrix3 lens_board_to_image{};      // and its ideal image's homography, on the face
  cv::Mat board_mask;                 // 200-mm board disc
  cv::Mat miss_mask;                  // disc of max(300, miss radius) + 25 mm
  cv::Mat empty_candidate_frame;
  cv::Mat empty_candidate_gray;
  double empty_candidate_time = -1.0;
  json entries = json::array();  // EngineEntry list of the current round
  json state_message;            // last client state message
  Images dart_masks;
  Images dart_frames;
  int32_t round = 1;
  int32_t event_counter = 0;
  uint64_t empty_count = 0;
  json pending_weak;
  json pending_removal;
  double last_time = -1.0;
  int32_t last_epoch = -1;
  bool armed = false;  // set at the end of a successful arm
  bool takeout = false;
  bool hand_seen = false;
  uint64_t hidden_count = 0;
  double hidden_time = -1.0;
  uint64_t hidden_applied = 0;
  cv::Mat hidden_area;  // the changes that hinted at a hidden dart since the hints were last counted from 0
  // Gray frames of the latest requests with their times, oldest first: whether a new change
  // has stood still long enough to be judged.
  std::vector<std::pair<double, cv::Mat>> recent_grays;
  // A move of the board seen once, waiting for the next frame to show the same:
  // {"h", "time"}, or null.
  json pending_move;
  // The change a take-out left against the reference when its last dart went (what the
  // reference held that is gone now); empty when there is none.
  cv::Mat takeout_leftover;
  // Whether a thin change counts against the quiet test: only on a board without darts of
  // the round that was seen matching its reference since its last dart.
  bool thin_change_counts = true;
  // Set by a round's reset alone, with no clear frame seen since: a thin change counts only
  // at twice the quiet floor.
  bool thin_counts_from_reset = false;
  // Whether the view moved since the reference was taken (the engine followed the camera or
  // the caller registered the frame to the armed view): the board's fine texture no longer
  // matches the reference exactly.
  bool view_moved = false;
  // When a round's reset found something new in view (a hand pulling the darts): no new
  // dart is judged until the view stands still; -1 when there is no such reset.
  double settle_view_since = -1.0;
  // The time of that reset, kept past the hold: a change off the scoring area soon after it
  // is no throw. -1 when there is none.
  double settle_reset_at = -1.0;
  // The time of the first frame of the large change in view now (an arm, a body); -1 when
  // the last frame showed none.
  double large_since = -1.0;
  // The request time at which the round's newest dart was judged; -1 when none was.
  double newest_dart_time = -1.0;
};

// The two-camera engine's state. Members without their own comment are the two-camera
// engine's working data; their order, types and initial values are fixed.
struct TwoCameraState {
  std::array<Camera, 2> cameras;  // "CAM_1", "CAM_2"
  ImagePair board_masks;
  ImagePair miss_zone_masks;
  ImagePair empty_candidate_frames;
  ImagePair empty_candidate_grays;
  double empty_candidate_time = -1.0;
  json entries = json::array();  // EngineEntry list of the current round
  json state_message;            // last client state message
  std::vector<ImagePair> dart_masks;
  int32_t round = 1;
  int32_t event_counter = 0;
  uint64_t empty_count = 0;
  json pending_weak;
  json pending_removal;
  double last_time = -1.0;
  int32_t last_epoch = -1;
  bool armed = false;
  bool takeout = false;
};

// What "restart_empty_begin" keeps until the restart is proven.
struct StateSnapshot {
  ThreeCameraState restart_state;                    // re-armed from the stored reference frames
  std::optional<ThreeCameraState> restart_recovery;  // re-registered copy while a moved board is verified
  json restart_registration;                         // per-camera board-shift reports
  std::array<double, 3> restart_times{-1.0, -1.0, -1.0};  // capture times of the last accepted check
};

// Everything one engine remembers between calls. Construction does no input or output
// and starts no thread.
struct Engine {
  ThreeCameraState three_state;
  std::optional<ThreeCameraState> empty_check_state;  // the guard's working copy
  std::optional<ThreeCameraState> startup_recovery;   // re-registered copy held by "startup_check"
  std::optional<StateSnapshot> restart_snapshot;      // from "restart_empty_begin" until proven
  json startup_registration;                          // per-camera board-shift reports
  OneCameraState one_state;
  TwoCameraState two_state;
  std::array<double, 3> check_times{-1.0, -1.0, -1.0};  // last accepted empty-board check
  std::string reply_text;                             // the last reply; arwk_call returns it
  std::mutex mutex;                                   // serialises arwk_call and arwk_copy
  double working_scale = 1.0;                         // scale of the last "calibrate" images
};

}  // namespace arwk
