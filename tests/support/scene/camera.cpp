#include <cmath>
#include <stdexcept>

#include "scene/scene.h"

namespace arwk::scene {

cv::Matx33d SceneCamera::homography() const {
  cv::Matx33d rt(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  cv::Matx33d h = K * rt;
  return h * (1.0 / h(2, 2));
}

cv::Point2d SceneCamera::project(const cv::Vec3d& p) const {
  cv::Vec3d c = R * p + t;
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

cv::Vec3d SceneCamera::centre_mm() const { return -(R.t() * t); }

double SceneCamera::distance_mm() const { return cv::norm(centre_mm()); }

double SceneCamera::off_normal_deg() const {
  cv::Vec3d c = centre_mm();
  return std::acos(std::min(1.0, -c[2] / cv::norm(c))) * 180.0 / CV_PI;
}

SceneCamera SceneCamera::look_at(cv::Size size, double hfov_deg, const cv::Vec3d& eye,
                               const cv::Vec3d& target, const cv::Vec3d& up) {
  cv::Vec3d z = cv::normalize(target - eye);
  cv::Vec3d x = z.cross(up);
  if (cv::norm(x) < 1e-9) throw std::invalid_argument("look_at: up is parallel to the view");
  x = cv::normalize(x);
  // Image y points down, so the camera's y is opposite to up.
  cv::Vec3d y = z.cross(x);
  SceneCamera cam;
  cam.size = size;
  cam.R = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  cam.t = -(cam.R * eye);
  double f = 0.5 * size.width / std::tan(0.5 * hfov_deg * CV_PI / 180.0);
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
    SceneCamera cam = SceneCamera::look_at(size, hfov_deg, eye, {0, 0, 0}, {0, 0, -1});
    cam.label = "CAM_" + std::to_string(k + 1);
    cams.push_back(cam);
  }
  return cams;
}

}  // namespace arwk::scene
