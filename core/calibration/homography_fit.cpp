/*
 * Wraps OpenCV's homography estimator so that callers receive either a finite 3×3 matrix or a
 * CalibrationError, and tests whether a homography mirrors the board.
 */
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
  // findHomography reports a failed estimate by an empty matrix, not by an exception, so it is
  // turned into one here before any element is read.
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

// Uses the sign of the cross product of the projected +x and +y board axes. At 2 px per mm without
// rotation they are (340, 0) and (0, 340), giving +115600; flipping x makes it negative. Collapsed
// axes give 0 and also fail.
bool keeps_board_handedness(const Matrix3& h) {
  const Point2d p0 = project_point(h, 0.0, 0.0);
  const Point2d p1 = project_point(h, 170.0, 0.0);
  const Point2d p2 = project_point(h, 0.0, 170.0);
  const double cross = (p1.first - p0.first) * (p2.second - p0.second) -
                       (p1.second - p0.second) * (p2.first - p0.first);
  return cross > 0.0;
}


}  // namespace arwk
