#pragma once

#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

struct WireFamilies {
  std::vector<double> directions_rad;  // line normal directions in [0, π), in cluster order
  Point2d bull{0.0, 0.0};              // where the families meet, image px
};

struct WireFitRecord {
  double mean_error_px = 0.0;
  int orientation_index = 0;  // k for the forward order, 100 + k for the reversed one
  Matrix3 h{};
};

// Which edge pixels the line search sees: all Canny edges inside the ellipse, or only those whose
// gradient runs within 20° of tangential about the ellipse's centre (no grain, rings or numbers).
enum class WireEdges { canny, tangential };

// The edge images of a gray image that the line searches of one command share, each made when
// first needed: the Canny edges and the 3 × 3 Sobel derivatives.
class WireEdgeImages {
 public:
  explicit WireEdgeImages(const cv::Mat& gray) : gray_(gray) {}
  const cv::Mat& canny();
  const cv::Mat& sobel_x();
  const cv::Mat& sobel_y();

 private:
  cv::Mat gray_, canny_, sobel_x_, sobel_y_;
};

// Hough lines of the edges inside the ellipse shrunk to 96 %, in the order the transform gives.
std::vector<cv::Vec2f> wire_hough_lines(const cv::Mat& gray, const cv::RotatedRect& ellipse, WireEdges mode);
std::vector<cv::Vec2f> wire_hough_lines(WireEdgeImages& images, const cv::RotatedRect& ellipse, WireEdges mode);

// Straight wire lines inside the ellipse, their common point and their direction families.
// Throws CalibrationError "TOO_FEW_WIRE_LINES", "NO_COMMON_WIRE_INTERSECTION",
// "WIRE_FAMILIES_INCOMPLETE (n)".
WireFamilies detect_wire_families(const cv::Mat& gray, const cv::RotatedRect& ellipse, int max_lines);
// The same from lines already found (the first max_lines of them take part).
WireFamilies wire_families_from_lines(std::vector<cv::Vec2f> lines, const cv::RotatedRect& ellipse, int max_lines,
                                      int min_families = 8);

// Board-to-image homography from the twenty wire ends on the ellipse, right up to a turn by
// whole sectors. details gets "bull_px", "wire_families", "initial_fit_px", "orientation_index".
// Throws the errors above, "WIRE_COUNT n; expected 20" and "DEGENERATE_INITIAL_HOMOGRAPHY".
Matrix3 fit_wire_homography(const cv::Mat& gray, const cv::RotatedRect& ellipse,
                            nlohmann::json& details, int max_lines);
Matrix3 wire_homography_from_lines(const std::vector<cv::Vec2f>& lines, const cv::RotatedRect& ellipse,
                                   nlohmann::json& details, int max_lines);

// The same from the ellipse (the 170 mm ring), the bull and the directions of at least four
// families that agree on the turn: for when spare or missing families leave no twenty ends.
// "initial_fit_px" is the families' mean disagreement, as an arc at the ring.
// Throws the errors of the line search, "NO_COMMON_WIRE_INTERSECTION" for a bull near the rim and
// "WIRE_FAMILIES_INCOMPLETE (n)" when fewer than four families agree.
Matrix3 conic_wire_homography(const std::vector<cv::Vec2f>& lines, const cv::RotatedRect& ellipse,
                              nlohmann::json& details, int max_lines);

}  // namespace arwk
