#include "calibration/homography_fit.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

#include "calibration/calibration_error.h"

namespace arwk {

namespace {
constexpr int kMaxRansacIterations = 2000;
constexpr double kRansacConfidence = 0.995;
}  // namespace

Matrix3 fit_homography(const std::vector<cv::Point2f>& board_points,
                       const std::vector<cv::Point2f>& image_points, int method, double threshold,
                       std::vector<uchar>* inlier_mask) {
  cv::Mat h;
  if (inlier_mask) {
    h = cv::findHomography(board_points, image_points, method, threshold, *inlier_mask,
                           kMaxRansacIterations, kRansacConfidence);
  } else {
    h = cv::findHomography(board_points, image_points, method, threshold, cv::noArray(),
                           kMaxRansacIterations, kRansacConfidence);
  }
  if (h.empty() || h.rows != 3 || h.cols != 3) throw CalibrationError("DEGENERATE_INITIAL_HOMOGRAPHY");
  cv::Mat hd;
  h.convertTo(hd, CV_64F);
  Matrix3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      m[i][j] = hd.at<double>(i, j);
      if (!std::isfinite(m[i][j])) throw CalibrationError("DEGENERATE_INITIAL_HOMOGRAPHY");
    }
  return m;
}

bool keeps_board_handedness(const Matrix3& h) {
  const Point2d p0 = project_point(h, 0.0, 0.0);
  const Point2d p1 = project_point(h, 170.0, 0.0);
  const Point2d p2 = project_point(h, 0.0, 170.0);
  const double cross = (p1.first - p0.first) * (p2.second - p0.second) -
                       (p1.second - p0.second) * (p2.first - p0.first);
  return cross > 0.0;
}

Matrix3 invert_homography(const Matrix3& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  Matrix3 r{};
  if (det == 0.0) return r;
  r[0][0] = A / det;
  r[0][1] = -(b * i - c * h) / det;
  r[0][2] = (b * f - c * e) / det;
  r[1][0] = B / det;
  r[1][1] = (a * i - c * g) / det;
  r[1][2] = -(a * f - c * d) / det;
  r[2][0] = C / det;
  r[2][1] = -(a * h - b * g) / det;
  r[2][2] = (a * e - b * d) / det;
  return r;
}

}  // namespace arwk
