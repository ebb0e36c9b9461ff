/*
 * Measures how the board shifted in a camera's image and carries that camera's stored state into
 * the new geometry. Corners are followed by optical flow from one image to the other and back, a
 * homography is fitted to those that return, and the shift it gives a circle on the board decides
 * the verdict. Reference to frame finds a move; frame to reference proves there was none and
 * renews the corners. Re-anchoring takes the reference-to-frame homography and replaces the
 * reference, so a homography measured earlier no longer fits afterwards.
 */
#include "engines/mono_reanchor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "engine/geometry.h"
#include "observation/board_features.h"
#include "observation/change_mask.h"

namespace arwk {

namespace {

constexpr double kRingCircleMm = 170.0;
constexpr int kRingCirclePoints = 16;
constexpr size_t kMinInliers = 20;
constexpr double kMinInlierShare = 0.6;  // of the corners tracked both ways
constexpr double kMaxRoundTripPx = 0.5;
constexpr double kRansacPx = 1.0;
constexpr double kMaxResidualPx = 0.5;
constexpr double kMinMovePx = 1.0;
constexpr double kMaxMovePx = 40.0;
constexpr double kSameMovePx = 0.5;
constexpr int kQuietPixels = 80;

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

// Projected through the current board_to_image, 22.5 degrees apart, so shifts are judged in pixels
// where the board lies and not by comparing matrix entries.
std::vector<cv::Point2d> ring_points(const Camera& cam) {
  std::vector<cv::Point2d> out;
  for (int i = 0; i < kRingCirclePoints; ++i) {
    const double a = 2.0 * CV_PI * i / kRingCirclePoints;
    const Point2d p = project_point(cam.board_to_image, kRingCircleMm * std::cos(a), kRingCircleMm * std::sin(a));
    out.emplace_back(p.first, p.second);
  }
  return out;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 0.1,
// 0.2, 0.4, 0.9 yields 0.4.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), middle, v.end());
  return *middle;
}

// `h` maps old pixels to new ones. The result has its own buffer, so images that shared pixels
// before no longer do; replicated borders keep a black edge from looking like change.
cv::Mat warped(const cv::Mat& image, const cv::Matx33d& h, int interpolation) {
  if (image.empty()) return image;
  cv::Mat out;
  cv::warpPerspective(image, out, cv::Mat(h), image.size(), interpolation, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace

namespace {

// The corners (full-size pixels of `from`) followed into `to` and back, and one homography
// fitted to those that returned.
BoardMove follow_corners(const Camera& cam, const std::vector<cv::Point2f>& corners, const cv::Mat& from,
                         const cv::Mat& to) {
  BoardMove move;
  std::vector<cv::Point2f> there, back;
  std::vector<uchar> status, back_status;
  std::vector<float> error;
  const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01);
  cv::calcOpticalFlowPyrLK(from, to, corners, there, status, error, cv::Size(21, 21), 3, stop, 0, 1e-4);
  cv::calcOpticalFlowPyrLK(to, from, there, back, back_status, error, cv::Size(21, 21), 3, stop, 0, 1e-4);
  std::vector<cv::Point2f> a, b;
  for (size_t i = 0; i < corners.size(); ++i) {
    if (!status[i] || !back_status[i]) continue;
    // A corner that was covered or slid along an edge seldom returns to its start: one coming back
    // 0.6 px away is dropped.
    if (std::hypot(back[i].x - corners[i].x, back[i].y - corners[i].y) > kMaxRoundTripPx) continue;
    a.push_back(corners[i]);
    b.push_back(there[i]);
  }
  move.record = {{"corners", corners.size()}, {"tracked", a.size()}};
  if (a.size() < kMinInliers) {
    move.record["reason"] = "TOO_FEW_TRACKED";
    return move;
  }
  std::vector<uchar> inlier;
  const cv::Mat fit = cv::findHomography(a, b, cv::RANSAC, kRansacPx, inlier, 2000, 0.995);
  if (fit.empty()) {
    move.record["reason"] = "NO_HOMOGRAPHY";
    return move;
  }
  const cv::Matx33d h(fit);
  std::vector<double> residuals;
  for (size_t i = 0; i < inlier.size(); ++i) {
    if (!inlier[i]) continue;
    const cv::Point2d q = apply(h, a[i]);
    residuals.push_back(std::hypot(q.x - b[i].x, q.y - b[i].y));
  }
  double ring = 0.0;
  // The largest shift counts, not the mean, so a tilt that moves one side of the board still
  // shows.
  for (const cv::Point2d& p : ring_points(cam)) ring = std::max(ring, cv::norm(apply(h, p) - p));
  const double residual = median(residuals);
  // Set before the verdict, so a rejected fit leaves its homography here too; `found` tells
  // whether it may be used.
  move.h = h;
  move.record["inliers"] = residuals.size();
  move.record["residual_px"] = residual;
  move.record["ring_shift_px"] = ring;
  // The fit's quality is tested before the shift, so NOT_MOVED also vouches for a sound fit, which
  // retrack_unmoved_board relies on. Up to 33 tracked corners the floor of 20 inliers decides;
  // with 51, the share asks for 31.
  if (residuals.size() < std::max(kMinInliers, static_cast<size_t>(std::ceil(kMinInlierShare * a.size())))) {
    move.record["reason"] = "TOO_FEW_INLIERS";
  } else if (residual > kMaxResidualPx) {
    move.record["reason"] = "INCONSISTENT_MOTION";
  } else if (ring < kMinMovePx) {
    move.record["reason"] = "NOT_MOVED";
  } else if (ring > kMaxMovePx) {
    move.record["reason"] = "SHIFT_TOO_LARGE";
  } else {
    move.found = true;
    move.record["reason"] = "BOARD_MOVED";
  }
  return move;
}

// Corners are stored in the feature image's pixels: at scale 2, (100, 50) becomes (200, 100).
std::vector<cv::Point2f> full_size(const BoardFeatures& features) {
  std::vector<cv::Point2f> out;
  for (const cv::Point2f& c : features.corners)
    out.emplace_back(static_cast<float>(c.x * features.scale), static_cast<float>(c.y * features.scale));
  return out;
}

}  // namespace

BoardMove measure_board_move(const Camera& cam, const cv::Mat& gray) {
  // The size test also catches a reference not yet set, and the optical flow needs two images of
  // equal size.
  if (cam.board_features.corners.empty() || cam.reference_gray.size() != gray.size()) {
    BoardMove move;
    move.record = {{"reason", "NO_REFERENCE_CORNERS"}};
    return move;
  }
  return follow_corners(cam, full_size(cam.board_features), cam.reference_gray, gray);
}

json retrack_unmoved_board(Camera& cam, const cv::Mat& gray, const cv::Mat& norm_gray) {
  if (cam.reference_gray.size() != gray.size()) return {{"reason", "NO_REFERENCE_CORNERS"}};
  BoardFeatures fresh(gray, cam.board_to_image);
  // As seen, then at the reference's exposure (a light step): a large body in the
  // reference skews the exposure ratio, so the frame as seen goes first.
  json record = follow_corners(cam, full_size(fresh), gray, cam.reference_gray).record;
  // A shared buffer means the frame was not normalised, and a second run would repeat the first.
  if (record.value("reason", "") != "NOT_MOVED" && norm_gray.data != gray.data)
    record = follow_corners(cam, full_size(fresh), norm_gray, cam.reference_gray).record;
  // Only a board that stayed where the reference saw it: a move is the guard's to follow.
  if (record.value("reason", "") != "NOT_MOVED") return record;
  // The corners keep their frame positions while reference_gray stays; NOT_MOVED bounds the
  // difference to under 1 px on the circle.
  cam.board_features = std::move(fresh);
  record["retracked"] = true;
  return record;
}

bool same_board_move(const Camera& cam, const cv::Matx33d& a, const cv::Matx33d& b) {
  for (const cv::Point2d& p : ring_points(cam))
    if (cv::norm(apply(a, p) - apply(b, p)) > kSameMovePx) return false;
  return true;
}

void reanchor_camera(OneCameraState& state, const cv::Matx33d& h, const cv::Mat& image, const cv::Mat& gray,
                     const cv::Mat& norm_gray) {
  Camera& cam = state.camera;
  // Noted before the warps below replace the buffers, as sharing is recognised by the data
  // pointer.
  const bool background_is_reference = cam.background_gray.data == cam.reference_gray.data;
  const bool frame_is_reference = cam.frame_bgr.data == cam.reference_bgr.data;
  // Multiplied from the left: board millimetres go to old pixels first, then to new ones.
  cam.board_to_image = from_matx(h * to_matx(cam.board_to_image));
  // The lens stays with the camera; its ideal image's board moves as the board did.
  if (state.lens_k1 != 0.0) state.lens_board_to_image = from_matx(h * to_matx(state.lens_board_to_image));
  const Vector3& n = cam.image_normal;
  if (n[0] != 0.0 || n[1] != 0.0 || n[2] != 0.0) {
    // Carried as a homogeneous image point, without dividing by the third component, so it may lie
    // at infinity. `n` refers to the field itself, hence the separate result.
    const cv::Vec3d m = h * cv::Vec3d(n[0], n[1], n[2]);
    cam.image_normal = {m[0], m[1], m[2]};
  }
  cam.reference_bgr = warped(cam.reference_bgr, h, cv::INTER_LINEAR);
  cam.reference_gray = warped(cam.reference_gray, h, cv::INTER_LINEAR);
  // Sharing is kept, which saves a warp and lets the next call recognise it again.
  cam.background_gray = background_is_reference ? cam.reference_gray : warped(cam.background_gray, h, cv::INTER_LINEAR);
  cam.frame_bgr = frame_is_reference ? cam.reference_bgr : warped(cam.frame_bgr, h, cv::INTER_LINEAR);
  // Nearest neighbour keeps mask values as they are; linear blending would put greys along the
  // edges.
  cam.change_mask = warped(cam.change_mask, h, cv::INTER_NEAREST);
  cam.remaining_mask = cv::Mat();
  state.board_mask = warped(state.board_mask, h, cv::INTER_NEAREST);
  state.miss_mask = warped(state.miss_mask, h, cv::INTER_NEAREST);
  for (cv::Mat& m : state.dart_masks) m = warped(m, h, cv::INTER_NEAREST);
  if (!state.takeout_leftover.empty()) state.takeout_leftover = warped(state.takeout_leftover, h, cv::INTER_NEAREST);
  for (cv::Mat& m : state.dart_frames) m = warped(m, h, cv::INTER_LINEAR);

  // An empty board seen as the moved reference shows it: the frame itself is the sharper
  // reference. A warped reference is no longer the view's own.
  state.view_moved = true;
  if (state.entries.empty()) {
    cv::Mat changed;
    // Needs the reference and miss_mask already warped, so that both lie in the frame's geometry.
    // The comparison uses the exposure-matched frame, while the one stored below is as seen.
    cv::bitwise_and(change_mask(cam.reference_gray, norm_gray), state.miss_mask, changed);
    // 79 changed pixels still let the frame become the reference; 80 keep the warped one.
    if (cv::countNonZero(changed) < kQuietPixels) {
      cam.reference_bgr = image.clone();
      cam.reference_gray = gray.clone();
      cam.frame_bgr = cam.reference_bgr;
      cam.background_gray = cam.reference_gray;
      cam.change_mask = cv::Mat::zeros(gray.size(), CV_8UC1);
      state.takeout_leftover = cv::Mat();
      state.view_moved = false;
    }
  }
  // Comes last of the geometry, since it reads the final reference, warped or fresh, together with
  // the new board_to_image.
  cam.board_features = BoardFeatures(cam.reference_gray, cam.board_to_image);
  // What was gathered from earlier frames belongs to the old geometry, where the board's own move
  // would pass for change, so it starts over.
  state.recent_grays.clear();
  state.empty_candidate_frame = cv::Mat();
  state.empty_candidate_gray = cv::Mat();
  state.empty_candidate_time = -1.0;
  state.pending_weak = nullptr;
  state.pending_removal = nullptr;
}

}  // namespace arwk
