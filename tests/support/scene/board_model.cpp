/*
 * Maps points on the board plane, in millimetres from the bull, between polar and Cartesian form,
 * and derives scores and wire distances from them. Both rest on one angle convention: 0 degrees
 * along negative y, growing toward positive x, so sector 0 is centred on 0 and the radial wires
 * lie at 9 + 18k.
 */
#include <cmath>
#include <string>

#include "scene/scene.h"

namespace arwk::scene {

double board_angle_deg(cv::Point2d p) {
  double a = std::atan2(p.x, -p.y) * 180.0 / CV_PI;
  if (a < 0.0) a += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360.
  if (a >= 360.0) a -= 360.0;
  return a;
}

cv::Point2d board_point(double radius_mm, double angle_deg) {
  double a = angle_deg * CV_PI / 180.0;
  return {radius_mm * std::sin(a), -radius_mm * std::cos(a)};
}

Field score_point(cv::Point2d p, const RingRadiiMm& r) {
  Field f;
  double rho = std::hypot(p.x, p.y);
  if (!std::isfinite(rho)) return f;
  // At 355 degrees, 364 / 18 floors to 20 and the modulo folds it back to sector 0.
  int index = static_cast<int>(std::floor((board_angle_deg(p) + 9.0) / 18.0)) % 20;
  int number = kSectorOrder[index];
  auto sector = [&](const char* prefix, int mult) {
    f.label = prefix + std::to_string(number);
    f.number = number;
    f.multiplier = mult;
    f.score = number * mult;
  };
  if (rho < r[0]) {
    f = {"BULL", 50, 25, 2};
  } else if (rho < r[1]) {
    f = {"25", 25, 25, 1};
  } else if (rho < r[2]) {
    sector("S", 1);
  } else if (rho < r[3]) {
    sector("T", 3);
  } else if (rho < r[4]) {
    sector("S", 1);
  } else if (rho <= r[5]) {
    sector("D", 2);
  }
  return f;
}

double wire_distance_mm(cv::Point2d p, const RingRadiiMm& r) {
  double rho = std::hypot(p.x, p.y);
  double best = 1e9;
  for (double ring : r) best = std::min(best, std::abs(rho - ring));
  // Radial wires run from the outer bull to the double's outer edge.
  double a = board_angle_deg(p);
  // At a = 20, off is 11, so the nearer wire is 7 degrees away, at 27.
  double off = std::fmod(a - 9.0 + 720.0, 18.0);
  double d_deg = std::min(off, 18.0 - off);
  double along = rho * std::cos(d_deg * CV_PI / 180.0);
  if (along >= r[1] && along <= r[5]) {
    best = std::min(best, rho * std::sin(d_deg * CV_PI / 180.0));
  } else {
    // Distance to the nearer end of the wire segment.
    double wire_angle = a - (off <= 9.0 ? off : off - 18.0);
    double end = along < r[1] ? r[1] : r[5];
    cv::Point2d e = board_point(end, wire_angle);
    best = std::min(best, std::hypot(p.x - e.x, p.y - e.y));
  }
  return best;
}

}  // namespace arwk::scene
