#include "engines/single_view_dart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engine/geometry.h"
#include "engines/miss_radius.h"
#include "engines/mono_lens.h"
#include "engines/path_switches.h"
#include "engines/position_unresolved.h"
#include "observation/bed_colour.h"
#include "observation/tip_candidates.h"
#include "observation/wire_distance.h"

namespace arwk {

namespace {

constexpr double kDoubleRingOuterMm = 170.0;
constexpr double kNearExistingMm = 3.0;
// How far, in the image, a point by an earlier dart's point must lie from the earlier darts'
// pixels to count as a new dart.
constexpr int kOffOldDartsPx = 4;
constexpr const char* kOffOldDartsPath = "MONO_NEAR_POINT_OFF_OLD_DARTS";
// A point by an earlier dart's point whose own change draws a strong line as long as most of
// a dart, with the earlier darts' pixels all in place, is a new dart landed by that point:
// the earlier dart seen again leaves its line in its own pixels, or moves them.
constexpr const char* kOwnShaftPath = "MONO_NEAR_POINT_WITH_ITS_OWN_SHAFT";
constexpr double kOwnShaftMm = 40.0;
constexpr double kSingleViewUncertaintyMm = 3.0;
constexpr double kMinUncertaintyMm = 1.0;
constexpr double kMinTipSearchMm = 2.0;
constexpr double kFieldRadiusMm = 2.0;
constexpr double kTipFieldRadiusMm = 3.0;
constexpr double kVoteReachMm = 6.0;
constexpr double kPreciseTipPx = 1.5;
constexpr int kBodyWalkFirstPx = 3;
constexpr int kBodyWalkLastPx = 12;
constexpr int kBodyMinSamples = 4;
constexpr double kTipExtensionPx = 3.0;
constexpr const char* kBeyondTipConfirmsPath = "MONO_BED_COLOUR_BEYOND_TIP_CONFIRMS_ONLY";
// The wires are light and dull like the cream bed, and a patch read at a wire takes them in:
// a light reading may confirm the geometry's field, never change it.
constexpr const char* kLightBedConfirmsPath = "MONO_BED_COLOUR_LIGHT_BED_CONFIRMS_ONLY";
constexpr double kMinTipDirection = 0.5;
constexpr const char* kShaftFromChangePath = "MONO_SHAFT_FROM_CHANGE";
constexpr const char* kShaftBeyondPath = "MONO_TIP_EYE_BEYOND_POINT_CONSENSUS";
// A point the whole-dart stage moved from the flight's end, or walked on along the colour change:
// the shaft runs from the flight's end, or from where the walk began.
constexpr const char* kShaftFromFlightEndPath = "MONO_SHAFT_FROM_FLIGHT_END";
constexpr const char* kShaftFromWalkPath = "MONO_SHAFT_FROM_THE_WHOLE_DARTS_WALK";
// How far from the point, in the image, a piece of the change may end.
constexpr int kShaftPieceReachPx = 12;
// A miss read this soon after a pull with something in view is what the arm or the stepping
// exposure left off the board: nobody throws that soon.
constexpr double kMissAfterPullS = 2.0;
constexpr const char* kMissAfterPullPath = "MONO_NO_MISS_SOON_AFTER_A_PULL";
constexpr const char* kPolicy = "ONE_CAMERA_FOUR_SEARCHES_PLUS_LINE; WEAK_NEEDS_FRESH_SAMPLE";

double distance(const Point2d& a, const Point2d& b) {
  return std::hypot(a.first - b.first, a.second - b.second);
}

// Longest supporting line of the view's axes, measured on the board.
double shaft_length_mm(const json& observation, const Matrix3& board_to_image) {
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  double longest = 0.0;
  for (const json& axis : observation.at("observations")) {
    if (!axis.is_object()) continue;
    const auto ends = axis.find("support_endpoints_px");
    if (ends == axis.end() || !ends->is_array() || ends->size() != 2) continue;
    const Point2d a = point_from_json((*ends)[0]);
    const Point2d b = point_from_json((*ends)[1]);
    longest = std::max(longest, distance(project_point(image_to_board, a.first, a.second),
                                         project_point(image_to_board, b.first, b.second)));
  }
  return longest;
}

bool has_support_line(const json& observation) {
  for (const json& axis : observation.at("observations")) {
    if (!axis.is_object()) continue;
    const auto ends = axis.find("support_endpoints_px");
    if (ends != axis.end() && ends->is_array() && ends->size() == 2) return true;
  }
  return false;
}

// Without a support line: the farthest pixel, on the board, of the dart's changed pieces
// that end within 12 px of the point in the image (a point consensus of eyes draws no line;
// the point itself may lie a few pixels beyond the change, on the steel).
double shaft_from_change_mm(const cv::Mat& change_mask, const Matrix3& board_to_image, const Point2d& point) {
  if (change_mask.empty() || change_mask.type() != CV_8UC1) return 0.0;
  const Point2d tip = project_point(board_to_image, point.first, point.second);
  if (!(std::isfinite(tip.first) && std::isfinite(tip.second))) return 0.0;
  const Matrix3 image_to_board = invert_or_zero(board_to_image);
  const int cx = static_cast<int>(std::lround(tip.first)), cy = static_cast<int>(std::lround(tip.second));
  const cv::Rect near = cv::Rect(cx - kShaftPieceReachPx, cy - kShaftPieceReachPx, 2 * kShaftPieceReachPx + 1,
                                 2 * kShaftPieceReachPx + 1) &
                        cv::Rect(0, 0, change_mask.cols, change_mask.rows);
  if (near.empty() || cv::countNonZero(change_mask(near)) == 0) return 0.0;
  // The pieces lie within the change's bounding box: labelled there alone.
  const cv::Rect box = mask_bounds(change_mask);
  cv::Mat labels;
  cv::connectedComponents(change_mask(box), labels, 8, CV_32S);
  const cv::Rect close = near & box;
  std::vector<int> touching;
  for (int y = close.y; y < close.y + close.height; ++y)
    for (int x = close.x; x < close.x + close.width; ++x) {
      const int l = labels.at<int>(y - box.y, x - box.x);
      if (l > 0 && std::find(touching.begin(), touching.end(), l) == touching.end() &&
          std::hypot(x - tip.first, y - tip.second) <= kShaftPieceReachPx)
        touching.push_back(l);
    }
  if (touching.empty()) return 0.0;
  double longest = 0.0;
  for (int y = 0; y < labels.rows; ++y) {
    const int* row = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (row[x] == 0 || std::find(touching.begin(), touching.end(), row[x]) == touching.end()) continue;
      longest = std::max(longest, distance(project_point(image_to_board, x + box.x, y + box.y), point));
    }
  }
  return longest;
}

bool near_point(const json& vote, const Point2d& point) {
  return distance(point_from_json(vote.at("point")), point) <= kVoteReachMm;
}

// Samples 3 to 12 px beyond the tip, away from the box centre, that fall on the dart's
// own changed pixels.
int body_samples_beyond_tip(const json& vote, const cv::Mat& change_mask) {
  const Point2d tip = point_from_json(vote.at("image_point"));
  const json& box = vote.at("box");
  const double cx = box.at(0).get<double>() + box.at(2).get<double>() / 2.0;
  const double cy = box.at(1).get<double>() + box.at(3).get<double>() / 2.0;
  const double len = std::hypot(tip.first - cx, tip.second - cy);
  if (!(len >= 1e-6)) return 0;
  const double ux = (tip.first - cx) / len;
  const double uy = (tip.second - cy) / len;
  int count = 0;
  for (int k = kBodyWalkFirstPx; k <= kBodyWalkLastPx; ++k) {
    const double x = std::nearbyint(tip.first + ux * k);
    const double y = std::nearbyint(tip.second + uy * k);
    if (!(x >= 0 && y >= 0 && x < change_mask.cols && y < change_mask.rows)) break;
    if (change_mask.at<uchar>(static_cast<int>(y), static_cast<int>(x)) != 0) ++count;
  }
  return count;
}

// Distance in the image from `at` to the nearest set pixel of `mask` within `reach` px;
// reach + 1 when there is none.
double nearest_set_px(const cv::Mat& mask, const cv::Point2d& at, int reach) {
  double best = reach + 1.0;
  if (mask.empty() || mask.type() != CV_8UC1 || !(std::isfinite(at.x) && std::isfinite(at.y))) return best;
  const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
  const cv::Rect box = cv::Rect(cx - reach, cy - reach, 2 * reach + 1, 2 * reach + 1) &
                       cv::Rect(0, 0, mask.cols, mask.rows);
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* row = mask.ptr<uchar>(y);
    for (int x = box.x; x < box.x + box.width; ++x)
      if (row[x] != 0) best = std::min(best, std::hypot(x - at.x, y - at.y));
  }
  return best;
}

