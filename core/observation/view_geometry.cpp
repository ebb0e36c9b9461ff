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

const NormalVanishingPoint kUnknown{0.0, 0.0, 0.0};

}  // namespace

DetectionScale::DetectionScale(double height) : height_px(height) {
  if (!std::isfinite(height) || height <= 0.0)
    throw std::runtime_error("INVALID_DETECTION_SCALE");
}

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
    k_rows[i / 3][i % 3] = v.get<double>();
  }
  if (!all_finite(k_rows) || !all_finite(board_to_image)) return kUnknown;
  if (!(k_rows[0][0] > 0.0) || !(k_rows[1][1] > 0.0)) return kUnknown;
  const cv::Matx33d k = to_matx(k_rows);
  if (std::abs(cv::determinant(k)) < 1e-9) return kUnknown;

  cv::Matx33d b = k.inv() * to_matx(board_to_image);
  if (b(2, 2) < 0.0) b = -b;
  const cv::Vec3d b1(b(0, 0), b(1, 0), b(2, 0));
  const cv::Vec3d b2(b(0, 1), b(1, 1), b(2, 1));
  const cv::Vec3d t(b(0, 2), b(1, 2), b(2, 2));
  const double n1 = cv::norm(b1);
  const double n2 = cv::norm(b2);
  if (n1 < 1e-9 || n2 < 1e-9) return kUnknown;
  if (std::abs(b1.dot(b2)) / (n1 * n2) > kMaxColumnCosine) return kUnknown;
  if (std::max(n1, n2) / std::min(n1, n2) > kMaxColumnRatio) return kUnknown;

  cv::Vec3d n = b1.cross(b2);
  n /= cv::norm(n);
  const double d = n.dot(t);
  if (std::abs(d) < 1e-8) return kUnknown;
  if (d > 0.0) n = -n;
  const cv::Vec3d vp = k * n;
  return {vp[0], vp[1], vp[2]};
}

NormalVanishingPoint estimate_camera_from_homography(const Matrix3& board_to_image,
                                                     cv::Size image_size) {
  if (image_size.width < 1 || image_size.height < 1 || !all_finite(board_to_image))
    return kUnknown;
  const cv::Matx33d h = to_matx(board_to_image);
  if (std::abs(cv::determinant(h)) < 1e-12) return kUnknown;
  const double cx = image_size.width / 2.0;
  const double cy = image_size.height / 2.0;
  const cv::Matx33d shift(1, 0, -cx, 0, 1, -cy, 0, 0, 1);
  const cv::Matx33d a = shift * h;

  double root_sum = 0.0;
  int roots = 0;
  const double perp = a(2, 0) * a(2, 1);
  if (std::abs(perp) > 1e-18) {
    const double f2 = -(a(0, 0) * a(0, 1) + a(1, 0) * a(1, 1)) / perp;
    if (f2 > 0.0) {
      root_sum += std::sqrt(f2);
      ++roots;
    }
  }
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
  if (roots == 0) return kUnknown;
  const double f = root_sum / roots;
  if (!std::isfinite(f) || f < kMinFocalPerWidth * image_size.width ||
      f > kMaxFocalPerWidth * image_size.width)
    return kUnknown;
  const json calibration = {{"ok", true}, {"K", {f, 0.0, cx, 0.0, f, cy, 0.0, 0.0, 1.0}}};
  return board_normal_vanishing_point(board_to_image, calibration);
}

Point2d direction_from_vanishing_point(const NormalVanishingPoint& vp, const Point2d& p) {
  const double vx = vp[2] * p.first - vp[0];
  const double vy = vp[2] * p.second - vp[1];
  const double len = std::hypot(vx, vy);
  if (!std::isfinite(len) || len <= 1e-8) return {0.0, 0.0};
  return {vx / len, vy / len};
}

}  // namespace arwk
