#pragma once

#include <array>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace arwk {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Point2d = std::pair<double, double>;

// (X/W, Y/W) of (X, Y, W) = m · (x, y, 1); "Projection at infinity" when W is not
// finite or |W| < 1e-10.
Point2d project_point(const Matrix3& m, double x, double y);

// The n board points (r cos(2πj/n), r sin(2πj/n)); empty for n < 1.
std::vector<Point2d> circle_points(double radius_mm, int count);

// Adjugate / determinant; the zero matrix when the determinant is exactly 0, so that
// projecting through it fails as "Projection at infinity".
Matrix3 invert_or_zero(const Matrix3& m);

// 0 for an empty list, else linear interpolation at (n − 1)·p/100 of the sorted list.
double percentile(std::vector<double> values, double p);

// BGR to gray when the image has more than one channel, else the same pixels.
cv::Mat to_gray(const cv::Mat& image);

// The bounding box of the set pixels of a mask, as cv::boundingRect gives it (empty for an
// empty mask); 8-bit masks whose rows start on four bytes are read eight pixels at a time.
cv::Rect mask_bounds(const cv::Mat& mask);

// The exact bounding box of the set pixels of an 8-bit mask, however its rows lie (the
// library's scan misses pixels of narrow rows that do not start on four bytes).
cv::Rect set_pixel_bounds(const cv::Mat& mask);

cv::Matx33d to_matx(const Matrix3& m);
Matrix3 from_matx(const cv::Matx33d& m);

}  // namespace arwk
