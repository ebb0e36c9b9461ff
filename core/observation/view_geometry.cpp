/*
 * Recovers how the board is posed in a view from its homography H and a given or guessed camera
 * matrix K. K⁻¹·H yields, up to scale, the two board axes and the board origin in camera
 * coordinates, and the cross product of the axes is the board normal. The normal's vanishing point
 * gives image directions, while face_homography moves the origin along the normal to reach a
 * parallel plane. Where no camera fits, callers get a neutral value: zeros, or the homography they
 * passed in. The view angle needs no camera, as it is read from the local stretch of the
 * image-to-board map.
 */
#include "observation/view_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace arwk {

namespace {

constexpr double kReferenceBoardPx = 400.0;
constexpr double kBoardCircleMm = 170.0;
constexpr int kBoardCirclePoints = 360;
// Columns of K⁻¹·H must be near perpendicular and near equal in length to be a rotation.
constexpr double kMaxColumnCosine = 0.15;
// Axis lengths of 1.0 and 1.2 are already too unequal.
constexpr double kMaxColumnRatio = 1.15;
// Guessed focal lengths outside this range of the image width are not believed.
constexpr double kMinFocalPerWidth = 0.3;
constexpr double kMaxFocalPerWidth = 5.0;

bool all_finite(const Matrix3& m) {
  for (const auto& row : m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// All zeros has no direction, so direction_from_vanishing_point answers (0, 0) for it.
const NormalVanishingPoint kUnknown{0.0, 0.0, 0.0};

}  // namespace

DetectionScale::DetectionScale(double height) : height_px(height) {
  if (!std::isfinite(height) || height <= 0.0)
    throw std::runtime_error("INVALID_DETECTION_SCALE");
}

// A value of 5 on a 600-pixel board gives 7.5, so 7; a value of 3 on a 100-pixel board gives 0.75,
// which is raised to 1. NaN also ends as 1, and large values are capped before the cast, where an
// out-of-range conversion would be undefined.
int DetectionScale::scaled_px(double value) const {
  const double v = std::trunc(value * height_px / kReferenceBoardPx);
  if (!(v >= 1.0)) return 1;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

double board_image_height_px(const Matrix3& board_to_image) {
  double lo = 1e30;
  double hi = -1e30;
  for (const auto& [x, y] : circle_points(kBoardCircleMm, kBoardCirclePoints)) {
    const double v = project_point(board_to_image, x, y).second;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return hi - lo;
}

cv::Mat warp_to_view(const cv::Mat& image, const Matrix3& e, cv::Size size, int interpolation) {
  cv::Mat out;
  // OpenCV inverts the matrix itself unless `interpolation` carries WARP_INVERSE_MAP; adding that
  // flag would reverse the meaning of E.
  cv::warpPerspective(image, out, cv::Mat(to_matx(e)), size, interpolation, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
  return out;
}

NormalVanishingPoint board_normal_vanishing_point(const Matrix3& board_to_image,
                                                  const json& calibration) {
  if (!calibration.is_object()) return kUnknown;
  const auto ok = calibration.find("ok");
  if (ok == calibration.end() || !ok->is_boolean() || !ok->get<bool>()) return kUnknown;
  const auto k_json = calibration.find("K");
  if (k_json == calibration.end() || !k_json->is_array() || k_json->size() != 9) return kUnknown;
  Matrix3 k_rows{};
  for (size_t i = 0; i < 9; ++i) {
    const json& v = (*k_json)[i];
    if (!v.is_number()) return kUnknown;
    // The nine numbers are row by row: index 5 lands in row 1, column 2, the vertical principal
    // point.
    k_rows[i / 3][i % 3] = v.get<double>();
  }
  if (!all_finite(k_rows) || !all_finite(board_to_image)) return kUnknown;
  if (!(k_rows[0][0] > 0.0) || !(k_rows[1][1] > 0.0)) return kUnknown;
  const cv::Matx33d k = to_matx(k_rows);
  if (std::abs(cv::determinant(k)) < 1e-9) return kUnknown;

  cv::Matx33d b = k.inv() * to_matx(board_to_image);
  // H is known only up to a factor, sign included. A positive last entry puts the board origin in
  // front of the camera, which the sign test on the normal below relies on.
  if (b(2, 2) < 0.0) b = -b;
  const cv::Vec3d b1(b(0, 0), b(1, 0), b(2, 0));
  const cv::Vec3d b2(b(0, 1), b(1, 1), b(2, 1));
  const cv::Vec3d t(b(0, 2), b(1, 2), b(2, 2));
  const double n1 = cv::norm(b1);
  const double n2 = cv::norm(b2);
  if (n1 < 1e-9 || n2 < 1e-9) return kUnknown;
  // A wrong K, or an H that is no view of a plane in equal units, shows up here as skewed or
  // unequally long axes.
  if (std::abs(b1.dot(b2)) / (n1 * n2) > kMaxColumnCosine) return kUnknown;
  if (std::max(n1, n2) / std::min(n1, n2) > kMaxColumnRatio) return kUnknown;

  cv::Vec3d n = b1.cross(b2);
  n /= cv::norm(n);
  const double d = n.dot(t);
  // Near zero the camera lies in the board plane, and the side the normal should face cannot be
  // told.
  if (std::abs(d) < 1e-8) return kUnknown;
  if (d > 0.0) n = -n;
  const cv::Vec3d vp = k * n;
  return {vp[0], vp[1], vp[2]};
}

namespace {

// Focal length of a camera with square pixels and the principal point at the image centre
// that fits H; 0 when none does.
double guessed_focal_px(const Matrix3& board_to_image, cv::Size image_size) {
  if (image_size.width < 1 || image_size.height < 1 || !all_finite(board_to_image)) return 0.0;
  const cv::Matx33d h = to_matx(board_to_image);
  if (std::abs(cv::determinant(h)) < 1e-12) return 0.0;
  const double cx = image_size.width / 2.0;
  const double cy = image_size.height / 2.0;
  const cv::Matx33d shift(1, 0, -cx, 0, 1, -cy, 0, 0, 1);
  // With the principal point moved to the origin, K⁻¹ only divides the first two rows by f, so
  // each rotation condition becomes one equation in f².
  const cv::Matx33d a = shift * h;

  double root_sum = 0.0;
  int roots = 0;
  // Perpendicular axes: (a00·a01 + a10·a11) / f² + a20·a21 = 0. Without perspective along one of
  // the axes the product vanishes and this equation says nothing about f.
  const double perp = a(2, 0) * a(2, 1);
  if (std::abs(perp) > 1e-18) {
    const double f2 = -(a(0, 0) * a(0, 1) + a(1, 0) * a(1, 1)) / perp;
    if (f2 > 0.0) {
      root_sum += std::sqrt(f2);
      ++roots;
    }
  }
  // Equally long axes give the second equation. It is void when both axes have the same
  // perspective term.
  const double len = a(2, 0) * a(2, 0) - a(2, 1) * a(2, 1);
  if (std::abs(len) > 1e-18) {
    const double f2 = (a(0, 1) * a(0, 1) + a(1, 1) * a(1, 1) - a(0, 0) * a(0, 0) -
                       a(1, 0) * a(1, 0)) /
                      len;
    if (f2 > 0.0) {
      root_sum += std::sqrt(f2);
      ++roots;
    }
  }
  if (roots == 0) return 0.0;
  // The mean of the one or two roots found; at an image width of 1280 it has to lie between 384
  // and 6400.
  const double f = root_sum / roots;
  if (!std::isfinite(f) || f < kMinFocalPerWidth * image_size.width ||
      f > kMaxFocalPerWidth * image_size.width)
    return 0.0;
  return f;
}

}  // namespace

NormalVanishingPoint estimate_camera_from_homography(const Matrix3& board_to_image,
                                                     cv::Size image_size) {
  const double f = guessed_focal_px(board_to_image, image_size);
  if (!(f > 0.0)) return kUnknown;
  const double cx = image_size.width / 2.0;
  const double cy = image_size.height / 2.0;
  // Going through the calibration form applies the same column checks to the guess, so a mean
  // focal length that meets neither condition well is still turned down.
  const json calibration = {{"ok", true}, {"K", {f, 0.0, cx, 0.0, f, cy, 0.0, 0.0, 1.0}}};
  return board_normal_vanishing_point(board_to_image, calibration);
}

namespace {

// The focal length that best meets both conditions of a rotation on the columns of
// K⁻¹·H (square pixels, principal point at the image centre), each weighted by how much
// it says; 0 when none fits.
double least_squares_focal_px(const Matrix3& board_to_image, cv::Size image_size) {
  if (image_size.width < 1 || image_size.height < 1 || !all_finite(board_to_image)) return 0.0;
  const cv::Matx33d h = to_matx(board_to_image);
  if (std::abs(cv::determinant(h)) < 1e-12) return 0.0;
  const cv::Matx33d shift(1, 0, -image_size.width / 2.0, 0, 1, -image_size.height / 2.0, 0, 0, 1);
  const cv::Matx33d a = shift * h;
  const double p = a(2, 0) * a(2, 1), c1 = a(0, 0) * a(0, 1) + a(1, 0) * a(1, 1);
  const double l = a(2, 0) * a(2, 0) - a(2, 1) * a(2, 1);
  const double c2 = a(0, 0) * a(0, 0) + a(1, 0) * a(1, 0) - a(0, 1) * a(0, 1) - a(1, 1) * a(1, 1);
  // Zero when neither axis shows perspective, as in a straight-on view, where any focal length
  // fits.
  const double den = p * p + l * l;
  if (!(den > 1e-36)) return 0.0;
  // Minimises (c1 + f²·p)² + (c2 + f²·l)² over f². A condition with a small p or l barely moves
  // the result, whereas guessed_focal_px gives both roots equal weight.
  const double f2 = -(c1 * p + c2 * l) / den;
  // A negative f² becomes 0, which the range test below rejects.
  const double f = f2 > 0.0 ? std::sqrt(f2) : 0.0;
  if (!std::isfinite(f) || f < kMinFocalPerWidth * image_size.width || f > kMaxFocalPerWidth * image_size.width)
    return 0.0;
  return f;
}

}  // namespace

Matrix3 face_homography(const Matrix3& plane_to_image, cv::Size image_size, double height_mm) {
  const double f = least_squares_focal_px(plane_to_image, image_size);
  // Without a camera or an offset the plane's own homography is the answer.
  if (!(f > 0.0) || !std::isfinite(height_mm) || height_mm == 0.0) return plane_to_image;
  const cv::Matx33d k(f, 0.0, image_size.width / 2.0, 0.0, f, image_size.height / 2.0, 0.0, 0.0, 1.0);
  cv::Matx33d b = k.inv() * to_matx(plane_to_image);
  if (b(2, 2) < 0.0) b = -b;
  const cv::Vec3d b1(b(0, 0), b(1, 0), b(2, 0)), b2(b(0, 1), b(1, 1), b(2, 1)), t(b(0, 2), b(1, 2), b(2, 2));
  // The axis lengths are the scale of K⁻¹·H per millimetre. Their mean converts height_mm into the
  // units of t: lengths of 0.002 and a height of 5 mm shift the origin by 0.01.
  const double n1 = cv::norm(b1), n2 = cv::norm(b2);
  if (n1 < 1e-12 || n2 < 1e-12) return plane_to_image;
  cv::Vec3d n = b1.cross(b2);
  n /= cv::norm(n);
  if (n.dot(t) > 0.0) n = -n;  // towards the camera
  // The face lies height_mm behind the plane, in the plane's own scale.
  const cv::Vec3d t_face = t - (0.5 * (n1 + n2) * height_mm) * n;
  // The axes stay as they are, since the face is parallel to the plane; only the origin column
  // changes.
  const cv::Matx33d face = k * cv::Matx33d(b1[0], b2[0], t_face[0], b1[1], b2[1], t_face[1], b1[2], b2[2], t_face[2]);
  Matrix3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = face(i, j) / face(2, 2);
  // A zero last entry makes the division above non-finite, which is caught here.
  return all_finite(out) ? out : plane_to_image;
}

Point2d direction_from_vanishing_point(const NormalVanishingPoint& vp, const Point2d& p) {
  // The same W-scaled form as in orient_axis_to_tip: at W = 0 the direction is simply -(X, Y).
  const double vx = vp[2] * p.first - vp[0];
  const double vy = vp[2] * p.second - vp[1];
  const double len = std::hypot(vx, vy);
  if (!std::isfinite(len) || len <= 1e-8) return {0.0, 0.0};
  return {vx / len, vy / len};
}

double board_view_angle_deg(const Matrix3& image_to_board, const Point2d& p) {
  constexpr double kStepPx = 1.0;
  Point2d o, x, y;
  // A sample point may project to infinity, which project_point reports by throwing.
  try {
    o = project_point(image_to_board, p.first, p.second);
    x = project_point(image_to_board, p.first + kStepPx, p.second);
    y = project_point(image_to_board, p.first, p.second + kStepPx);
  } catch (const std::exception&) {
    return std::nan("");
  }
  // Forward differences over one pixel: the columns are the board movement for a step right and a
  // step down.
  const cv::Matx22d j(x.first - o.first, y.first - o.first, x.second - o.second, y.second - o.second);
  cv::Matx21d w;
  cv::SVD::compute(j, w);
  // OpenCV returns singular values in descending order. Stretches of 1.0 and 0.5 give acos(0.5) =
  // 60 degrees, equal ones 0.
  const double hi = w(0), lo = w(1);
  if (!std::isfinite(hi) || !std::isfinite(lo) || !(hi > 0.0)) return std::nan("");
  // A plane seen at angle a is stretched by 1 / cos a across its tilt axis.
  return std::acos(std::clamp(lo / hi, 0.0, 1.0)) * 180.0 / CV_PI;
}

double view_angle_at(const Matrix3& image_to_board, const std::vector<cv::Point2d>& points) {
  // Guards the division by the number of points.
  if (points.empty()) return std::nan("");
  cv::Point2d c(0, 0);
  for (const auto& p : points) c += p;
  c *= 1.0 / static_cast<double>(points.size());
  return board_view_angle_deg(image_to_board, {c.x, c.y});
}

}  // namespace arwk
