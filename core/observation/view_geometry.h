#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// Homogeneous image point (X, Y, W) of the board normal's direction; all zero when unknown.
using NormalVanishingPoint = std::array<double, 3>;

// The image height of the board's 170-mm circle in a view; detector sizes given for a
// 400-pixel board are scaled by it.
struct DetectionScale {
  double height_px;

  // Throws "INVALID_DETECTION_SCALE" unless the height is finite and greater than 0.
  explicit DetectionScale(double height);

  // max(1, value × height_px / 400), truncated towards zero.
  int scaled_px(double value) const;
};

// Height in pixels of the board's 170-mm circle mapped through H; throws
// "Projection at infinity" when a circle point maps to infinity.
double board_image_height_px(const Matrix3& board_to_image);

// The image warped through E (source pixels to view pixels) into a view of `size`,
// zero outside the source.
cv::Mat warp_to_view(const cv::Mat& image, const Matrix3& e, cv::Size size, int interpolation);

// K · n for the board normal n pointing towards the camera, from a calibration
// {"ok": true, "K": [9 numbers]}; (0, 0, 0) when the calibration or H does not fit.
NormalVanishingPoint board_normal_vanishing_point(const Matrix3& board_to_image,
                                                  const json& calibration);

// The same with a camera guessed from H alone (square pixels, principal point at the
// image centre); (0, 0, 0) when no focal length fits.
NormalVanishingPoint estimate_camera_from_homography(const Matrix3& board_to_image,
                                                     cv::Size image_size);

// Angle (degrees) between the board normal and the ray that sees the board at image point
// p, from the foreshortening of the board there (image_to_board's local stretch); NaN when
// the map is degenerate at p.
double board_view_angle_deg(const Matrix3& image_to_board, const Point2d& p);
// The same at the mean of the points; NaN for none.
double view_angle_at(const Matrix3& image_to_board, const std::vector<cv::Point2d>& points);

// The homography of the board face from that of a plane height_mm in front of it (the
// wires' plane a calibration on the wires finds), with a camera guessed from H as above.
// H itself when no camera fits or height_mm is 0.
Matrix3 face_homography(const Matrix3& plane_to_image, cv::Size image_size, double height_mm);

// Unit image direction at p towards the vanishing point; (0, 0) when undefined.
Point2d direction_from_vanishing_point(const NormalVanishingPoint& vp, const Point2d& p);

}  // namespace arwk
