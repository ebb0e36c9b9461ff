#pragma once

// Rendered single-camera board scenes for the calibration tests, with the truth reduced to
// the pixels of the image that the calibration receives.

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/radial_lens.h"
#include "engine/geometry.h"
#include "scene/scene.h"

namespace arwk::testing {

struct CalibrationScene {
  std::string name;
  cv::Mat image;      // at most 720 rows, as the engine hands it to the calibration
  cv::Mat frame;      // the rendered frame that the caller gives the engine
  Matrix3 truth{};    // board mm on the face → pixels of image
  double scale = 1.0; // image size / rendered size
  scene::SceneCamera camera;
  double wire_axis_mm = 0.0;  // height of the wires' centre lines above the face

  // Pixel of image where the wire centre line through a board point is seen (lens included):
  // what a calibration on the wires, like the real boards' truth, is measured against.
  Point2d wire_px(const Point2d& p) const {
    const cv::Point2d q = camera.project(cv::Vec3d(p.first, p.second, -wire_axis_mm));
    return {q.x * scale, q.y * scale};
  }

  // The same scene in pixels of the rendered frame.
  CalibrationScene at_frame() const {
    CalibrationScene f = *this;
    f.image = frame;
    for (size_t i = 0; i < 2; ++i)
      for (size_t j = 0; j < 3; ++j) f.truth[i][j] /= scale;
    f.scale = 1.0;
    return f;
  }
};

inline constexpr double kSmoothSisalStrength = 0.25;

struct SceneCase {
  cv::Size size;
  double off_normal_deg;
  double side_deg;
  scene::LightKind light;
  double noise_sigma;
  int jpeg_quality;
  std::uint64_t seed;
};

inline scene::SceneSetup calibration_spec(const SceneCase& c) {
  scene::SceneSetup spec;
  spec.name = "calibration";
  spec.seed = c.seed;
  spec.cameras = {scene::webcam(c.size, 700.0, c.off_normal_deg, c.side_deg)};
  spec.light.kind = c.light;
  spec.effects = scene::Effects::webcam();
  spec.effects.noise_sigma = c.noise_sigma;
  spec.effects.jpeg_quality = c.jpeg_quality;
  // A smoother grain than the fixture's default, so that these views test the geometry and
  // the light rather than the wire search's fixed edge thresholds.
  spec.board.sisal_strength = kSmoothSisalStrength;
  return spec;
}

// Renders frame 0 and reduces frames taller than 720 rows as the engine does (pixel area).
inline CalibrationScene render_for_calibration(const scene::SceneSetup& spec, const std::string& name) {
  const scene::Scene s(spec);
  CalibrationScene out;
  out.name = name;
  cv::Mat full = s.render(0, 0);
  out.frame = full;
  cv::Matx33d h = s.homography(0, 0);
  if (full.rows > 720) {
    out.scale = 720.0 / full.rows;
    cv::resize(full, out.image,
               cv::Size(static_cast<int>(std::lround(full.cols * out.scale)), static_cast<int>(std::lround(full.rows * out.scale))),
               0, 0, cv::INTER_AREA);
    h = cv::Matx33d(out.scale, 0, 0, 0, out.scale, 0, 0, 0, 1) * h;
  } else {
    out.image = full;
  }
  out.truth = from_matx(h);
  out.camera = s.camera(0, 0);
  out.wire_axis_mm = spec.board.wire_height_mm - 0.5 * spec.board.wire_width_mm;
  return out;
}

// Board points on the six rings at every wire and along the twenty wires.
// The homography moved by (dx, dy) image pixels.
inline Matrix3 shifted(const Matrix3& h, double dx, double dy) {
  Matrix3 out = h;
  for (size_t j = 0; j < 3; ++j) {
    out[0][j] += dx * h[2][j];
    out[1][j] += dy * h[2][j];
  }
  return out;
}

inline std::vector<Point2d> ring_and_wire_points() {
  std::vector<Point2d> points;
  for (int k = 0; k < 20; ++k) {
    const double a = (-81.0 + 18.0 * k) * M_PI / 180.0;
    for (const double r : {7.0, 17.0, 97.0, 107.0, 160.0, 170.0, 40.0, 70.0, 130.0})
      points.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return points;
}

// Mean pixel distance between the two homographies' images of the ring and wire points.
inline double mean_board_error_px(const Matrix3& a, const Matrix3& b) {
  double sum = 0.0;
  const std::vector<Point2d> points = ring_and_wire_points();
  for (const Point2d& p : points) {
    const Point2d u = project_point(a, p.first, p.second), v = project_point(b, p.first, p.second);
    sum += std::hypot(u.first - v.first, u.second - v.second);
  }
  return sum / static_cast<double>(points.size());
}

// Mean pixel distance of the ring and wire points through h from where the scene shows the wires.
inline double mean_wire_error_px(const Matrix3& h, const CalibrationScene& s) {
  double sum = 0.0;
  const std::vector<Point2d> points = ring_and_wire_points();
  for (const Point2d& p : points) {
    const Point2d u = project_point(h, p.first, p.second), v = s.wire_px(p);
    sum += std::hypot(u.first - v.first, u.second - v.second);
  }
  return sum / static_cast<double>(points.size());
}

// The same for a calibration with a lens term: board points through h, then through lens.
inline double mean_wire_error_px(const Matrix3& h, const RadialLens& lens, const CalibrationScene& s) {
  double sum = 0.0;
  const std::vector<Point2d> points = ring_and_wire_points();
  for (const Point2d& p : points) {
    const Point2d u = project_through_lens(h, lens, p.first, p.second), v = s.wire_px(p);
    sum += std::hypot(u.first - v.first, u.second - v.second);
  }
  return sum / static_cast<double>(points.size());
}

// The least mean_wire_error_px that any homography reaches on the scene (least squares through
// the same points): where lens distortion bends the rings, no homography comes closer.
inline double best_homography_error_px(const CalibrationScene& s) {
  std::vector<cv::Point2f> board, image;
  for (const Point2d& p : ring_and_wire_points()) {
    const Point2d q = s.wire_px(p);
    board.emplace_back(static_cast<float>(p.first), static_cast<float>(p.second));
    image.emplace_back(static_cast<float>(q.first), static_cast<float>(q.second));
  }
  return mean_wire_error_px(from_matx(cv::Matx33d(cv::findHomography(board, image, 0))), s);
}

}  // namespace arwk::testing