json tip_not_applied(const char* reason) {
  return {{"applied", false}, {"reason", reason}, {"selected", nullptr}};
}

// The observation with each nearby tip moved 3 px further along its axis; null when no
// vote could be moved.
json extended_tips(const json& observation, const Point2d& point) {
  json copy = observation;
  bool moved = false;
  for (json& vote : copy.at("votes")) {
    if (vote.at("abstention").get<bool>() || !near_point(vote, point)) continue;
    const auto alternatives = vote.find("tip_alternatives");
    if (alternatives == vote.end() || !alternatives->is_object() || !alternatives->contains("direction_xy"))
      continue;
    const Point2d d = point_from_json(alternatives->at("direction_xy"));
    const double len = std::hypot(d.first, d.second);
    if (!(len >= kMinTipDirection)) continue;
    const Point2d p = point_from_json(vote.at("image_point"));
    vote["image_point"] = point_to_json(
        {p.first + d.first * kTipExtensionPx / len, p.second + d.second * kTipExtensionPx / len});
    moved = true;
  }
  return moved ? copy : json();
}

bool new_dart_by_earlier_point(bool earlier_in_place, bool strong, bool line_in_cluster, double shaft_mm) {
  return earlier_in_place && strong && line_in_cluster && shaft_mm >= kOwnShaftMm && path_enabled(kOwnShaftPath);
}

