/*
 * Finds straight wire lines in a gray image and turns them into a homography from board
 * millimetres to image pixels. wire_hough_lines yields the lines, and wire_families_from_lines
 * finds their common point and groups their normals into directions. Two fits build on that:
 * wire_homography_from_lines needs exactly twenty ends on the ellipse, conic_wire_homography the
 * ellipse, the bull and at least four agreeing directions. Failures found here leave as
 * CalibrationError, and details is written only once a fit has succeeded.
 */
#include "calibration/wire_families.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/ellipse_geometry.h"
#include "calibration/homography_fit.h"
#include "engine/json_points.h"

namespace arwk {

namespace {

constexpr double kCannyLow = 60.0;
constexpr double kCannyHigh = 140.0;
constexpr double kTangentialToleranceDeg = 20.0;
constexpr double kEdgeRegionScale = 0.96;
constexpr double kHoughThresholdPerAxis = 0.25;
constexpr int kMinWireLines = 10;
constexpr int kIntersectionTrials = 400;
constexpr double kParallelEpsilon = 1e-9;
constexpr double kLineSupportPx = 2.5;
constexpr int kMinSupport = 10;
constexpr double kFamilyGapRad = 0.0436332;  // 2.5°
constexpr int kMinConicFamilies = 4;
constexpr double kConicBullMax = 0.9;        // of the ellipse's radius from its centre
constexpr double kConicAgreementDeg = 1.5;   // a family's wire angle from the others'
constexpr double kWirePeriodDeg = 18.0;
constexpr double kWirePhaseDeg = 9.0;        // wires at 9 + 18k degrees of board angle
constexpr int kWireEnds = 20;
constexpr double kWireRadiusMm = 170.0;

// fmod keeps the sign of v, so negatives are lifted by π; a tiny negative such as -1e-20 then
// rounds to π itself, which the last test turns into 0.
double wrap_pi(double v) {
  double r = std::fmod(v, CV_PI);
  if (r < 0.0) r += CV_PI;
  if (r >= CV_PI) r -= CV_PI;
  return r;
}

struct WireEnd {
  Point2d point;
  double bearing;
};

// Keeps the edge pixels whose gradient lies within max_deg of tangential about the centre: the
// radial wires are the only long straight edges with such a gradient, grain and rings have others.
void keep_tangential_edges(const cv::Mat& gx, const cv::Mat& gy, cv::Mat& edges, cv::Point2f centre, double max_deg) {
  const double s = std::sin(max_deg * CV_PI / 180.0);
  for (int y = 0; y < edges.rows; ++y) {
    uchar* e = edges.ptr<uchar>(y);
    const short* px = gx.ptr<short>(y);
    const short* py = gy.ptr<short>(y);
    const double ry = y - centre.y;
    for (int x = 0; x < edges.cols; ++x) {
      if (!e[x]) continue;
      const double rx = x - centre.x;
      const double g = std::hypot(static_cast<double>(px[x]), static_cast<double>(py[x]));
      const double r = std::hypot(rx, ry);
      // The dot product over g * r is the cosine of the angle between gradient and radius, and at
      // most sin 20° = 0.342 may remain. Right of the centre, a vertical gradient gives 0 and
      // stays, a horizontal one gives 1 and goes. Zero gradients and the centre itself have no
      // direction and are dropped.
      if (g <= 0.0 || r <= 0.0 || std::abs(px[x] * rx + py[x] * ry) > s * g * r) e[x] = 0;
    }
  }
}

}  // namespace

const cv::Mat& WireEdgeImages::canny() {
  if (canny_.empty()) cv::Canny(gray_, canny_, kCannyLow, kCannyHigh, 3, false);
  return canny_;
}

const cv::Mat& WireEdgeImages::sobel_x() {
  if (sobel_x_.empty()) cv::Sobel(gray_, sobel_x_, CV_16S, 1, 0, 3);
  return sobel_x_;
}

const cv::Mat& WireEdgeImages::sobel_y() {
  if (sobel_y_.empty()) cv::Sobel(gray_, sobel_y_, CV_16S, 0, 1, 3);
  return sobel_y_;
}

std::vector<cv::Vec2f> wire_hough_lines(const cv::Mat& gray, const cv::RotatedRect& ellipse, WireEdges mode) {
  WireEdgeImages images(gray);
  return wire_hough_lines(images, ellipse, mode);
}

std::vector<cv::Vec2f> wire_hough_lines(WireEdgeImages& images, const cv::RotatedRect& ellipse, WireEdges mode) {
  // The Canny image is cached for later searches, so the mask and the gradient test work on a
  // copy.
  cv::Mat edges = images.canny().clone();
  cv::Mat region(edges.size(), CV_8UC1, cv::Scalar(0));
  const cv::RotatedRect shrunk(ellipse.center,
                               cv::Size2f(ellipse.size.width * static_cast<float>(kEdgeRegionScale),
                                          ellipse.size.height * static_cast<float>(kEdgeRegionScale)),
                               ellipse.angle);
  cv::ellipse(region, shrunk, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  edges &= region;
  if (mode == WireEdges::tangential)
    keep_tangential_edges(images.sobel_x(), images.sobel_y(), edges, ellipse.center, kTangentialToleranceDeg);

  const int threshold = static_cast<int>(kHoughThresholdPerAxis * std::min(ellipse.size.width, ellipse.size.height));
  std::vector<cv::Vec2f> found;
  // Steps of 1 px and half a degree. OpenCV returns the lines by falling votes, so a later cut to
  // max_lines keeps the strongest.
  cv::HoughLines(edges, found, 1.0, CV_PI / 360.0, threshold, 0.0, 0.0, 0.0, CV_PI);
  return found;
}

WireFamilies detect_wire_families(const cv::Mat& gray, const cv::RotatedRect& ellipse, int max_lines) {
  return wire_families_from_lines(wire_hough_lines(gray, ellipse, WireEdges::canny), ellipse, max_lines);
}

WireFamilies wire_families_from_lines(std::vector<cv::Vec2f> found, const cv::RotatedRect& ellipse, int max_lines,
                                      int min_families) {
  const double w = ellipse.size.width, h = ellipse.size.height;
  if (static_cast<int>(found.size()) < kMinWireLines) throw CalibrationError("TOO_FEW_WIRE_LINES");
  if (static_cast<int>(found.size()) > max_lines) found.resize(static_cast<size_t>(std::max(max_lines, 0)));

  const size_t n = found.size();
  std::vector<double> la(n), lb(n), lc(n), theta(n);
  for (size_t i = 0; i < n; ++i) {
    const float rho = found[i][0], th = found[i][1];
    // Each line becomes a*x + b*y + c = 0 with a unit normal, so the left side at a point is its
    // signed distance in pixels.
    la[i] = static_cast<double>(std::cos(th));
    lb[i] = static_cast<double>(std::sin(th));
    lc[i] = static_cast<double>(-rho);
    theta[i] = static_cast<double>(th);
  }

  std::mt19937 rng(0);
  std::vector<size_t> best_support;
  const double cx = ellipse.center.x, cy = ellipse.center.y;
  for (int trial = 0; trial < kIntersectionTrials; ++trial) {
    const size_t i = rng() % n;
    const size_t j = rng() % n;
    if (i == j) continue;
    // d is the sine of the angle between the normals; near 0 the lines are parallel or duplicates
    // and have no usable crossing.
    const double d = la[i] * lb[j] - la[j] * lb[i];
    if (std::abs(d) < kParallelEpsilon) continue;
    // Cramer's rule: x = 320 as (1, 0, -320) and y = 240 as (0, 1, -240) give d = 1 and the point
    // (320, 240).
    const double x = (lc[j] * lb[i] - lc[i] * lb[j]) / d;
    const double y = (lc[i] * la[j] - lc[j] * la[i]) / d;
    // The crossing must lie in an upright box half the ellipse's size, within 100 px of the centre
    // for a 400 px axis; the ellipse's angle plays no part.
    if (!(cx - w / 4.0 < x && x < cx + w / 4.0 && cy - h / 4.0 < y && y < cy + h / 4.0)) continue;
    std::vector<size_t> support;
    for (size_t k = 0; k < n; ++k)
      if (std::abs(la[k] * x + lb[k] * y + lc[k]) < kLineSupportPx) support.push_back(k);
    if (support.size() > best_support.size()) best_support = std::move(support);
  }
  if (static_cast<int>(best_support.size()) < kMinSupport) throw CalibrationError("NO_COMMON_WIRE_INTERSECTION");

  cv::Mat A(static_cast<int>(best_support.size()), 2, CV_64F), b(static_cast<int>(best_support.size()), 1, CV_64F);
  for (size_t r = 0; r < best_support.size(); ++r) {
    const size_t k = best_support[r];
    A.at<double>(static_cast<int>(r), 0) = la[k];
    A.at<double>(static_cast<int>(r), 1) = lb[k];
    b.at<double>(static_cast<int>(r), 0) = -lc[k];
  }
  cv::Mat sol;
  cv::solve(A, b, sol, cv::DECOMP_SVD);

  WireFamilies result;
  result.bull = {sol.at<double>(0, 0), sol.at<double>(1, 0)};

  std::vector<double> phi;
  for (const size_t k : best_support) phi.push_back(wrap_pi(theta[k]));
  std::sort(phi.begin(), phi.end());
  std::vector<std::vector<double>> clusters;
  for (const double v : phi) {
    // A value is compared with the last one of the cluster, not its mean, so 0°, 2° and 4° chain
    // into one family though they span more than 2.5°.
    if (clusters.empty() || std::abs(v - clusters.back().back()) >= kFamilyGapRad)
      clusters.push_back({v});
    else
      clusters.back().push_back(v);
  }
  // Normals at 179.5° and 0.5° belong to one wire direction. The last cluster is shifted down by π
  // before merging, so their mean is 0° and not 90°.
  if (clusters.size() >= 2 && std::abs(clusters.back().back() - (clusters.front().front() + CV_PI)) < kFamilyGapRad) {
    std::vector<double> merged;
    for (const double v : clusters.back()) merged.push_back(v - CV_PI);
    merged.insert(merged.end(), clusters.front().begin(), clusters.front().end());
    clusters.front() = std::move(merged);
    clusters.pop_back();
  }
  for (const auto& cluster : clusters) {
    double sum = 0.0;
    for (const double v : cluster) sum += v;
    result.directions_rad.push_back(wrap_pi(sum / static_cast<double>(cluster.size())));
  }
  if (static_cast<int>(result.directions_rad.size()) < min_families)
    throw CalibrationError("WIRE_FAMILIES_INCOMPLETE (" + std::to_string(result.directions_rad.size()) + ")");
  return result;
}

Matrix3 fit_wire_homography(const cv::Mat& gray, const cv::RotatedRect& ellipse, nlohmann::json& details,
                            int max_lines) {
  return wire_homography_from_lines(wire_hough_lines(gray, ellipse, WireEdges::canny), ellipse, details, max_lines);
}

Matrix3 wire_homography_from_lines(const std::vector<cv::Vec2f>& lines, const cv::RotatedRect& ellipse,
                                   nlohmann::json& details, int max_lines) {
  const WireFamilies families = wire_families_from_lines(lines, ellipse, max_lines);
  const double bx = families.bull.first, by = families.bull.second;

  std::vector<WireEnd> ends;
  for (const double t : families.directions_rad) {
    // Each family is redrawn through the common bull, so its own offset is dropped and only its
    // direction counts.
    const ImageLine line{std::cos(t), std::sin(t), -(std::cos(t) * bx + std::sin(t) * by)};
    const auto hits = intersect_line_ellipse(line, ellipse);
    if (!hits) continue;
    for (const Point2d& p : *hits) ends.push_back({p, std::atan2(p.second - by, p.first - bx)});
  }
  // Ten families give two ends each. The family search lets eight or nine pass, and they stop
  // here: nine give WIRE_COUNT 18.
  if (static_cast<int>(ends.size()) != kWireEnds)
    throw CalibrationError("WIRE_COUNT " + std::to_string(ends.size()) + "; expected 20");
  // Order around the bull matches the board's order of wires up to a start index and a direction,
  // which the loops below try out.
  std::stable_sort(ends.begin(), ends.end(), [](const WireEnd& a, const WireEnd& b) { return a.bearing < b.bearing; });

  std::vector<cv::Point2f> board(kWireEnds);
  for (int i = 0; i < kWireEnds; ++i) {
    const double a = (-81.0 + 18.0 * i) * CV_PI / 180.0;
    board[static_cast<size_t>(i)] = cv::Point2f(static_cast<float>(kWireRadiusMm * std::cos(a)),
                                                static_cast<float>(kWireRadiusMm * std::sin(a)));
  }

  std::vector<WireFitRecord> records;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<WireEnd> pts = ends;
    if (pass == 1) std::reverse(pts.begin(), pts.end());
    for (int k = 0; k < kWireEnds; ++k) {
      std::vector<cv::Point2f> image(kWireEnds);
      for (int i = 0; i < kWireEnds; ++i) {
        const Point2d& p = pts[static_cast<size_t>((i + k) % kWireEnds)].point;
        image[static_cast<size_t>(i)] = cv::Point2f(static_cast<float>(p.first), static_cast<float>(p.second));
      }
      Matrix3 h;
      try {
        h = fit_homography(board, image, 0, 3.0);
      } catch (const CalibrationError&) {
        continue;
      }
      double sum = 0.0;
      for (int i = 0; i < kWireEnds; ++i) {
        const Point2d q = project_point(h, board[static_cast<size_t>(i)].x, board[static_cast<size_t>(i)].y);
        sum += std::hypot(q.first - image[static_cast<size_t>(i)].x, q.second - image[static_cast<size_t>(i)].y);
      }
      records.push_back({sum / kWireEnds, 100 * pass + k, h});
    }
  }
  if (records.empty()) throw CalibrationError("DEGENERATE_INITIAL_HOMOGRAPHY");

  std::vector<WireFitRecord> kept;
  for (const WireFitRecord& r : records)
    if (keeps_board_handedness(r.h)) kept.push_back(r);
  if (kept.empty()) kept = records;
  const WireFitRecord* chosen = &kept.front();
  // Strictly less, so the first of equal fits wins. Pairings one sector apart can fit alike, so
  // the choice does not settle which sector is the 20.
  for (const WireFitRecord& r : kept)
    if (r.mean_error_px < chosen->mean_error_px) chosen = &r;

  details = nlohmann::json{{"bull_px", point_to_json(families.bull)},
                           {"wire_families", families.directions_rad.size()},
                           {"initial_fit_px", chosen->mean_error_px},
                           {"orientation_index", chosen->orientation_index}};
  return chosen->h;
}

}  // namespace arwk

