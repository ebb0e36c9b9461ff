#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engines/eye_votes.h"
#include "engines/mono_change.h"
#include "engines/mono_observe.h"
#include "engines/path_switches.h"
#include "engines/single_view_dart.h"
#include "observation/change_mask.h"
#include "observation/event_region.h"
#include "observation/local_support.h"
#include "observation/masks.h"
#include "observation/tip_mode.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

constexpr int kMinDartPixels = 80;
constexpr int kPresentGrowPx = 7;
constexpr int kMovedGrowPx = 3;
constexpr int kKeepGrowPx = 9;
constexpr double kPresentShare = 0.5;  // less of a dart still differing from the empty board: gone
constexpr double kMovedShare = 0.5;    // this much of a dart changed: moved
constexpr double kScaleBasePx = 160.0;
constexpr double kDisturbedPointMm = 3.0;
constexpr int kStrongMembers = 3;
// A hidden dart showed its change beside the darts on the board, and has stood there since.
// When a pull reveals it, it is read on the change there alone (not on the hand), and its
// point lies there, where nothing moved since a frame at least kStillSpanS old (at most
// kStillStreamS): a dart in the hand moves.
constexpr const char* kAtHintsPath = "MONO_REVEAL_STILL_WHERE_THE_HINTS_WERE";
constexpr int kHintReachPx = 15;
constexpr double kStillSpanS = 0.15;
constexpr double kStillStreamS = 0.5;
constexpr int kStillReachPx = 9;

double share_in(const cv::Mat& mask, const cv::Mat& area, int total) {
  cv::Mat both;
  cv::bitwise_and(mask, area, both);
  return static_cast<double>(cv::countNonZero(both)) / total;
}

// What changed in the miss zone since the newest earlier frame at least kStillSpanS old,
// grown by kStillReachPx; empty when the frames are no stream.
cv::Mat moved_lately(const OneCameraState& state, const cv::Mat& gray) {
  const auto& recent = state.recent_grays;
  if (recent.empty()) return {};
  for (size_t i = recent.size(); i-- > 0;) {
    const double age = recent.back().first - recent[i].first;
    if (age > kStillStreamS) break;
    if (age < kStillSpanS || recent[i].second.size() != gray.size()) continue;
    const cv::Mat norm = normalize_exposure(gray, masked_mean(recent[i].second, state.board_mask),
                                            masked_mean(gray, state.board_mask));
    cv::Mat moved;
    cv::bitwise_and(change_mask(recent[i].second, norm), state.miss_mask, moved);
    return dilate_mask(moved, kStillReachPx, false);
  }
  return {};
}

bool set_at(const cv::Mat& mask, const Point2d& px) {
  const int x = static_cast<int>(std::lround(px.first)), y = static_cast<int>(std::lround(px.second));
  return x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uchar>(y, x) != 0;
}

}  // namespace

json mono_reveal_hidden_dart(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                             const cv::Mat& norm_empty, const cv::Mat& norm_last) {
  Camera& cam = state.camera;
  cv::Mat all_change;
  cv::bitwise_and(change_mask(cam.reference_gray, norm_empty), state.miss_mask, all_change);
  const cv::Mat recent = dilate_mask(change_mask(cam.background_gray, norm_last), kMovedGrowPx, false);
  const cv::Mat present_area = dilate_mask(all_change, kPresentGrowPx, false);

  // Which darts are still in place, and where the others were.
  cv::Mat keep = cv::Mat::zeros(gray.size(), CV_8UC1);
  std::vector<Point2d> disturbed;
  for (size_t i = 0; i < state.dart_masks.size() && i < state.entries.size(); ++i) {
    const cv::Mat& m = state.dart_masks[i];
    const int c = cv::countNonZero(m);
    if (c < kMinDartPixels) continue;
    const double present = share_in(m, present_area, c);
    double moved = share_in(m, recent, c);
    if (i < state.dart_frames.size() && state.dart_frames[i].size() == gray.size())
      moved = std::max(moved, share_in(m, dilate_mask(change_mask(state.dart_frames[i], gray), kMovedGrowPx, false), c));
    if (present < kPresentShare || moved >= kMovedShare) {
      disturbed.push_back(point_from_json(state.entries[i].at("board_xy_nominal_mm")));
    } else {
      cv::bitwise_or(keep, m, keep);
    }
  }
  if (disturbed.empty()) return nullptr;

  // The change that the darts in place do not explain.
  cv::Mat candidate;
  cv::bitwise_and(all_change, ~dilate_mask(keep, kKeepGrowPx, false), candidate);
  cv::Mat hinted;
  if (path_enabled(kAtHintsPath) && state.hidden_area.size() == candidate.size()) {
    hinted = dilate_mask(state.hidden_area, kHintReachPx, false);
    cv::bitwise_and(candidate, hinted, candidate);
  }
  const DetectionScale scale(board_image_height_px(cam.board_to_image));
  if (cv::countNonZero(candidate) < scale.scaled_px(kScaleBasePx)) return nullptr;

  const json view = mono_points_and_axes(candidate, cam.board_to_image, cam.reference_gray, norm_empty,
                                         cam.image_normal, g_tip_mode.load());
  const json eyes = observe_event_region(cam.reference_bgr, frame, candidate, keep, cam.board_to_image,
                                         view["votes"], nullptr, cam.image_normal);
  const json decision = vote_eyes(view, eyes);
  const std::string method = decision.value("method", "UNRESOLVED");
  if (method == "UNRESOLVED") return nullptr;

  const Point2d p = point_from_json(decision.at("point"));
  if (!hinted.empty()) {
    const Point2d at = project_point(cam.board_to_image, p.first, p.second);
    if (!set_at(hinted, at)) return nullptr;
    const cv::Mat moved = moved_lately(state, gray);
    if (!moved.empty() && set_at(moved, at)) return nullptr;
  }
  for (const Point2d& q : disturbed)
    if (std::hypot(p.first - q.first, p.second - q.second) < kDisturbedPointMm) return nullptr;

  const json local = check_local_new_support(cam.reference_bgr, frame, candidate, cam.board_to_image,
                                             view["observations"], p);
  const bool supported = local.value("supported", false);
  const int members = decision.value("members", 0);
  if (method == "MONO_SINGLE_VIEW" || (!supported && members < kStrongMembers)) return nullptr;

  const json report = {
      {"decision", decision},
      {"view_checks", {{"CAM_1", local}}},
      {"diagnostics",
       {{"CAM_1", {{"votes", view["votes"]}, {"observations", view["observations"]}, {"candidates", eyes}}}}}};
  json result = locate_single_view_dart(state, report, view, decision, candidate, frame, gray, all_change, p, true,
                                        supported, members, false);
  if (result.value("status", "") != "DART_CANDIDATE") return nullptr;
  result["reason"] = "REVEALED_AFTER_PARTIAL_TAKEOUT";
  state.hidden_count = 0;
  state.hidden_applied = 0;
  result["entry"]["revealed"] = true;
  if (!state.entries.empty()) state.entries.back()["revealed"] = true;
  return result;
}

}  // namespace arwk
