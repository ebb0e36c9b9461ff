/*
 * Makes up for small camera movements against a reference frame. reset_registration picks corners
 * around the board, and register_frame tracks them into a later frame, fits a homography and warps
 * the frame back when the movement is neither negligible nor implausible. board_view draws the
 * board from straight above and uses the stored homography so that a matrix made for the reference
 * still fits the latest frame. The registration is guarded by the mutex, while the reference image
 * and corners are used without it and so need calls that do not overlap.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "engine/geometry.h"
#include "session/engine_bridge.h"

namespace arwk {

namespace {

constexpr double kSearchCircleMm = 225.0;
constexpr int kSearchCirclePoints = 90;
constexpr int kMaxReferenceFeatures = 400;
constexpr std::size_t kMinReferenceFeatures = 30;
constexpr std::size_t kMinTracked = 20;
constexpr std::size_t kMinInliers = 20;
constexpr double kRingCircleMm = 170.0;
constexpr int kRingCirclePoints = 16;
// Movement below this is left alone, since resampling would soften the picture for almost no gain.
constexpr double kSteadyShiftPx = 0.25;
constexpr double kMaxShiftPx = 40.0;
constexpr double kMaxResidualPx = 0.75;

double distance(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
  const Point2d q = project_point(from_matx(h), p.x, p.y);
  return {q.first, q.second};
}

}  // namespace

// Takes a copy because nth_element reorders it. The list must not be empty, as the middle would
// then be the end iterator. An even count gives the upper middle: {1, 2, 3, 4} yields 3.
double median_of(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void EngineBridge::reset_registration(const cv::Mat& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    registration = identity_matrix3();
  }
  sent_registration = identity_matrix3();
  reference_features.clear();
  // The clone gives the reference pixels of its own, so later writes to the frame cannot change
  // it.
  reference_gray = to_gray(frame).clone();
  cv::Mat mask(reference_gray.size(), CV_8UC1, cv::Scalar(255));
  if (calibration) {
    std::vector<cv::Point> polygon;
    for (int i = 0; i < kSearchCirclePoints; ++i) {
      const double a = 2.0 * CV_PI * i / kSearchCirclePoints;
      // The search area is a 225 mm circle around the board centre, projected as a 90-corner
      // polygon, so that corners in the room behind do not steer the fit. Without a calibration
      // the whole frame is searched.
      const Point2d p = project_point(*calibration, kSearchCircleMm * std::cos(a), kSearchCircleMm * std::sin(a));
      polygon.emplace_back(static_cast<int>(std::round(p.first)), static_cast<int>(std::round(p.second)));
    }
    mask.setTo(0);
    const cv::Point* points = polygon.data();
    const int count = static_cast<int>(polygon.size());
    cv::fillPoly(mask, &points, &count, 1, cv::Scalar(255), cv::LINE_8);
  }
  cv::goodFeaturesToTrack(reference_gray, reference_features, kMaxReferenceFeatures, 0.01, 8.0, mask, 5, false);
  // The corners are refined to fractions of a pixel because later decisions turn on shifts as
  // small as 0.25 pixels.
  if (!reference_features.empty())
    cv::cornerSubPix(reference_gray, reference_features, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03));
}

// Returns the given frame itself, with a reason in the record, unless a correction was applied;
// the record is overwritten at the start.
cv::Mat EngineBridge::register_frame(const cv::Mat& frame, json& record) {
  record = json{{"applied", false}};
  if (reference_gray.empty() || reference_features.size() < kMinReferenceFeatures ||
      frame.size() != reference_gray.size()) {
    // The feature count is looked at first, so a frame of another size reports OFF only when there
    // are at least 30 features.
    record["reason"] = reference_features.size() < kMinReferenceFeatures ? "TOO_FEW_BOARD_FEATURES" : "OFF";
    return frame;
  }
  const cv::Mat gray = to_gray(frame);
  std::vector<cv::Point2f> tracked;
  std::vector<uchar> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(reference_gray, gray, reference_features, tracked, status, error, cv::Size(21, 21), 3,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01), 0, 1e-4);
  std::vector<cv::Point2f> from, to;
  // Lost points are dropped from both lists together, which keeps from[i] and to[i] the same
  // corner.
  for (std::size_t i = 0; i < status.size(); ++i)
    if (status[i]) {
      from.push_back(reference_features[i]);
      to.push_back(tracked[i]);
    }
  record["features"] = reference_features.size();
  record["tracked"] = from.size();
  if (from.size() < kMinTracked) {
    record["reason"] = "TRACKING_LOST";
    return frame;
  }
  std::vector<uchar> inlier;
  // The fit leads from the reference to the current frame. Points more than 1 pixel off the model
  // count as outliers.
  const cv::Mat fit = cv::findHomography(from, to, cv::RANSAC, 1.0, inlier, 2000, 0.995);
  if (fit.empty()) {
    record["reason"] = "NO_HOMOGRAPHY";
    return frame;
  }
  const cv::Matx33d h(fit);
  std::vector<double> shifts, residuals;
  for (std::size_t i = 0; i < inlier.size(); ++i) {
    if (!inlier[i]) continue;
    const cv::Point2d a(from[i]), b(to[i]);
    shifts.push_back(distance(a, b));
    const cv::Vec3d q = h * cv::Vec3d(a.x, a.y, 1.0);
    residuals.push_back(distance(cv::Point2d(q[0] / q[2], q[1] / q[2]), b));
  }
  record["inliers"] = shifts.size();
  if (shifts.size() < kMinInliers) {
    record["reason"] = "TOO_FEW_INLIERS";
    return frame;
  }
  // Medians keep a few badly tracked points from deciding the outcome.
  const double median_shift = median_of(shifts);
  const double median_residual = median_of(residuals);
  double ring_shift = 0.0;
  if (calibration) {
    // The corners may sit far from the rings, so the largest movement of 16 points on the 170 mm
    // circle is measured as well. Without a calibration it stays 0 and the median shift decides
    // alone.
    for (int i = 0; i < kRingCirclePoints; ++i) {
      const double a = 2.0 * CV_PI * i / kRingCirclePoints;
      const Point2d p = project_point(*calibration, kRingCircleMm * std::cos(a), kRingCircleMm * std::sin(a));
      const cv::Point2d q(p.first, p.second);
      ring_shift = std::max(ring_shift, distance(apply(h, q), q));
    }
  }
  record["median_shift_px"] = median_shift;
  record["ring_shift_px"] = ring_shift;
  record["residual_px"] = median_residual;
  record["h"] = matrix3_to_json(from_matx(h));
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Stored before the limits below are tested, so a STEADY frame updates it too; the returns
    // above leave the previous value in place.
    registration = from_matx(h);
  }
  const double moved = std::max(ring_shift, median_shift);
  if (moved < kSteadyShiftPx) {
    record["reason"] = "STEADY";
    return frame;
  }
  if (moved > kMaxShiftPx) {
    record["reason"] = "SHIFT_TOO_LARGE";
    return frame;
  }
  if (median_residual > kMaxResidualPx) {
    record["reason"] = "INCONSISTENT_MOTION";
    return frame;
  }
  cv::Mat warped;
  // WARP_INVERSE_MAP makes OpenCV read the matrix as output to input. Reference to current is just
  // that direction, so nothing is inverted. Edges the frame does not cover repeat its border
  // pixels instead of turning black.
  cv::warpPerspective(frame, warped, fit, frame.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);
  record["applied"] = true;
  return warped;
}

// A bad size or radius throws, while having no frame yet returns an empty image, so callers must
// handle both.
cv::Mat EngineBridge::board_view(const Matrix3& h, int size, double radius_mm) const {
  // Checked before anything is divided or allocated.
  if (size < 1 || size > kBoardViewMaxSide) throw std::invalid_argument("BOARD_VIEW_SIZE_INVALID");
  // The finite test is needed because NaN compares false with everything and would slip past the
  // two range checks.
  if (!std::isfinite(radius_mm) || radius_mm <= 0.0 || radius_mm > kBoardViewMaxRadiusMm)
    throw std::invalid_argument("BOARD_VIEW_RADIUS_INVALID");
  cv::Mat frame;
  Matrix3 r = identity_matrix3();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (latest_frame.empty()) return {};
    frame = latest_frame;  // shared: a new frame replaces the bridge's reference, not these pixels
    if (armed) r = registration;
  }
  const double s = size / (2.0 * radius_mm);
  // Takes view pixels to board millimetres. With size 900 and radius 225, s is 2: pixel 450
  // becomes 450 / 2 - 225 = 0, the centre, and pixel 0 becomes -225.
  const cv::Matx33d view_to_board(1.0 / s, 0.0, -size / (2.0 * s), 0.0, 1.0 / s, -size / (2.0 * s), 0.0, 0.0, 1.0);
  // Read from right to left: view pixel, board millimetres, reference pixel, pixel in the latest
  // frame.
  const cv::Matx33d m = to_matx(r) * to_matx(h) * view_to_board;
  cv::Mat out;
  cv::warpPerspective(frame, out, cv::Mat(m), cv::Size(size, size), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return out;
}

}  // namespace arwk
