/*
 * Checks from one camera whether a candidate board point has fresh evidence, using three separate
 * measurements. The point is compared with the fitted axes in board millimetres, with the change
 * mask in a small rectified view centred on it, and with new edges in an image crop around its
 * projection. Each test returns a record with its own "ok" and numbers, and the point is supported
 * only when they agree.
 */
#include "observation/local_support.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "observation/axis_lines.h"
#include "observation/masks.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kMaxLineErrorMm = 3.0;
constexpr int kBoardViewPx = 64;
constexpr double kBoardViewPxPerMm = 2.0;
constexpr double kMaxBoardSupportMm = 4.0;
constexpr int kCropHalfPx = 24;
// Measured as a circle around the point, so edges in the corners of the square crop do not count.
constexpr double kEdgeReachPx = 24.0;
constexpr double kMaxImageSupportPx = 6.0;
constexpr int kMinNewEdgePixels = 3;
// Start value of the minimum searches. It exceeds every limit here, so finding nothing fails the
// test, and or_null turns it into null.
constexpr double kNone = 1e30;

json or_null(double v) { return v < kNone ? json(v) : json(nullptr); }

// Takes the nearest axis. Without axes the error is null and the test fails.
json axis_test(const json& axes, const Matrix3& board_to_image, const Point2d& p) {
  double best = kNone;
  for (const json& axis : axes) {
    const Line3 l = board_line_from_axis(axis, board_to_image);
    // This is a distance in millimetres only as long as the line's normal (a, b) has unit length.
    best = std::min(best, std::abs(l[0] * p.first + l[1] * p.second + l[2]));
  }
  return {{"ok", best <= kMaxLineErrorMm}, {"line_error_mm", or_null(best)}};
}

json board_view_test(const cv::Mat& change_mask, const Matrix3& board_to_image, const Point2d& p) {
  const double s = kBoardViewPxPerMm, c = kBoardViewPx / 2.0;
  // The view spans 32 mm, 64 px at 2 px per mm, with p at pixel (32, 32).
  const Matrix3 view{{{s, 0, c - s * p.first}, {0, s, c - s * p.second}, {0, 0, 1}}};
  // Read from right to left: image to board, then board to view.
  const cv::Matx33d e = to_matx(view) * to_matx(invert_or_zero(board_to_image));
  const Matrix3 transform = from_matx(e);
  const cv::Size size(kBoardViewPx, kBoardViewPx);
  const cv::Mat w = warp_to_view(change_mask, transform, size, cv::INTER_NEAREST);
  // A fully set frame warped the same way shows which view pixels the camera image really covers.
  const cv::Mat inside = warp_to_view(cv::Mat(change_mask.size(), CV_8UC1, cv::Scalar(255)),
                                      transform, size, cv::INTER_NEAREST);
  double nearest = kNone;
  for (int y = 0; y < w.rows; ++y)
    for (int x = 0; x < w.cols; ++x)
      if (w.at<uchar>(y, x)) nearest = std::min(nearest, 0.5 * std::hypot(x - c, y - c));
  // The point itself must be in the camera's frame; change pixels nearby are not enough.
  const bool centre_inside = inside.at<uchar>(int(c), int(c)) != 0;
  return {{"ok", centre_inside && nearest <= kMaxBoardSupportMm},
          {"nearest_new_support_mm", or_null(nearest)},
          {"valid_fraction", cv::countNonZero(inside) / double(kBoardViewPx * kBoardViewPx)},
          {"transform", matrix3_to_json(transform)},
          {"center_board_mm", point_to_json(p)}};
}

json image_test(const cv::Mat& reference, const cv::Mat& current, const cv::Mat& change_mask,
                const Point2d& q) {
  const double ix = std::nearbyint(q.first), iy = std::nearbyint(q.second);
  // Tested before the casts to int and written as a negation, so NaN and far-off projections end
  // here.
  if (!(ix >= 0 && ix <= change_mask.cols - 1 && iy >= 0 && iy <= change_mask.rows - 1))
    return {{"ok", false}, {"reason", "POINT_OUTSIDE_IMAGE"}, {"box", nullptr},
            {"nearest_new_support_px", nullptr}, {"new_edge_pixels", 0}};
  const int x0 = std::max(0, int(ix) - kCropHalfPx), x1 = std::min(change_mask.cols, int(ix) + kCropHalfPx + 1);
  const int y0 = std::max(0, int(iy) - kCropHalfPx), y1 = std::min(change_mask.rows, int(iy) + kCropHalfPx + 1);
  const cv::Rect crop(x0, y0, x1 - x0, y1 - y0);
  cv::Mat ea, eb, support;
  cv::Canny(to_gray(reference(crop)), ea, 40, 100, 3, false);
  cv::Canny(to_gray(current(crop)), eb, 40, 100, 3, false);
  const cv::Mat change = change_mask(crop);
  // An edge counts as new when no reference edge lies within 1 px of it, which absorbs small
  // jitter between the frames. The next step keeps only those within 1 px of a change.
  cv::bitwise_and(eb, ~dilate_mask(ea, 3, false), support);
  cv::bitwise_and(support, dilate_mask(change, 3, false), support);
  double nearest = kNone;
  int new_edges = 0;
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width; ++x) {
      // Crop coordinates are shifted back to the image and measured from the unrounded projection.
      const double d = std::hypot(x + x0 - q.first, y + y0 - q.second);
      if (change.at<uchar>(y, x)) nearest = std::min(nearest, d);
      if (support.at<uchar>(y, x) && d <= kEdgeReachPx) ++new_edges;
    }
  }
  const bool ok = nearest <= kMaxImageSupportPx && new_edges >= kMinNewEdgePixels;
  return {{"ok", ok},
          {"reason", ok ? "LOCAL_NEW_SUPPORT_AND_EDGES" : "INSUFFICIENT_LOCAL_EVIDENCE"},
          {"box", {x0, y0, x1 - x0, y1 - y0}},
          {"nearest_new_support_px", or_null(nearest)},
          {"new_edge_pixels", new_edges}};
}

}  // namespace

// `point` is in board millimetres. The three tests run even after one has failed, so the result
// shows each measurement.
json check_local_new_support(const cv::Mat& reference, const cv::Mat& current,
                             const cv::Mat& change_mask, const Matrix3& board_to_image,
                             const json& axis_observations, const Point2d& point) {
  json result = json::object();
  result["original"] = axis_test(axis_observations, board_to_image, point);
  result["board"] = board_view_test(change_mask, board_to_image, point);
  const Point2d q = project_point(board_to_image, point.first, point.second);
  result["detail"] = image_test(reference, current, change_mask, q);
  result["supported"] = result["original"]["ok"].get<bool>() && result["board"]["ok"].get<bool>() &&
                        result["detail"]["ok"].get<bool>();
  result["image_point"] = point_to_json(q);
  // Fixed at 1 whatever the tests find: they look at the same camera and do not count as separate
  // votes.
  result["independent_votes"] = 1;
  return result;
}

}  // namespace arwk