namespace arwk {

namespace {

// Wraps v into [0, period).
double wrap_period(double v, double period) {
  double r = std::fmod(v, period);
  if (r < 0.0) r += period;
  return r >= period ? r - period : r;
}

}  // namespace

// Needs no matching of wire ends. The ellipse is taken to the unit circle, a map that keeps this
// circle moves the bull to its centre, and the inverse carries the board into the image; what
// stays open is a turn, which the families settle modulo 18°.
Matrix3 conic_wire_homography(const std::vector<cv::Vec2f>& lines, const cv::RotatedRect& ellipse, nlohmann::json& details,
                              int max_lines) {
  const WireFamilies families = wire_families_from_lines(lines, ellipse, max_lines, kMinConicFamilies);
  // Image to the unit circle: the ellipse's axes to unit length.
  const double t = ellipse.angle * CV_PI / 180.0, c = std::cos(t), s = std::sin(t);
  const double a = ellipse.size.width / 2.0, b = ellipse.size.height / 2.0;
  const double cx = ellipse.center.x, cy = ellipse.center.y;
  const cv::Matx33d affine(c / a, s / a, -(c * cx + s * cy) / a, -s / b, c / b, (s * cx - c * cy) / b, 0.0, 0.0, 1.0);
  const cv::Vec3d q = affine * cv::Vec3d(families.bull.first, families.bull.second, 1.0);
  const double px = q[0] / q[2], py = q[1] / q[2], v2 = px * px + py * py;
  // Bounds the root below: 1 - v2 stays above 0.19. Written with a negation so that a NaN throws
  // as well.
  if (!(v2 < kConicBullMax * kConicBullMax)) throw CalibrationError("NO_COMMON_WIRE_INTERSECTION");
  // The projective map of the unit circle onto itself that takes the bull's image to its centre.
  const double g = 1.0 / std::sqrt(1.0 - v2), v = std::sqrt(v2);
  // With the bull at the centre there is no direction, and any unit vector serves, as g - 1 is 0.
  const double ux = v > 0.0 ? px / v : 1.0, uy = v > 0.0 ? py / v : 0.0;
  // Leaves x² + y² - w² unchanged, so rim points stay on the rim, and sends (px, py, 1) to (0, 0,
  // 1/g).
  const cv::Matx33d boost(1.0 + (g - 1.0) * ux * ux, (g - 1.0) * ux * uy, -g * px,
                          (g - 1.0) * ux * uy, 1.0 + (g - 1.0) * uy * uy, -g * py,
                          -g * px, -g * py, g);
  const cv::Matx33d board_scale(1.0 / kWireRadiusMm, 0.0, 0.0, 0.0, 1.0 / kWireRadiusMm, 0.0, 0.0, 0.0, 1.0);
  cv::Matx33d h0 = (boost * affine).inv() * board_scale;
  // Mirroring the board's y leaves the ring and the centre in place, so only the handedness
  // changes.
  if (!keeps_board_handedness(from_matx(h0))) h0 = h0 * cv::Matx33d(1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1.0);

  // Each family's line through the bull, seen on the board, gives the turn modulo a sector.
  const cv::Matx33d to_board = h0.inv();
  const double reach = 0.3 * std::min(a, b);
  std::vector<double> turns;
  for (const double dir : families.directions_rad) {
    // dir is the line's normal, so (-sin, cos) runs along the wire. Either end serves: board
    // angles 29° and 209° both give a turn of 2°, as 180 is ten sectors.
    const cv::Vec3d p = to_board * cv::Vec3d(families.bull.first - std::sin(dir) * reach, families.bull.second + std::cos(dir) * reach, 1.0);
    turns.push_back(wrap_period(std::atan2(p[1], p[0]) * 180.0 / CV_PI - kWirePhaseDeg, kWirePeriodDeg));
  }
  // Signed shortest difference within a sector, above -9 up to 9: 17.5 against 0.5 gives -1, not
  // 17.
  auto offset = [](double x, double y) {
    const double d = wrap_period(x - y, kWirePeriodDeg);
    return d > 0.5 * kWirePeriodDeg ? d - kWirePeriodDeg : d;
  };
  // Once filled, the first entry is the mean turn and the agreeing turns follow, hence the size()
  // - 1 below.
  std::vector<double> best;
  for (const double centre : turns) {
    std::vector<double> agree;
    for (const double u : turns)
      if (std::abs(offset(u, centre)) <= kConicAgreementDeg) agree.push_back(u);
    if (agree.size() > best.size()) {
      double sum = 0.0;
      // Averages offsets from centre rather than raw turns: 17.5 and 0.5 meet at 0, not 9.
      for (const double u : agree) sum += offset(u, centre);
      best = agree;
      best.insert(best.begin(), wrap_period(centre + sum / static_cast<double>(agree.size()), kWirePeriodDeg));
    }
  }
  if (static_cast<int>(best.size()) - 1 < kMinConicFamilies)
    throw CalibrationError("WIRE_FAMILIES_INCOMPLETE (" + std::to_string(best.size() - 1) + ")");
  const double turn = best.front() * CV_PI / 180.0;
  // The turn acts on board points before h0, moving the wires at 9 + 18k degrees onto the families
  // seen.
  const cv::Matx33d h = h0 * cv::Matx33d(std::cos(turn), -std::sin(turn), 0.0, std::sin(turn), std::cos(turn), 0.0, 0.0, 0.0, 1.0);
  double spread = 0.0;
  for (size_t i = 1; i < best.size(); ++i) spread += std::abs(offset(best[i], best.front()));
  // Mean deviation in degrees; details reports it as an arc, so 1° on half-axes of 200 px is about
  // 3.5 px.
  spread /= static_cast<double>(best.size() - 1);
  details = nlohmann::json{{"bull_px", point_to_json(families.bull)},
                           {"wire_families", families.directions_rad.size()},
                           {"initial_fit_px", spread * CV_PI / 180.0 * 0.5 * (a + b)},
                           {"orientation_index", 0}};
  return from_matx(h / h(2, 2));
}

}  // namespace arwk
