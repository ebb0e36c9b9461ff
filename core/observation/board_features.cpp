#include "observation/board_features.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "engines/path_switches.h"

namespace arwk {

namespace {

constexpr double kReferenceWidthPx = 320.0;
// A frame far taller than wide is reduced by its height instead, so that the reference stays small.
constexpr double kReferenceMaxHeightPx = 1280.0;
constexpr double kFeatureCircleMm = 165.0;
constexpr int kFeatureCirclePoints = 180;
// Enough corners that a hand or an arm in front of part of the board leaves a fair share.
constexpr int kMaxCorners = 200;
constexpr double kCornerQuality = 0.01;
constexpr size_t kMinReferenceCorners = 20;
// Corners that must still be tracked: a share of the reference's, at least the reference floor.
constexpr double kMinTrackedShare = 0.3;
constexpr float kMaxFlowError = 20.0f;
constexpr double kMaxRoundTripPx = 0.5;
constexpr const char* kFewCornersPath = "BOARD_GUARD_FEW_CORNERS_SOME_HIDDEN";
constexpr double kFewCornersKeptShare = 0.85;
// A board small in the frame leaves too few corners at the reference width: it is sampled
// this much finer instead.
constexpr const char* kFinerSmallBoardPath = "MONO_GUARD_FINER_SMALL_BOARD";
constexpr double kFinerScaleDivisor = 2.0;
constexpr double kMaxMedianShiftPx = 1.5;
constexpr double kMaxP80ShiftPx = 3.0;

constexpr double kCoordinateMaxPx = 1e6;

// Default floating-point rounding: to nearest, ties to even.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

// A projected point far outside the image (or not a number) is held at a fixed distance
// before rounding, so that any homography gives a valid polygon.
int round_pixel(double v) {
  return round_even(std::isfinite(v) ? std::clamp(v, -kCoordinateMaxPx, kCoordinateMaxPx) : -kCoordinateMaxPx);
}

void build(BoardFeatures& f, const cv::Mat& frame_gray, const Matrix3* board_to_image, double scale) {
  f.scale = scale;
  const int width = std::max(1, round_even(frame_gray.cols / f.scale));
  const int height = std::max(1, round_even(frame_gray.rows / f.scale));
  cv::resize(frame_gray, f.gray, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  cv::Mat mask;
  if (board_to_image != nullptr) {
    std::vector<cv::Point> polygon;
    for (const auto& [x, y] : circle_points(kFeatureCircleMm, kFeatureCirclePoints)) {
      const Point2d p = project_point(*board_to_image, x, y);
      polygon.emplace_back(round_pixel(p.first / f.scale), round_pixel(p.second / f.scale));
    }
    mask = cv::Mat::zeros(f.gray.size(), CV_8UC1);
    const cv::Point* points = polygon.data();
    const int count = static_cast<int>(polygon.size());
    cv::fillPoly(mask, &points, &count, 1, cv::Scalar(255), cv::LINE_8);
  }
  f.corners.clear();
  cv::goodFeaturesToTrack(f.gray, f.corners, kMaxCorners, kCornerQuality, 9.0, mask, 3, false);
}

void build(BoardFeatures& f, const cv::Mat& frame_gray, const Matrix3* board_to_image) {
  CV_Assert(!frame_gray.empty() && frame_gray.type() == CV_8UC1);
  const double scale = std::max(frame_gray.cols / kReferenceWidthPx, frame_gray.rows / kReferenceMaxHeightPx);
  build(f, frame_gray, board_to_image, scale);
  // Only a frame wider than tall, the height bound kept.
  if (board_to_image != nullptr && f.corners.size() < kMinReferenceCorners && frame_gray.cols >= frame_gray.rows &&
      path_enabled(kFinerSmallBoardPath)) {
    const double finer = std::max({1.0, scale / kFinerScaleDivisor, frame_gray.rows / kReferenceMaxHeightPx});
    if (finer < scale) build(f, frame_gray, board_to_image, finer);
  }
}

void flow(const cv::Mat& from, const cv::Mat& to, const std::vector<cv::Point2f>& points,
          std::vector<cv::Point2f>& out, std::vector<uchar>& status, std::vector<float>& error) {
  cv::calcOpticalFlowPyrLK(from, to, points, out, status, error, cv::Size(15, 15), 2,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01),
                           0, 1e-4);
}

}  // namespace

BoardFeatures::BoardFeatures(const cv::Mat& frame_gray) { build(*this, frame_gray, nullptr); }

BoardFeatures::BoardFeatures(const cv::Mat& frame_gray, const Matrix3& board_to_image) {
  build(*this, frame_gray, &board_to_image);
}

json track_board_features(const BoardFeatures& reference, const cv::Mat& frame_gray) {
  if (reference.corners.size() < kMinReferenceCorners)
    return {{"ok", false}, {"reason", "INSUFFICIENT_BOARD_FEATURES"}};
  cv::Mat current;
  cv::resize(frame_gray, current, reference.gray.size(), 0, 0, cv::INTER_LINEAR);
  std::vector<cv::Point2f> forward, backward;
  std::vector<uchar> forward_status, backward_status;
  std::vector<float> forward_error, backward_error;
  flow(reference.gray, current, reference.corners, forward, forward_status, forward_error);
  flow(current, reference.gray, forward, backward, backward_status, backward_error);

  std::vector<double> shifts;
  for (size_t i = 0; i < reference.corners.size(); ++i) {
    if (!forward_status[i] || !backward_status[i] || !(forward_error[i] < kMaxFlowError)) continue;
    const cv::Point2f back = backward[i] - reference.corners[i];
    if (!(std::hypot(back.x, back.y) <= kMaxRoundTripPx)) continue;
    const cv::Point2f moved = forward[i] - reference.corners[i];
    shifts.push_back(std::hypot(moved.x, moved.y) * reference.scale);
  }
  size_t floor =
      std::max(kMinReferenceCorners, static_cast<size_t>(std::ceil(kMinTrackedShare * reference.corners.size())));
  // A reference with hardly more corners than the floor fails once a dart hides one: it
  // keeps this share of them.
  if (path_enabled(kFewCornersPath))
    floor = std::min(floor, static_cast<size_t>(std::ceil(kFewCornersKeptShare * reference.corners.size())));
  if (shifts.size() < floor) return {{"ok", false}, {"reason", "BOARD_TRACKING_FAILED"}};
  const double median = percentile(shifts, 50.0);
  const double p80 = percentile(shifts, 80.0);
  return {{"ok", median <= kMaxMedianShiftPx && p80 <= kMaxP80ShiftPx},
          {"reason", "FIXED_CAMERA_FEATURE_CHECK"},
          {"tracked", shifts.size()},
          {"median_shift_px", median},
          {"p80_shift_px", p80}};
}

}  // namespace arwk
