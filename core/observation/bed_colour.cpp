/*
 * Reads the bed colour at an image position and gives the colour a field label implies, both in
 * the same names so that they can be compared. Each pixel of a square is classified by fixed HSV
 * thresholds, and the square gets a colour only when one clearly dominates.
 */
#include "observation/bed_colour.h"

#include <charconv>
#include <cmath>
#include <map>

#include <opencv2/imgproc.hpp>

namespace arwk {
namespace {

constexpr double kDominantShare = 0.7;

// Sectors at the even positions of the sector order: black singles, red doubles and trebles.
bool is_dark_sector(int n) {
  switch (n) {
    case 20: case 18: case 13: case 10: case 2: case 3: case 7: case 8: case 14: case 12:
      return true;
    default:
      return false;
  }
}

std::string green_test(int h) { return (h >= 35 && h <= 95) ? "green" : ""; }

// Red lies at both ends of OpenCV's 8-bit hue range of 0 to 179, hence the two intervals. Hues 12
// to 34 and 96 to 165 give no colour.
std::string red_test(int h) { return (h < 12 || h >= 166) ? "red" : green_test(h); }

}  // namespace

std::string classify_bed_pixel(int b, int g, int r) {
  const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(b, g, r));
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  const cv::Vec3b p = hsv.at<cv::Vec3b>(0, 0);
  const int h = p[0], s = p[1], v = p[2];
  // Dark pixels count as black when weakly saturated or bluish; otherwise their hue may still show
  // a shaded red or green.
  if (v < 75) {
    if (s < 110 || (h >= 85 && h <= 130)) return "black";
    return red_test(h);
  }
  if (s < 70) {
    if (v > 130) return "white";
    if (s <= 60) return "";
    return green_test(h);
  }
  // Red needs a saturation above 80, while green is accepted from 61.
  return s <= 80 ? green_test(h) : red_test(h);
}

std::pair<std::string, json> sample_bed_colour(const cv::Mat& image, double x, double y, int r) {
  json counts = json::object();
  if (image.type() != CV_8UC3 || !std::isfinite(x) || !std::isfinite(y) || r < 0)
    return {"", counts};
  const double cxd = std::round(x), cyd = std::round(y);
  // Tested before the conversion to int, so huge coordinates cannot overflow it.
  if (cxd < r || cyd < r || cxd >= image.cols - r || cyd >= image.rows - r) return {"", counts};
  const int cx = static_cast<int>(cxd), cy = static_cast<int>(cyd);
  std::map<std::string, int> tally;
  for (int row = cy - r; row <= cy + r; ++row) {
    for (int col = cx - r; col <= cx + r; ++col) {
      const cv::Vec3b p = image.at<cv::Vec3b>(row, col);
      const std::string colour = classify_bed_pixel(p[0], p[1], p[2]);
      ++tally[colour.empty() ? "none" : colour];
    }
  }
  // The map iterates in alphabetical order, so on equal counts the earlier name stays.
  std::string dominant;
  int most = -1;
  for (const auto& [name, n] : tally) {
    counts[name] = n;
    if (n > most) {
      dominant = name;
      most = n;
    }
  }
  const int side = 2 * r + 1;
  // With r = 2 the square has 25 pixels and the limit is 17.5, so 18 must agree. The counts are
  // returned even when no colour is.
  if (dominant == "none" || most < kDominantShare * side * side) return {"", counts};
  return {dominant, counts};
}

std::string expected_bed_colour(const std::string& label) {
  if (label == "BULL") return "red";
  if (label == "25") return "green";
  if (label.size() < 2) return "";
  int n = 0;
  const char* first = label.data() + 1;
  const char* last = label.data() + label.size();
  const auto [end, ec] = std::from_chars(first, last, n);
  // The whole rest of the label must be a number, so "S2x" gives no colour.
  if (ec != std::errc() || end != last) return "";
  if (label[0] == 'S') return is_dark_sector(n) ? "black" : "white";
  return is_dark_sector(n) ? "red" : "green";
}

}  // namespace arwk
