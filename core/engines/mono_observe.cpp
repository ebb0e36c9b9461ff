#include "engines/mono_observe.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engines/mono.h"
#include "engines/mono_change.h"
#include "engines/mono_reanchor.h"
#include "engines/path_switches.h"
#include "observation/board_features.h"
#include "observation/change_mask.h"
#include "observation/tip_mode.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

// Fewer changed pixels than this is no change at all.
constexpr int kMinChangedPixels = 80;
// A change against the empty board above this share of the miss zone is a body or the light.
constexpr double kLargeChangeShare = 0.15;
constexpr int kMaskTolerancePx = 3;
constexpr double kQuietScaleBasePx = 160.0;
constexpr int kQuietMinComponentPx = 30;
constexpr uint64_t kQuietFramesForReset = 2;
// Frames kept for the still test of a new change: enough to reach back over its span.
constexpr size_t kRecentFramesKept = 12;
constexpr double kRecentSpanS = 1.0;
// A board move is followed once a frame at least kMoveStillS and at most kMoveConfirmS
// after its first sighting shows it alike: a shaking board is no new camera pose.
constexpr double kMoveStillS = 0.1;
constexpr double kMoveConfirmS = 0.75;
constexpr const char* kReanchorPath = "MONO_REANCHOR_AFTER_CAMERA_MOVE";
// A large change without darts of the round that stands this long is the new empty board.
constexpr double kLargeStillS = 0.5;
// After a reset with something in view the view has settled once a frame this old shows
// no change; new darts are held back at most kSettleAfterResetMaxS (nobody throws that soon
// after pulling).
constexpr double kSettleAfterResetStillS = 0.3;
constexpr double kSettleAfterResetMaxS = 0.5;
constexpr const char* kLargeStillPath = "MONO_RETAKE_REFERENCE_AFTER_LARGE_STILL_CHANGE";
// A large change that stays over a few frames while the round has darts is an arm at the
// board: a take-out is under way, and nothing new it shows is a throw (a caller that tells
// no hand would take the dart in the hand, or one it uncovers, for a new one).
constexpr const char* kArmInViewPath = "MONO_LARGE_CHANGE_OVER_FRAMES_IS_A_TAKEOUT";
constexpr double kArmInViewS = 0.06;
// A guard whose corners no longer follow a still board checks with the frame's own corners
// whether the board stayed, and tracks those from then on.
constexpr const char* kRetrackPath = "MONO_RETRACK_UNMOVED_BOARD";
// An unresolved change without darts of the round that stands still this long is what was
// in front of the board at the arm and has gone (a hand leaving): the new empty board.
constexpr const char* kUnresolvedStillPath = "MONO_RETAKE_REFERENCE_AFTER_UNRESOLVED_STILL_CHANGE";
// The quiet test weighs whole changed pieces that reach into the board.
constexpr const char* kQuietPiecesPath = "MONO_QUIET_TEST_ON_PIECES_INTO_BOARD";
// On a board without darts of the round, a thin dart (a far board, a dark barrel that left
// only its edges) counts once its change outlasts an erosion of 3 px: 5 px wipes it out.
constexpr const char* kQuietThinDartPath = "MONO_QUIET_TEST_KEEPS_THIN_DART";
// A round's reset on a board clear of thin change against the reference lets a thin dart
// count from the next frame on: a caller that sends only now and then may send no
// unchanged frame before the round's first dart.
constexpr const char* kThinFromResetPath = "MONO_THIN_DART_COUNTS_FROM_A_CLEAR_RESET";
// What the reset frame's noise leaves against the reference may come about the floor: a thin
// change counted from a reset alone holds twice the floor.
constexpr int kThinFromResetFloorFactor = 2;
// Once the view moved, the reference's fine texture no longer lines up with the frame's and
// leaves small change over the light beds about the quiet floor: the floor for a take-out's
// empty board is this many times higher until the empty board is taken anew, which it is at
// the round's reset when only the higher floor found the board quiet, and right after the
// engine follows a camera move that nothing arrived during.
constexpr const char* kFreshReferencePath = "MONO_FRESH_REFERENCE_AFTER_VIEW_MOVE";
constexpr int kMovedViewFloorFactor = 2;
// A dart of the round left on the board by a half-done take-out holds its change about the
// quiet floor, on its own pixels: the higher floor is no reason to take the board empty
// with it (its pull would count as a new dart against that reference).
constexpr const char* kMovedFloorKeepsDartPath = "MONO_MOVED_VIEW_FLOOR_KEEPS_A_LEFT_DART";
constexpr int kDartPixelsGrowPx = 7;

