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
constexpr const char* kFinerForSmallBoardPath = "BOARD_GUARD_FINER_FOR_A_SMALL_BOARD";
// The board circle's smaller side in the reference's pixels, at least.
constexpr double kMinBoardSidePx = 64.0;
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

void build_at(BoardFeatures& f, const cv::Mat& frame_gray, const Matrix3* board_to_image) {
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
  f.scale = std::max(frame_gray.cols / kReferenceWidthPx, frame_gray.rows / kReferenceMaxHeightPx);
  // A board far from the camera is too small in the reduced frame for its corners: the
  // reference is taken finer, by halves, down to the frame's own pixels and no taller than
  // the bound.
  if (board_to_image != nullptr && path_enabled(kFinerForSmallBoardPath)) {
    double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
    for (const auto& [x, y] : circle_points(kFeatureCircleMm, kFeatureCirclePoints)) {
      const Point2d p = project_point(*board_to_image, x, y);
      lo_x = std::min(lo_x, p.first), hi_x = std::max(hi_x, p.first);
      lo_y = std::min(lo_y, p.second), hi_y = std::max(hi_y, p.second);
    }
    const double side = std::min(hi_x - lo_x, hi_y - lo_y);
    const double finest = std::max(1.0, frame_gray.rows / kReferenceMaxHeightPx);
    while (std::isfinite(side) && side / f.scale < kMinBoardSidePx && f.scale / 2.0 >= finest) f.scale /= 2.0;
  }
  build_at(f, frame_gray, board_to_image);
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
