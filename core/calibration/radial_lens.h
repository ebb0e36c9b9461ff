#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// One radial lens coefficient about the image centre. A pixel p of the ideal (pinhole) image
// is seen at c + (p − c)·(1 + k1·r²), r = |p − c| / f, where c is the image centre (w/2, h/2)
// and f the focal length guessed from the image width as for a 65° wide view (f = 0.785·w).
// A wrong guess of f only scales k1; since c and f follow the image size, the same k1 holds
// for the image at any scale. k1 = 0 leaves every pixel where it is.
struct RadialLens {
  double k1 = 0.0;
  double cx = 0.0, cy = 0.0, f = 1.0;

  static RadialLens for_image(cv::Size size, double k1 = 0.0);

  // Ideal pixel → pixel seen.
  Point2d distort(const Point2d& p) const;
  // Pixel seen → ideal pixel (the inverse of distort, by fixed-point steps).
  Point2d undistort(const Point2d& p) const;
};

// Pixel seen of board point (x, y) through the ideal image's homography h.
Point2d project_through_lens(const Matrix3& h, const RadialLens& lens, double x, double y);

// Board point of a pixel seen: undistorted, then through the inverse of the ideal image's
// homography h.
Point2d board_point_through_lens(const Matrix3& h, const RadialLens& lens, const Point2d& px);

// The homography that comes nearest to board points seen through h and lens: least squares on
// the six scoring rings at every 9°. h itself where k1 is 0.
Matrix3 homography_nearest_lens(const Matrix3& h, const RadialLens& lens);

// Mean pixel distance, over the six scoring rings at every 9°, between board points seen through
// h and lens and through the homography g.
double ring_gap_px(const Matrix3& h, const RadialLens& lens, const Matrix3& g);

}  // namespace arwk
