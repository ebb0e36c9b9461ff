#include "engines/mono_change.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "engines/mono.h"
#include "observation/dart_votes.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {
constexpr double kGainMin = 0.6;
constexpr double kGainMax = 1.6;
constexpr double kGainDeadBand = 0.015;
constexpr int kGapSecondPartMinPx = 80;
constexpr double kGapTwoPartsShare = 0.85;
constexpr int kGapKernelMinPx = 9;
constexpr double kGapKernelBoardShare = 0.03;
constexpr int kKnownDartReachPx = 50;
constexpr double kKnownDartShare = 0.3;
constexpr double kHiddenHintSpacingS = 0.15;
constexpr int kHiddenHintGrowPx = 5;
}  // namespace

double masked_mean(const cv::Mat& gray, const cv::Mat& region) {
  CV_Assert(gray.type() == CV_8UC1 && region.type() == CV_8UC1 && gray.size() == region.size());
  // The masked mean of the image library goes pixel by pixel; the region's pixels are all
  // bits set, so an and keeps the gray inside it and the sums run on whole rows.
  thread_local cv::Mat inside;
  cv::bitwise_and(gray, region, inside);
  const int count = cv::countNonZero(region);
  return count > 0 ? cv::sum(inside)[0] / count : 0.0;
}

cv::Mat normalize_exposure(const cv::Mat& gray, const cv::Mat& reference, const cv::Mat& region) {
  return normalize_exposure(gray, masked_mean(reference, region), masked_mean(gray, region));
}

cv::Mat normalize_exposure(const cv::Mat& gray, double m_ref, double m_cur) {
  const double ratio = m_cur > 1.0 ? m_ref / m_cur : 1.0;
  const double gain = std::min(ratio > kGainMin ? ratio : kGainMin, kGainMax);
  if (std::abs(gain - 1.0) < kGainDeadBand) return gray;
  cv::Mat out;
  gray.convertTo(out, CV_8U, gain);  // rounded and saturated
  return out;
}

int largest_component_area(const cv::Mat& mask) {
  if (mask.empty()) return 0;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  int largest = 0;
  for (int i = 1; i < n; ++i) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
  return largest;
}

json mono_points_and_axes(const cv::Mat& mask, const Matrix3& board_to_image,
                          const cv::Mat& reference_gray, const cv::Mat& current_gray,
                          const Vector3& image_normal, int tip_mode) {
  json r = vote_dart_in_view(mask, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
  if (!r.value("observations", json::array()).empty()) return r;

  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<int> areas;
  long long total = 0;
  for (int i = 1; i < n; ++i) {
    areas.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    total += areas.back();
  }
  std::sort(areas.rbegin(), areas.rend());
  if (areas.size() < 2 || areas[1] < kGapSecondPartMinPx ||
      areas[0] + areas[1] < kGapTwoPartsShare * static_cast<double>(total))
    return r;

  const double h = board_image_height_px(board_to_image);
  int size = std::max(kGapKernelMinPx, static_cast<int>(std::lround(h * kGapKernelBoardShare)));
  size |= 1;
  cv::Mat closed;
  cv::morphologyEx(mask, closed, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
  json r2 = vote_dart_in_view(closed, board_to_image, reference_gray, current_gray, image_normal, tip_mode);
  if (r2.value("observations", json::array()).empty()) return r;
  r2["bridged_gap_px"] = size;
  return r2;
}

bool mono_start_next_round(OneCameraState& state) {
  const bool hidden_unresolved = mono_hidden_pending(state);
  state.entries = json::array();
  state.dart_masks.clear();
  state.dart_frames.clear();
  ++state.round;
  state.empty_count = 0;
  state.pending_removal = nullptr;
  state.pending_weak = nullptr;
  state.takeout = false;
  state.hidden_count = 0;
  state.hidden_applied = 0;
  return hidden_unresolved;
}

bool mono_near_known_darts(const OneCameraState& state, const cv::Mat& change) {
  const int n = cv::countNonZero(change);
  if (n == 0 || state.dart_masks.empty()) return false;
  cv::Mat all = cv::Mat::zeros(change.size(), CV_8UC1);
  for (const cv::Mat& m : state.dart_masks) cv::bitwise_or(all, m, all);
  cv::Mat near;
  cv::bitwise_and(change, dilate_mask(all, kKnownDartReachPx, false), near);
  return cv::countNonZero(near) >= kKnownDartShare * n;
}

void mono_count_hidden_hint(OneCameraState& state, double time) {
  const size_t darts = state.entries.size();
  if (state.takeout || darts < 1 || darts > 2) return;
  if (state.hidden_time >= 0.0 && time - state.hidden_time < kHiddenHintSpacingS) return;
  ++state.hidden_count;
  state.hidden_time = time;
}

void mono_apply_hidden_hint(OneCameraState& state, const cv::Mat& frame, const cv::Mat& gray,
                            const cv::Mat& change) {
  const size_t darts = state.entries.size();
  if (state.hidden_applied != 0 || state.hidden_count <= 1 || darts < 1 || darts > 2) return;
  state.hidden_applied = 1;
  state.camera.frame_bgr = frame.clone();
  state.camera.background_gray = gray.clone();
  cv::Mat grown;
  cv::bitwise_or(state.camera.change_mask, dilate_mask(change, kHiddenHintGrowPx, false), grown);
  state.camera.change_mask = grown;
  state.pending_weak = nullptr;
}

}  // namespace arwk
