/*
 * Models pinhole cameras looking at a board in the plane z = 0, whose front faces negative z.
 * Cameras are built from an eye and a target, from a distance and angles around the bull, or from
 * a homography. In each case R · p + t takes a board point to camera axes and K takes it to
 * pixels. The radial terms act only in project and undistort; the homographies leave them out.
 */
#include <cmath>
#include <stdexcept>

#include "scene/scene.h"

namespace arwk::scene {

cv::Matx33d SceneCamera::homography() const {
  // Board points have z = 0, so the third column of R drops out. Dividing by h(2, 2), which is
  // t[2] here, needs a bull with nonzero depth.
  cv::Matx33d rt(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  cv::Matx33d h = K * rt;
  return h * (1.0 / h(2, 2));
}

cv::Point2d SceneCamera::project(const cv::Vec3d& p) const {
  cv::Vec3d c = R * p + t;
  // There is no depth test: a point behind the camera also yields a pixel.
  double x = c[0] / c[2], y = c[1] / c[2];
  if (radial[0] != 0.0 || radial[1] != 0.0) {
    double r2 = x * x + y * y;
    double s = 1.0 + radial[0] * r2 + radial[1] * r2 * r2;
    x *= s;
    y *= s;
  }
  return {K(0, 0) * x + K(0, 1) * y + K(0, 2), K(1, 1) * y + K(1, 2)};
}

cv::Point2d SceneCamera::project(cv::Point2d p) const { return project(cv::Vec3d(p.x, p.y, 0.0)); }

// Solves R · c + t = 0; the transpose of a rotation is its inverse.
cv::Vec3d SceneCamera::centre_mm() const { return -(R.t() * t); }

double SceneCamera::distance_mm() const { return cv::norm(centre_mm()); }

double SceneCamera::off_normal_deg() const {
  cv::Vec3d c = centre_mm();
  // Angle between the board's normal (0, 0, -1) and the line to the camera. The min keeps a
  // rounded cosine above 1 from turning acos into NaN.
  return std::acos(std::min(1.0, -c[2] / cv::norm(c))) * 180.0 / CV_PI;
}

SceneCamera SceneCamera::look_at(cv::Size size, double hfov_deg, const cv::Vec3d& eye,
                               const cv::Vec3d& target, const cv::Vec3d& up) {
  cv::Vec3d z = cv::normalize(target - eye);
  // For a view along (0, 0, 1) with up (0, -1, 0) this gives x = (1, 0, 0), and y below becomes
  // (0, 1, 0).
  cv::Vec3d x = z.cross(up);
  if (cv::norm(x) < 1e-9) throw std::invalid_argument("look_at: up is parallel to the view");
  x = cv::normalize(x);
  // Image y points down, so the camera's y is opposite to up.
  cv::Vec3d y = z.cross(x);
  SceneCamera cam;
  cam.size = size;
  // The rows are the camera's axes in board coordinates, so R turns board vectors into camera
  // vectors.
  cam.R = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  cam.t = -(cam.R * eye);
  double f = 0.5 * size.width / std::tan(0.5 * hfov_deg * CV_PI / 180.0);
  // Pixel centres have whole coordinates, so the middle of 1280 columns is 639.5.
  cam.K = cv::Matx33d(f, 0, 0.5 * size.width - 0.5, 0, f, 0.5 * size.height - 0.5, 0, 0, 1);
  return cam;
}

namespace {
cv::Vec3d in_plane(double side_deg) {
  cv::Point2d p = board_point(1.0, side_deg);
  return {p.x, p.y, 0.0};
}
}  // namespace

SceneCamera webcam(cv::Size size, double distance_mm, double off_normal_deg, double side_deg,
                  double hfov_deg) {
  double a = off_normal_deg * CV_PI / 180.0;
  // An angle of 0 puts the eye straight in front of the bull, 90 in the board plane.
  cv::Vec3d eye = distance_mm * (std::sin(a) * in_plane(side_deg) + std::cos(a) * cv::Vec3d(0, 0, -1));
  return SceneCamera::look_at(size, hfov_deg, eye, {0, 0, 0}, {0, -1, 0});
}

std::vector<SceneCamera> rim_rig(int count, cv::Size size, double distance_mm,
                                double off_normal_deg, double first_side_deg, double hfov_deg) {
  std::vector<SceneCamera> cams;
  double a = off_normal_deg * CV_PI / 180.0;
  for (int k = 0; k < count; ++k) {
    double side = first_side_deg + 360.0 * k / count;
    cv::Vec3d eye =
        distance_mm * (std::sin(a) * in_plane(side) + std::cos(a) * cv::Vec3d(0, 0, -1));
    // Up is the board's normal here, so off_normal_deg must not be 0: the view would be parallel
    // to it and look_at would throw.
    SceneCamera cam = SceneCamera::look_at(size, hfov_deg, eye, {0, 0, 0}, {0, 0, -1});
    cam.label = "CAM_" + std::to_string(k + 1);
    cams.push_back(cam);
  }
  return cams;
}

}  // namespace arwk::scene

namespace arwk::scene {

SceneCamera SceneCamera::from_homography(const cv::Matx33d& h, cv::Size size, double fallback_hfov_deg) {
  const double cx = 0.5 * size.width - 0.5, cy = 0.5 * size.height - 0.5;
  // Columns of K⁻¹·H up to the focal length: (a/f, b/f, c).
  double a[3], b[3], c[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = h(0, i) - cx * h(2, i);
    b[i] = h(1, i) - cy * h(2, i);
    c[i] = h(2, i);
  }
  // r1 ⊥ r2 and |r1| = |r2| give two estimates of f²; the better conditioned one is used.
  const double den1 = c[0] * c[1], num1 = -(a[0] * a[1] + b[0] * b[1]);
  const double den2 = c[0] * c[0] - c[1] * c[1], num2 = -(a[0] * a[0] + b[0] * b[0] - a[1] * a[1] - b[1] * b[1]);
  // Stays negative when both denominators vanish, as for a camera facing the board squarely, and
  // the fallback focal length is used.
  double f2 = -1.0;
  if (std::abs(den1) > std::abs(den2) && std::abs(den1) > 1e-14) f2 = num1 / den1;
  else if (std::abs(den2) > 1e-14) f2 = num2 / den2;
  double f = f2 > 0 ? std::sqrt(f2) : 0.0;
  const double fallback = 0.5 * size.width / std::tan(0.5 * fallback_hfov_deg * CV_PI / 180.0);
  // The negated form also rejects NaN.
  if (!(f > 0.2 * fallback && f < 5.0 * fallback)) f = fallback;
  cv::Matx33d K(f, 0, cx, 0, f, cy, 0, 0, 1);
  cv::Matx33d m = K.inv() * h;
  cv::Vec3d m1(m(0, 0), m(1, 0), m(2, 0)), m2(m(0, 1), m(1, 1), m(2, 1)), m3(m(0, 2), m(1, 2), m(2, 2));
  // Scales the two columns so that their mean length is 1.
  double lambda = 2.0 / (cv::norm(m1) + cv::norm(m2));
  if (m3[2] * lambda < 0) lambda = -lambda;  // the board lies in front of the camera
  cv::Vec3d r1 = m1 * lambda, r2 = m2 * lambda, r3 = r1.cross(r2);
  cv::Matx33d r(r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]);
  cv::SVD svd(r);
  SceneCamera cam;
  cam.size = size;
  cam.K = K;
  // Measured columns are not exactly perpendicular; U · Vᵀ is the nearest rotation to them.
  cam.R = cv::Matx33d(cv::Mat(svd.u * svd.vt));
  cam.t = m3 * lambda;
  return cam;
}

cv::Point2d SceneCamera::undistort(cv::Point2d px) const {
  double x = (px.x - K(0, 2) - K(0, 1) * (px.y - K(1, 2)) / K(1, 1)) / K(0, 0);
  double y = (px.y - K(1, 2)) / K(1, 1);
  if (radial[0] != 0.0 || radial[1] != 0.0) {
    // Fixed-point inversion of the radial factor.
    const double xd = x, yd = y;
    // Runs a fixed 20 rounds without a convergence test, which suits mild distortion.
    for (int i = 0; i < 20; ++i) {
      const double r2 = x * x + y * y;
      const double s = 1.0 + radial[0] * r2 + radial[1] * r2 * r2;
      x = xd / s;
      y = yd / s;
    }
  }
  return {K(0, 0) * x + K(0, 1) * y + K(0, 2), K(1, 1) * y + K(1, 2)};
}

SceneCamera rolled(const SceneCamera& cam, double deg) {
  SceneCamera c = cam;
  const double a = deg * CV_PI / 180.0;
  const cv::Matx33d rz(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
  // Turning R and t together rolls the view about its axis and leaves centre_mm unchanged.
  // Positive angles turn the picture clockwise.
  c.R = rz * c.R;
  c.t = rz * c.t;
  return c;
}

}  // namespace arwk::scene
