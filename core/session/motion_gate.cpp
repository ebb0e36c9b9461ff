/*
 * Decides from frame differences which camera frames are worth sending to the engine. Each call of
 * gate first runs update, which compares the quarter-size frame with the previous one and counts
 * still frames, hand pixels and dart pixels. From that, gate keeps an epoch number that rises when
 * a still scene starts to move or has visibly changed, and it limits how often snapshots go out
 * within an epoch. The caller writes pending_epoch and unplaced_dart_epoch after an engine reply
 * to speed up the following snapshots.
 */
#include "session/motion_gate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engines/path_switches.h"
#include "observation/change_mask.h"

namespace arwk {

namespace {

constexpr double kBoardCircleMm = 170.0;
constexpr int kBoardCirclePoints = 100;
constexpr double kReferenceRoiHeightPx = 400.0;
constexpr double kLargeMotionRatio = 0.03;
constexpr double kMaxFrameGapS = 1.0;
constexpr double kSnapshotIntervalS = 0.2;
constexpr double kPendingSnapshotIntervalS = 0.075;
// A dart the engine judged but could not place gets every still frame for this long after
// the first snapshot of its epoch: the frames between darts are few.
constexpr double kUnplacedDartSpanS = 1.0;
constexpr double kChangeCheckIntervalS = 0.2;
constexpr double kSnapshotChangeLevel = 16.0;
constexpr int kSnapshotChangePixels = 20;
constexpr int kEdgeRows = 5;
constexpr double kMotionLevel = 16.0;
// A dart flying in near the camera moves a large share of the frame, on and off the board,
// for up to this long: a run of such frames with no arm reaching in from outside the board
// counts as a hand only once it lasts longer.
constexpr const char* kHandLongerThanFlightPath = "MONO_SESSION_HAND_LONGER_THAN_A_FLIGHT";
constexpr double kDartFlightS = 0.1;

}  // namespace

// The quarter size rounds down and the half size rounds up: a width of 1921 gives 480 and 961.
cv::Size quarter_size_of(cv::Size full) { return {std::max(1, full.width / 4), std::max(1, full.height / 4)}; }

cv::Size half_size_of(cv::Size full) { return {(full.width + 1) / 2, (full.height + 1) / 2}; }

MotionState::MotionState(int requested_fps) : fps(std::clamp(requested_fps, 15, 60)) {}

// Builds the masks and pixel limits for a frame size. Equal sizes return at once, so a calibration
// changed later has no effect until the size changes or the state is replaced.
void MotionState::configure(cv::Size quarter, cv::Size full) {
  if (quarter == mask_size && full == frame_size) return;
  mask_size = quarter;
  frame_size = full;
  // Without a calibration the whole image counts as board and the background is empty, so no
  // motion can be taken for a hand.
  board_mask = cv::Mat(quarter, CV_8UC1, cv::Scalar(255));
  roi_height = full.height;
  if (calibration) {
    std::vector<cv::Point> polygon;
    // The top and bottom are kept in full-resolution pixels for roi_height, while the polygon is
    // drawn in quarter-size pixels.
    double top = 0.0, bottom = 0.0;
    for (int i = 0; i < kBoardCirclePoints; ++i) {
      const double a = 2.0 * CV_PI * i / kBoardCirclePoints;
      const Point2d p = project_point(*calibration, kBoardCircleMm * std::cos(a), kBoardCircleMm * std::sin(a));
      top = i == 0 ? p.second : std::min(top, p.second);
      bottom = i == 0 ? p.second : std::max(bottom, p.second);
      polygon.emplace_back(static_cast<int>(std::round(p.first * quarter.width / full.width)),
                           static_cast<int>(std::round(p.second * quarter.height / full.height)));
    }
    roi_height = std::max(bottom - top, 1.0);
    board_mask.setTo(0);
    const cv::Point* points = polygon.data();
    const int count = static_cast<int>(polygon.size());
    cv::fillPoly(board_mask, &points, &count, 1, cv::Scalar(255), cv::LINE_8);
  }
  cv::bitwise_not(board_mask, background_mask);
  // Integer arithmetic: 15 fps gives 1 still frame, 30 fps gives 3 and 60 fps gives 6. A hand
  // needs at least 2 frames.
  const int k = std::max(1, std::min(3 * fps / 30, fps / 2));
  stable_frames = k;
  hand_frames = std::max(k, 2);
  // The limits grow with the height of the board in the image: a board 800 px high gives s = 2, so
  // 40 quiet pixels, 80 dart pixels and 6000 background pixels.
  const double s = roi_height / kReferenceRoiHeightPx;
  quiet_pixels = static_cast<int>(20.0 * s);
  dart_pixels = static_cast<int>(40.0 * s);
  hand_board_pixels = static_cast<int>(20.0 * s);
  hand_background_pixels = static_cast<int>(3000.0 * s);
  min_blob_area = 8.0 * s;
}

cv::Mat motion_difference_mask(const cv::Mat& previous, const cv::Mat& current, double min_area) {
  cv::Mat diff;
  cv::absdiff(previous, current, diff);
  if (diff.channels() > 1) cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
  // Changes in the top and bottom rows are ignored; min keeps the ranges valid for an image of
  // fewer than five rows.
  const int b = std::min(kEdgeRows, diff.rows);
  diff.rowRange(0, b).setTo(0);
  diff.rowRange(diff.rows - b, diff.rows).setTo(0);
  cv::medianBlur(diff, diff, 3);
  // A difference must exceed the level to count: 16 becomes 0, 17 becomes 255.
  cv::threshold(diff, diff, kMotionLevel, 255, cv::THRESH_BINARY);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(diff, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  // Small blobs are painted out. contourArea measures the outline's polygon, so a single pixel or
  // a line one pixel wide has area 0 and goes too.
  for (std::size_t i = 0; i < contours.size(); ++i)
    if (cv::contourArea(contours[i]) < min_area)
      cv::drawContours(diff, contours, static_cast<int>(i), cv::Scalar(0), cv::FILLED);
  return diff;
}

// Compares a frame with the one before and returns whether the scene has been still for
// stable_frames frames. A repeated or older time is refused without replacing the previous frame;
// an older one also clears the still count.
bool MotionState::update(const cv::Mat& quarter, cv::Size full, double t) {
  if (last_time >= 0.0 && t <= last_time) {
    if (t == last_time) {
      phase = "WAIT_NEW_FRAMES";
    } else {
      phase = "STALE_OR_UNSYNCED";
      stable_count = 0;
    }
    return false;
  }
  // Frames of different sizes cannot be subtracted. Clearing mask_size makes configure rebuild the
  // masks at the next comparison.
  if (!previous.empty() && previous.size() != quarter.size()) {
    previous.release();
    stable_count = 0;
    mask_size = cv::Size(0, 0);
  }
  hand = arm = false;
  ratio = 0.0;
  board_pixels = background_pixels = 0;
  bool quiet = false;
  if (!previous.empty()) {
    configure(quarter.size(), full);
    const cv::Mat diff = motion_difference_mask(previous, quarter, min_blob_area);
    cv::Mat part;
    cv::bitwise_and(diff, board_mask, part);
    board_pixels = cv::countNonZero(part);
    cv::bitwise_and(diff, background_mask, part);
    background_pixels = cv::countNonZero(part);
    const int total = board_pixels + background_pixels;
    ratio = static_cast<double>(total) / static_cast<double>(quarter.total());
    // The floor of 1 lets a frame without changed pixels count as quiet even when the scaled limit
    // is 0.
    quiet = total < std::max(1, quiet_pixels);
    const int a = std::max(1, hand_board_pixels);
    const int b = std::max(1, hand_background_pixels);
    // For a large motion to be a hand, board and background must each hold at least a tenth of the
    // changed pixels: with 4000 changed, each side needs 400.
    const double m = std::max(0.1 * total, static_cast<double>(a));
    const bool both = board_pixels >= m && background_pixels >= m;
    arm = board_pixels >= a && background_pixels >= b;
    // At 480 x 270 the large motion ratio is passed with more than 3888 changed pixels.
    hand = arm || (ratio > kLargeMotionRatio && both);
    dart_frames = board_pixels >= std::max(1, dart_pixels) && !hand ? dart_frames + 1 : 0;
  }
  // Two similar frames more than a second apart do not show that the scene was still in between.
  if (last_time >= 0.0 && t - last_time > kMaxFrameGapS) quiet = false;
  stable_count = quiet ? stable_count + 1 : 0;
  previous = quarter.clone();
  last_time = t;
  if (hand || ratio > kLargeMotionRatio)
    phase = "POSSIBLE_HAND_OR_LARGE_MOTION";
  else if (stable_count >= stable_frames)
    phase = "STABLE";
  else
    phase = quiet ? "SETTLING" : "MOVING";
  return stable_count >= stable_frames;
}

// Turns the still or moving verdict into a snapshot decision. The epoch and hand flag are filled
// in on each return path, but send is set just at the end, after the time limits have been passed.
GateDecision MotionState::gate(const cv::Mat& quarter, const cv::Mat& half_gray, cv::Size full, double t) {
  GateDecision decision;
  const bool stable = update(quarter, full, t);
  hand_run = hand ? hand_run + 1 : 0;
  // One frame with an arm marks the whole run of hand frames, until a frame without a hand ends
  // it.
  arm_in_run = hand && (arm_in_run || arm);
  int needed = hand_frames;
  // At 30 fps a run without an arm needs floor(0.1 * 30) + 1 = 4 frames, while one with an arm
  // needs 3.
  if (!arm_in_run && path_enabled(kHandLongerThanFlightPath))
    needed = std::max(hand_frames, static_cast<int>(std::floor(kDartFlightS * fps)) + 1);
  // Kept through the still frames that follow, until a snapshot has reported it.
  hand_seen = hand_seen || hand_run >= needed;
  const bool previous_stable = was_stable;
  if (!stable) {
    // Raised once when stillness ends, not for each moving frame, because was_stable is cleared
    // right after.
    if (was_stable) ++epoch;  // the scene started to move
    was_stable = false;
    decision.epoch = epoch;
    decision.hand_seen = hand_seen;
    return decision;
  }
  was_stable = true;
  double interval = pending_epoch == epoch ? kPendingSnapshotIntervalS : kSnapshotIntervalS;
  // An interval of 0 lets each still frame pass the test below. The span counts from the first
  // snapshot of the epoch, so later snapshots do not extend it.
  if (unplaced_dart_epoch == epoch && t - epoch_snapshot_time < kUnplacedDartSpanS) interval = 0.0;
  // The first still frame after motion skips the interval and is considered at once.
  if (previous_stable && t - last_snapshot_time < interval) {
    decision.epoch = epoch;
    decision.hand_seen = hand_seen;
    return decision;
  }
  // Compares with the last sent snapshot, so slow changes that stay too small between neighbouring
  // frames are still found. The largest single difference is tested first and spares the change
  // mask when nothing exceeds the level.
  if (!snapshot_reference.empty() && previous_stable && t - last_change_check >= kChangeCheckIntervalS) {
    last_change_check = t;
    decision.changed_checked = true;
    if (half_gray.size() == snapshot_reference.size() && half_gray.type() == snapshot_reference.type() &&
        cv::norm(half_gray, snapshot_reference, cv::NORM_INF) > kSnapshotChangeLevel &&
        cv::countNonZero(change_mask(snapshot_reference, half_gray)) >= kSnapshotChangePixels) {
      decision.changed = 1;
      ++epoch;
    }
  }
  last_snapshot_time = t;
  // Must follow the possible rise above, so that a changed scene gets a first snapshot time of its
  // own.
  if (last_snapshot_epoch != epoch) epoch_snapshot_time = t;
  last_snapshot_epoch = epoch;
  decision.epoch = epoch;
  decision.hand_seen = hand_seen;
  decision.send = true;
  snapshot_reference = half_gray.clone();
  // Cleared after it was copied into the decision, so one snapshot reports each sighting.
  hand_seen = false;
  return decision;
}

json MotionState::to_json() const {
  return json{{"phase", phase},
              {"count", stable_count},
              {"board_pixels", board_pixels},
              {"background_pixels", background_pixels},
              {"ratio", ratio},
              {"hand", hand},
              {"dart_frames", dart_frames},
              {"roi_height", roi_height}};
}

void MotionState::reset() {
  previous.release();
  snapshot_reference.release();
  last_time = -1.0;
  stable_count = dart_frames = 0;
  phase = "WAIT_CAMERAS";
  epoch = 0;
  // Times far in the past let the first interval tests after a reset pass, whatever time the next
  // frame carries.
  last_snapshot_time = last_change_check = -1e9;
  last_snapshot_epoch = -1;
  unplaced_dart_epoch = -1;
  epoch_snapshot_time = -1e9;
  hand_run = 0;
  arm_in_run = false;
  was_stable = hand_seen = false;
}

// Tells which replies wait for another look. An unresolved position counts when its reason asks
// for confirmation or the reply holds "weak_readings_kept".
bool is_pending_status(const json& reply) {
  const std::string status = string_field(reply, "status");
  return status == "EMPTY_PENDING" || status == "REMOVAL_PENDING" ||
         (status == "POSITION_UNRESOLVED" && (string_field(reply, "reason") == "SINGLE_VIEW_NEEDS_FRESH_CONFIRMATION" ||
                                              reply.contains("weak_readings_kept")));
}

bool is_unplaced_dart_status(const json& reply) {
  // Nothing to vote on is no reading of a dart to confirm: it may be what a hand hid, which
  // the engine takes as the empty board once it saw it still over a longer span.
  return string_field(reply, "status") == "POSITION_UNRESOLVED" && string_field(reply, "reason") != "NO_VIEW_VOTES";
}

// A missing key, a value that is not a string and a reply that is not an object all give "", so
// status comparisons simply fail instead of throwing.
std::string string_field(const json& value, const std::string& key) {
  if (!value.is_object()) return "";
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace arwk