// Which point of a moved whole dart its shaft is measured from, if any.
const char* whole_dart_shaft_start(const json& whole) {
  if (!whole.is_object() || !whole.value("applied", false)) return nullptr;
  if (whole.value("from_flight_end", false) && whole.contains("from") && path_enabled(kShaftFromFlightEndPath))
    return "from";
  if (whole.contains("walked_from") && path_enabled(kShaftFromWalkPath)) return "walked_from";
  return nullptr;
}

}  // namespace

json locate_single_view_dart(OneCameraState& state, json result, const json& observation,
                             const json& vote, const cv::Mat& change_mask, const cv::Mat& frame,
                             const cv::Mat& gray, const cv::Mat& dart_mask, const Point2d& found,
                             bool strong, bool local_check, int eyes, bool update_references,
                             bool earlier_in_place) {
  const Matrix3& h = state.camera.board_to_image;
  // Where the calibration's lens term puts the point that the homography found.
  const Point2d point = mono_lens_board_point(state, found);
  double shaft_mm = shaft_length_mm(observation, h);
  if (state.shaft_min_mm > shaft_mm && !has_support_line(observation) && path_enabled(kShaftFromChangePath)) {
    // A point moved to an eye beyond the change: the shaft runs from the change's end on.
    const json beyond = vote.value("eye_beyond", json::object());
    const json whole = vote.value("whole_dart", json::object());
    std::optional<Point2d> start;
    const json ahead = vote.value("piece_ahead", json::object());
    const json rim = vote.value("past_the_rim", json::object());
    // The tip carried past the barrel's gap: the shaft runs on from the eyes up the barrel.
    const json gap = result.value("barrel_gap", json::object());
    if (beyond.contains("from") && path_enabled(kShaftBeyondPath)) start = point_from_json(beyond.at("from"));
    else if (ahead.value("applied", false) && ahead.contains("from")) start = point_from_json(ahead.at("from"));
    else if (rim.value("applied", false) && rim.contains("from")) start = point_from_json(rim.at("from"));
    else if (gap.value("applied", false) && gap.contains("from")) start = point_from_json(gap.at("from"));
    else if (const char* key = whole_dart_shaft_start(whole)) start = point_from_json(whole.at(key));
    double from_change = shaft_from_change_mm(change_mask, h, start.value_or(found));
    if (start && from_change > 0.0) from_change += distance(*start, found);
    if (from_change > shaft_mm) {
      result["shaft_from_change_mm"] = from_change;
      shaft_mm = from_change;
    }
  }
  result["shaft_mm"] = shaft_mm;
  if (state.shaft_min_mm > 0.0 && state.shaft_min_mm > shaft_mm)
    return mark_position_unresolved(result, "NO_DART_SHAFT");

  const double radius = std::hypot(point.first, point.second);
  const bool line_in_cluster = vote.value("line_in_cluster", false);
  if (state.miss_requires_strong && radius > kDoubleRingOuterMm && !(strong && line_in_cluster))
    return mark_position_unresolved(result, "MISS_NEEDS_STRONG_LINE");
  if (radius > kDoubleRingOuterMm && state.settle_reset_at >= 0.0 &&
      state.last_time - state.settle_reset_at <= kMissAfterPullS && path_enabled(kMissAfterPullPath))
    return mark_position_unresolved(result, "MISS_SOON_AFTER_A_PULL");

  // A point by an earlier dart's point that lies off every earlier dart's pixels stands on
  // the new change alone: a new dart touching the earlier one, not that one seen again.
  const Point2d at = project_point(h, found.first, found.second);
  for (const json& entry : state.entries) {
    const double mm = distance(point_from_json(entry.at("board_xy_nominal_mm")), point);
    if (mm >= kNearExistingMm) continue;
    const double darts_px = nearest_set_px(state.camera.change_mask, {at.first, at.second}, kOffOldDartsPx);
    result["near_existing"] = {{"entry", entry.value("id", json())}, {"mm", mm}, {"darts_px", darts_px}};
    if (darts_px > kOffOldDartsPx && path_enabled(kOffOldDartsPath)) continue;
    if (new_dart_by_earlier_point(earlier_in_place, strong, line_in_cluster, shaft_mm)) {
      result["near_existing"]["own_shaft"] = true;
      continue;
    }
    return mark_position_unresolved(result, "NEAR_EXISTING_POINT");
  }

  const double limit = miss_radius_mm();
  if (radius > limit)
    return {{"status", "BOUNCER_CANDIDATE"},
            {"reason", "OUTSIDE_MISS_LIMIT"},
            {"point", point_to_json(point)},
            {"limit_mm", limit},
            {"bouncer", json::object()}};

  const std::string method = vote.at("method").get<std::string>();
  double uncertainty = kSingleViewUncertaintyMm;
  if (method != "MONO_SINGLE_VIEW") {
    const double spread = vote.at("spread_mm").get<double>();
    uncertainty = std::isnan(spread) ? kMinUncertaintyMm : std::max(spread, kMinUncertaintyMm);
  }
  const double search_mm = std::max(uncertainty, kMinTipSearchMm);

  json field = score_board_point(point.first, point.second, kFieldRadiusMm);
  wire_boundary_probability(field, point, json(uncertainty));
  field["selected_field"] = field.at("nominal_field");
  field["label"] = field.at("nominal_field");
  field["selection"] = {{"method", method},
                        {"reason", "ACCEPTED_SINGLE_CAMERA_POINT"},
                        {"clusters", vote.at("clusters")}};

  bool precise = false;
  bool on_body = false;
  for (const json& v : observation.at("votes")) {
    if (v.at("abstention").get<bool>() || !v.contains("box") || !near_point(v, point)) continue;
    if (v.at("pixel_error").get<double>() <= kPreciseTipPx) precise = true;
    if (body_samples_beyond_tip(v, change_mask) >= kBodyMinSamples) on_body = true;
  }

  json tip_field = field;
  const json wider = score_board_point(point.first, point.second, kTipFieldRadiusMm);
  if (wider.at("candidates").size() > field.at("candidates").size()) tip_field["candidates"] = wider.at("candidates");

  json tip;
  if (on_body) {
    tip = tip_not_applied("TIP_ON_DART_BODY");
  } else if (!precise) {
    tip = tip_not_applied("TIP_NOT_PRECISE_ENOUGH");
  } else {
    const json no_view = {{"votes", json::array()}, {"observations", json::array()}};
    std::array<Camera, 3> cameras{state.camera, Camera(), Camera()};
    // The bed under the tip is read on a frame without this dart.
    if (!update_references) cameras[0].frame_bgr = state.camera.reference_bgr;
    const Matrix3 identity{{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};
    const std::array<Matrix3, 3> homographies{h, identity, identity};
    auto select = [&](const json& view) {
      return select_tip_candidates(tip_field, point, {view, no_view, no_view}, cameras, homographies,
                                   json(search_mm), json());
    };
    tip = select(observation);
    if (tip.value("applied", false) == false && tip.value("reason", "") == "NO_COLOUR_READABLE") {
      const json longer = extended_tips(observation, point);
      if (!longer.is_null()) {
        json retry = select(longer);
        if (retry.value("applied", false) == true) {
          retry["tip_extension_px"] = kTipExtensionPx;
          // Read beyond the tip, the patch may lie across the wire the tip is near (wires
          // stand proud and hide the bed beside them): it may confirm the geometry's
          // field, never change it.
          if (path_enabled(kBeyondTipConfirmsPath) && retry["selected"] != field["nominal_field"]) {
            retry["applied"] = false;
            retry["reason"] = "BEYOND_TIP_ACROSS_WIRE";
          }
          tip = std::move(retry);
        }
      }
    }
  }

  if (path_enabled(kLightBedConfirmsPath) && tip.value("applied", false) == true &&
      tip["selected"].is_string() && tip["selected"] != field["nominal_field"] &&
      expected_bed_colour(tip["selected"].get<std::string>()) == "white") {
    tip["applied"] = false;
    tip["reason"] = "LIGHT_BED_AT_WIRE";
  }

  field["bed_colour"] = tip;
  if (tip.value("applied", false) == true && tip["selected"].is_string() &&
      tip["selected"] != field["nominal_field"]) {
    field["selected_field"] = tip["selected"];
    field["label"] = tip["selected"];
    field["selection"]["reason"] = "BED_COLOUR_AT_TIP";
    field["selection"]["geometry_field"] = field["nominal_field"];
  }

  const json& vote_eyes = vote.at("eyes");
  json entry = {{"id", state.entries.size() + 1},
                {"event", state.event_counter + 1},
                {"round", state.round},
                {"board_xy_nominal_mm", point_to_json(point)},
                {"score", nullptr},
                {"status", "EXPERIMENTAL_DART_CANDIDATE"},
                {"field", std::move(field)},
                {"method", method},
                {"uncertainty_mm", uncertainty},
                {"confidence",
                 {{"level", strong ? "strong" : "weak"},
                  {"eyes", eyes},
                  {"of", vote_eyes.at("candidates").get<int64_t>() + vote_eyes.at("lines").get<int64_t>()},
                  {"line", vote.value("line_in_cluster", json(false))},
                  {"local_check", local_check},
                  {"cameras", 1},
                  {"policy", kPolicy}}}};

  // The entry and its masks go in together, after everything that can fail.
  cv::Mat mask_copy = change_mask.clone();
  cv::Mat gray_copy = gray.clone();
  // The dart's gray frame and the new background are one image: neither is written in place.
  cv::Mat frame_copy, reference_gray_copy;
  if (update_references) {
    frame_copy = frame.clone();
    reference_gray_copy = gray_copy;
  }
  ++state.event_counter;
  state.entries.push_back(entry);
  state.dart_masks.push_back(std::move(mask_copy));
  state.dart_frames.push_back(std::move(gray_copy));
  if (update_references) {
    state.camera.frame_bgr = std::move(frame_copy);
    state.camera.background_gray = std::move(reference_gray_copy);
    state.camera.change_mask = dart_mask;
  }
  state.pending_weak = nullptr;
  if (state.hidden_applied == 0) state.hidden_count = 0;

  result["status"] = "DART_CANDIDATE";
  result["entry"] = std::move(entry);
  return result;
}

}  // namespace arwk