// Keeps the request's frame among the recent ones, dropping those too old to be asked for.
void remember_frame(OneCameraState& state, double time, const cv::Mat& gray) {
  auto& recent = state.recent_grays;
  // A clock that went back (a new stream) leaves nothing to compare with.
  if (!recent.empty() && time < recent.back().first) recent.clear();
  recent.emplace_back(time, gray);
  while (recent.size() > kRecentFramesKept || (recent.size() > 2 && time - recent[1].first > kRecentSpanS))
    recent.erase(recent.begin());
}

cv::Mat and_mask(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat out;
  cv::bitwise_and(a, b, out);
  return out;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) { return a.data == b.data && a.size() == b.size(); }

// The changed pieces that reach into the board mask, whole: a dart near the rim may have
// its barrel and flight beyond the mask, and only its point inside.
cv::Mat pieces_into_board(const cv::Mat& change, const cv::Mat& board_mask) {
  cv::Mat out = cv::Mat::zeros(change.size(), CV_8UC1);
  const cv::Rect box = mask_bounds(change);
  if (box.empty()) return out;
  cv::Mat labels;
  const int n = cv::connectedComponents(change(box), labels, 8, CV_32S);
  std::vector<uchar> touches(static_cast<size_t>(n), 0);
  for (int y = 0; y < box.height; ++y) {
    const int* l = labels.ptr<int>(y);
    const uchar* m = board_mask.ptr<uchar>(box.y + y) + box.x;
    for (int x = 0; x < box.width; ++x)
      if (l[x] > 0 && m[x] != 0) touches[static_cast<size_t>(l[x])] = 1;
  }
  for (int y = 0; y < box.height; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* o = out.ptr<uchar>(box.y + y) + box.x;
    for (int x = 0; x < box.width; ++x)
      if (l[x] > 0 && touches[static_cast<size_t>(l[x])] != 0) o[x] = 255;
  }
  return out;
}

// The largest piece of the change that reaches into the board, after an erosion of `size`.
int eroded_core_px(const cv::Mat& change, const cv::Mat& board_mask, bool whole_pieces, int size) {
  const cv::Mat on_board = whole_pieces ? pieces_into_board(change, board_mask) : and_mask(change, board_mask);
  cv::Rect box = mask_bounds(on_board);
  if (box.empty()) return 0;
  box = cv::Rect(box.x - 2, box.y - 2, box.width + 4, box.height + 4) & cv::Rect(0, 0, on_board.cols, on_board.rows);
  cv::Mat core;
  cv::erode(on_board(box), core, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)), cv::Point(-1, -1),
            1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::morphologyDefaultBorderValue());
  return largest_component_area(core);
}

int quiet_min_component_px(const OneCameraState& state) {
  const DetectionScale scale(board_image_height_px(state.camera.board_to_image));
  return std::max(kQuietMinComponentPx, scale.scaled_px(kQuietScaleBasePx) / 4);
}

// Whether the board matches its reference closely enough that a thin change counts again:
// the core of its change against the reference, eroded by 3 px, is under half the quiet
// floor. What a take-out left may stay about the floor itself.
bool clear_of_thin_change(int thin_core_px, int min_component) { return 2 * thin_core_px < min_component; }

bool board_clear_of_thin_change(const OneCameraState& state, const cv::Mat& gray) {
  const Camera& cam = state.camera;
  const cv::Mat now = normalize_exposure(gray, cam.reference_gray, state.board_mask);
  const cv::Mat change = and_mask(change_mask(cam.reference_gray, now), state.miss_mask);
  if (cv::countNonZero(change) < kMinChangedPixels) return true;
  return clear_of_thin_change(eroded_core_px(change, state.board_mask, path_enabled(kQuietPiecesPath), 3),
                              quiet_min_component_px(state));
}

// Whether the miss zone shows no change against the newest earlier frame at least span old
// (and at most kRecentSpanS).
bool still_for(const OneCameraState& state, const MonoStepFrame& f, double span) {
  const auto& recent = state.recent_grays;
  for (size_t i = recent.size(); i-- > 0;) {
    const double age = f.time - recent[i].first;
    if (age > kRecentSpanS) break;
    if (age < span || recent[i].second.size() != f.gray.size()) continue;
    const cv::Mat now = normalize_exposure(f.gray, recent[i].second, state.board_mask);
    return cv::countNonZero(and_mask(change_mask(recent[i].second, now), state.miss_mask)) < kMinChangedPixels;
  }
  return false;
}

// The guard failed: when the board moved as one plane and a later frame of the window
// shows the same move, the engine follows the camera. Returns true when the reply is
// written; otherwise the move is kept in the guard's record.
bool follow_board_move(OneCameraState& state, json& reply, const MonoStepFrame& f, json& guard) {
  const BoardMove move = measure_board_move(state.camera, f.norm_empty);
  const json prev = state.pending_move;
  state.pending_move = nullptr;
  guard["board_move"] = move.record;
  if (!move.found) return false;
  const double age = prev.is_object() ? f.time - prev.value("time", -1e9) : -1.0;
  const bool same = age >= 0.0 && age <= kMoveConfirmS &&
                    same_board_move(state.camera, to_matx(matrix3_from_json(prev.at("h"))), move.h);
  if (!same || age < kMoveStillS) {
    // The first sighting of a move stays until a frame old enough confirms it; a board
    // that still shakes moves on and starts again.
    state.pending_move = same ? prev : json{{"h", matrix3_to_json(from_matx(move.h))}, {"time", f.time}};
    guard["board_move"]["confirmed"] = false;
    return false;
  }
  const bool still_since_sighting =
      state.entries.empty() && path_enabled(kFreshReferencePath) && still_for(state, f, kMoveStillS);
  reanchor_camera(state, move.h, f.image, f.gray, f.norm_empty);
  if (still_since_sighting && state.view_moved) mono_retake_empty_board(state, f);
  json record = move.record;
  record["calibration"] = matrix3_to_json(state.camera.board_to_image);
  reply = {{"status", "WAIT"}, {"reason", "CAMERA_REANCHORED"}, {"camera_guard", guard}, {"reanchor", record}};
  return true;
}

}  // namespace

void mono_retake_empty_board(OneCameraState& state, const MonoStepFrame& f) {
  Camera& cam = state.camera;
  cam.reference_bgr = f.image.clone();
  cam.reference_gray = f.gray.clone();
  cam.frame_bgr = cam.reference_bgr;
  cam.background_gray = cam.reference_gray;
  cam.change_mask = cv::Mat::zeros(f.gray.size(), CV_8UC1);
  cam.board_features = BoardFeatures(cam.reference_gray, cam.board_to_image);
  state.takeout_leftover = cv::Mat();
  state.thin_change_counts = true;
  state.thin_counts_from_reset = false;
  state.view_moved = false;
}

void mono_observe(OneCameraState& state, json& reply, const cv::Mat& image, double time) {
  // The step runs with the thin-end rule and leaves the lowest-row rule behind, on every
  // way out.
  ScopedTipMode tip_rule(kTipModeThinEnd, kTipModeLowestRow);
  Camera& cam = state.camera;
  MonoStepFrame f{image, time, state.pending_weak, {}, {}, {}, {}, {}, {}, 1, {}, {}};
  state.pending_weak = nullptr;
  f.gray = to_gray(image);

  if (f.gray.size() != cam.reference_gray.size()) {
    reply = {{"status", "CALIBRATION_REJECTED"}, {"reason", "CAMERA_RESOLUTION_CHANGED"}};
    return;
  }
  remember_frame(state, time, f.gray);
  const double large_since = state.large_since;
  state.large_since = -1.0;
  if (state.settle_view_since >= 0.0 &&
      (still_for(state, f, kSettleAfterResetStillS) || time - state.settle_view_since > kSettleAfterResetMaxS))
    state.settle_view_since = -1.0;

  const double mean_now = masked_mean(f.gray, state.board_mask);
  const double mean_last = masked_mean(cam.background_gray, state.board_mask);
  f.norm_last = normalize_exposure(f.gray, mean_last, mean_now);
  f.timer.stages["exposure_gain"] = mean_last / std::max(1.0, mean_now);
  // A frame with too few changed pixels anywhere has too few in the miss zone: the mask
  // is cut to the zone only when it may count.
  const cv::Mat event_all = change_mask(cam.background_gray, f.norm_last);
  bool unchanged = cv::countNonZero(event_all) < kMinChangedPixels;
  if (!unchanged) {
    f.event_change = and_mask(event_all, state.miss_mask);
    unchanged = cv::countNonZero(f.event_change) < kMinChangedPixels;
  }
  f.timer.stage("event_difference");

  if (!state.entries.empty()) state.thin_change_counts = false;
  if (unchanged && (!state.thin_change_counts || state.thin_counts_from_reset) && state.entries.empty() &&
      path_enabled(kQuietThinDartPath)) {
    state.thin_change_counts = board_clear_of_thin_change(state, f.gray);
    state.thin_counts_from_reset = false;
  }
  if (unchanged) {
    state.empty_count = 0;
    state.pending_removal = nullptr;
    state.takeout = false;
    reply = {{"status", state.entries.size() > 2 ? "ROUND_FULL" : "READY"},
             {"unchanged", true},
             {"timing", {{"stages_ms", f.timer.stages}}}};
    return;
  }

  f.norm_empty = same_pixels(cam.background_gray, cam.reference_gray)
                     ? f.norm_last
                     : normalize_exposure(f.gray, masked_mean(cam.reference_gray, state.board_mask), mean_now);
  json guard = track_board_features(cam.board_features, f.gray);
  // A step of the light without auto exposure moves no corner: tracked again at the
  // reference's brightness.
  if (!guard.value("ok", false) && f.norm_empty.data != f.gray.data) {
    json again = track_board_features(cam.board_features, f.norm_empty);
    if (again.value("ok", false)) {
      again["exposure_normalised"] = true;
      guard = std::move(again);
    }
  }
  if (!guard.value("ok", false)) {
    if (path_enabled(kReanchorPath) && follow_board_move(state, reply, f, guard)) return;
    if (path_enabled(kRetrackPath) && still_for(state, f, kLargeStillS)) {
      guard["retrack"] = retrack_unmoved_board(cam, f.gray, f.norm_empty);
      if (guard["retrack"].value("retracked", false)) {
        json again = track_board_features(cam.board_features, f.gray);
        again["retrack"] = guard["retrack"];
        guard = std::move(again);
      }
    }
  }
  if (!guard.value("ok", false)) {
    reply = {{"status", "CALIBRATION_REJECTED"},
             {"reason", "CAMERA_MOVED_OR_VIEW_OBSCURED"},
             {"camera_guard", guard}};
    return;
  }
  state.pending_move = nullptr;
  f.timer.stage("camera_guard");
  f.camera_guard = std::move(guard);

  f.board_change = same_pixels(cam.background_gray, cam.reference_gray)
                       ? f.event_change.clone()
                       : and_mask(change_mask(cam.reference_gray, f.norm_empty), state.miss_mask);
  if (cv::countNonZero(f.board_change) > kLargeChangeShare * cv::countNonZero(state.miss_mask)) {
    state.empty_count = 0;
    if (state.entries.empty() && path_enabled(kLargeStillPath) && still_for(state, f, kLargeStillS)) {
      // No dart of the round and the view still for a while: the reference was taken with
      // something in front of the board (a hand, a body) or before the light changed.
      mono_retake_empty_board(state, f);
      reply = {{"status", "READY"}, {"reason", "EMPTY_BOARD_RETAKEN"}, {"large_change", true}};
      return;
    }
    state.large_since = large_since >= 0.0 ? large_since : time;
    if (!state.entries.empty() && time - state.large_since >= kArmInViewS && path_enabled(kArmInViewPath))
      state.takeout = true;
    reply = {{"status", "WAIT"}, {"reason", "LARGE_INTERACTION_OR_LIGHTING"}};
    return;
  }

  // The split's images live on per thread, so that a frame does not fault in new pages.
  thread_local Masks scratch;
  scratch.assign(cam.change_mask, f.board_change, kMaskTolerancePx);
  f.masks = scratch;
  const DetectionScale scale(board_image_height_px(cam.board_to_image));
  f.scale_px = scale.scaled_px(kQuietScaleBasePx);
  // Eroded and measured only about the change: outside it the core is empty.
  const bool whole_pieces = path_enabled(kQuietPiecesPath);
  const int min_component = quiet_min_component_px(state);
  int largest = eroded_core_px(f.board_change, state.board_mask, whole_pieces, 5);
  if (largest < min_component && state.entries.empty() && path_enabled(kQuietThinDartPath)) {
    const int thin = eroded_core_px(f.board_change, state.board_mask, whole_pieces, 3);
    const int thin_floor =
        state.thin_counts_from_reset ? kThinFromResetFloorFactor * min_component : min_component;
    if (clear_of_thin_change(thin, min_component)) {
      state.thin_change_counts = true;
      state.thin_counts_from_reset = false;
    } else if (state.thin_change_counts && thin >= thin_floor) {
      largest = thin;
    }
  }
  // Only whether a take-out left the board empty: any other change, a new dart above all, is
  // weighed against the usual floor.
  const bool moved_view = state.view_moved && state.takeout && !state.entries.empty() &&
                          path_enabled(kFreshReferencePath);
  const int floor = moved_view ? kMovedViewFloorFactor * min_component : min_component;
  bool quiet = cv::countNonZero(f.board_change) < kMinChangedPixels || largest < floor;
  if (quiet && moved_view && largest >= min_component && !cam.change_mask.empty() &&
      path_enabled(kMovedFloorKeepsDartPath)) {
    const cv::Mat on_darts = and_mask(f.board_change, dilate_mask(cam.change_mask, kDartPixelsGrowPx, false));
    quiet = eroded_core_px(on_darts, state.board_mask, whole_pieces, 5) < min_component;
  }
  // Quiet only below the higher floor: the reference no longer serves the view.
  const bool quiet_by_moved_floor = moved_view && quiet && largest >= min_component;
  f.timer.stage("masks");

  // A board that matches its reference leaves nothing of a take-out behind.
  if (quiet) state.takeout_leftover = cv::Mat();
  if (quiet && state.entries.empty()) {
    reply = {{"status", "READY"}};
    return;
  }
  if (quiet) {
    ++state.empty_count;
    if (state.empty_count < kQuietFramesForReset) {
      state.empty_candidate_frame = image.clone();
      state.empty_candidate_gray = f.gray.clone();
      state.empty_candidate_time = time;
      reply = {{"status", "EMPTY_PENDING"}, {"outside_noise_tolerated", false}};
      return;
    }
    const bool hidden_unresolved = mono_start_next_round(state);
    cam.frame_bgr = image.clone();
    cam.background_gray = f.gray.clone();
    cam.change_mask = cv::Mat::zeros(f.gray.size(), CV_8UC1);
    if (quiet_by_moved_floor) mono_retake_empty_board(state, f);
    if (!quiet_by_moved_floor && path_enabled(kQuietThinDartPath) && path_enabled(kThinFromResetPath)) {
      state.thin_change_counts = board_clear_of_thin_change(state, f.gray);
      state.thin_counts_from_reset = state.thin_change_counts;
    }
    reply = {{"status", "EMPTY_RESET"},
             {"outside_noise_tolerated", false},
             {"hidden_unresolved", hidden_unresolved}};
    return;
  }

  state.empty_count = 0;
  mono_observe_event(state, reply, f);
  if (reply.value("status", "") == "POSITION_UNRESOLVED" && state.entries.empty() && state.pending_weak.is_null() &&
      !state.takeout && !state.hand_seen && !mono_hidden_pending(state) && path_enabled(kUnresolvedStillPath) &&
      still_for(state, f, kLargeStillS)) {
    mono_retake_empty_board(state, f);
    reply = {{"status", "READY"}, {"reason", "EMPTY_BOARD_RETAKEN"}, {"unresolved", reply.value("reason", "")}};
  }
}

}  // namespace arwk
