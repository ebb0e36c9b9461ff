/*
 * Sharpens a board-to-image homography by alternating edge matching and robust fitting. Each pass
 * projects a fixed model of ring and wire points with the current homography, looks along the
 * projected crossing direction for the strongest gradient, and refits with a tighter RANSAC
 * threshold. The fitted homography becomes the start of the next pass, so the matches improve as
 * the threshold shrinks. The gradient images do not depend on the homography and are therefore
 * shared by all passes.
 */
#include "calibration/ring_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/homography_fit.h"

namespace arwk {

namespace {

// A homography needs only four pairs; asking for 40 of the 660 model points leaves RANSAC enough
// to tell outliers apart.
constexpr int kMinEdgeMatches = 40;
constexpr double kMinEdgeStep = 20.0;  // gray levels per pixel
constexpr double kSearchMarginPx = 2.0;
constexpr int kSearchOffsets = 17;     // −4.0 … +4.0 px in 0.5 px steps
constexpr std::array<double, 3> kPassThresholdsPx{4.0, 3.0, 2.0};

// p is a board position in mm and d the unit board direction that crosses the edge there: radial
// on a ring, tangential on a wire.
struct EdgePoint {
  cv::Point2d p;
  cv::Point2d d;
};

std::vector<EdgePoint> make_edge_model() {
  std::vector<EdgePoint> model;
  // Two rings of 240 points plus 20 wires of 9 points (30 to 150 mm) make 660. The sizes must be
  // kept in step if a step width changes.
  model.reserve(660);
  for (const double radius : {107.0, 170.0}) {
    for (double a = 0.0; a < 360.0; a += 1.5) {
      const double r = a * CV_PI / 180.0;
      model.push_back({{radius * std::cos(r), radius * std::sin(r)}, {std::cos(r), std::sin(r)}});
    }
  }
  // Wires lie halfway between sector centres, hence the start at −81°, 9° away from the top at
  // −90°.
  for (double a = -81.0; a < 279.0; a += 18.0) {
    const double r = a * CV_PI / 180.0;
    for (double rho = 30.0; rho < 160.0; rho += 15.0)
      model.push_back({{rho * std::cos(r), rho * std::sin(r)}, {-std::sin(r), std::cos(r)}});
  }
  return model;
}

const std::vector<EdgePoint>& edge_model() {
  static const std::vector<EdgePoint> model = make_edge_model();
  return model;
}

// Expects a single-channel float image. A position without a full 2×2 neighbourhood reads as 0,
// which means no gradient.
float bilinear(const cv::Mat& img, double x, double y) {
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  // Written so that a NaN coordinate fails as well.
  if (!(fx0 >= 0.0 && fy0 >= 0.0 && fx0 + 1.0 < img.cols && fy0 + 1.0 < img.rows)) return 0.0f;
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  const double fx = x - fx0, fy = y - fy0;
  const float* r0 = img.ptr<float>(y0);
  const float* r1 = img.ptr<float>(y0 + 1);
  const double top = static_cast<double>(r0[x0]) * (1.0 - fx) + static_cast<double>(r0[x0 + 1]) * fx;
  const double bottom = static_cast<double>(r1[x0]) * (1.0 - fx) + static_cast<double>(r1[x0 + 1]) * fx;
  return static_cast<float>(top * (1.0 - fy) + bottom * fy);
}

}  // namespace

void match_edge_sample(const cv::Mat& gray, const Matrix3& h, const cv::Mat& gx, const cv::Mat& gy,
                       const cv::Point2d& p, const cv::Point2d& d, EdgeMatches& matches) {
  const Point2d c = project_point(h, p.x, p.y);
  // Projecting a second point 1 mm along d gives the crossing direction in the image, with
  // perspective included. At 2 px per mm it is 2 px long before it is normalised.
  const Point2d q = project_point(h, p.x + d.x, p.y + d.y);
  double nx = q.first - c.first, ny = q.second - c.second;
  const double len = std::hypot(nx, ny);
  if (!(len >= 1e-6)) return;  // also a homography that projects to NaN
  nx /= len;
  ny /= len;

  std::array<double, kSearchOffsets> response{};
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  for (int i = 0; i < kSearchOffsets; ++i) {
    const double t = -4.0 + 0.5 * i;
    const double sx = c.first + t * nx, sy = c.second + t * ny;
    min_x = std::min(min_x, sx);
    min_y = std::min(min_y, sy);
    max_x = std::max(max_x, sx);
    max_y = std::max(max_y, sy);
    const double vx = bilinear(gx, sx, sy), vy = bilinear(gy, sx, sy);
    // The absolute value lets dark-to-light and light-to-dark edges count alike, as ring and wire
    // edges can show either.
    response[static_cast<size_t>(i)] = std::abs(vx * nx + vy * ny);
  }
  // The whole ±4 px segment must lie within the image margins; otherwise the true peak could be
  // cut off and a weaker one taken for it.
  if (!(min_x >= kSearchMarginPx && min_y >= kSearchMarginPx && max_x <= gray.cols - 3.0 &&
        max_y <= gray.rows - 3.0))
    return;

  int j = 0;
  for (int i = 1; i < kSearchOffsets; ++i)
    if (response[static_cast<size_t>(i)] > response[static_cast<size_t>(j)]) j = i;
  const double rj = response[static_cast<size_t>(j)];
  if (rj < kMinEdgeStep) return;

  double t_star = -4.0 + 0.5 * j;
  // An end position has only one neighbour, so it keeps its half-pixel grid value.
  if (j > 0 && j < kSearchOffsets - 1) {
    const double rm = response[static_cast<size_t>(j - 1)], rp = response[static_cast<size_t>(j + 1)];
    const double denom = rm - 2.0 * rj + rp;
    // The vertex of a parabola through three responses, in steps, times the 0.5 px step. Responses
    // 20, 30, 26 give denom −14 and a shift of 0.214 steps, or 0.107 px towards the stronger
    // neighbour.
    if (std::abs(denom) >= 1e-9) t_star += ((rm - rp) * 0.5 / denom) * 0.5;
  }
  matches.board.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  matches.image.emplace_back(static_cast<float>(c.first + t_star * nx), static_cast<float>(c.second + t_star * ny));
}

EdgeMatches collect_edge_matches(const cv::Mat& gray, const Matrix3& h, const cv::Mat& gx, const cv::Mat& gy) {
  EdgeMatches matches;
  for (const EdgePoint& e : edge_model()) match_edge_sample(gray, h, gx, gy, e.p, e.d, matches);
  return matches;
}

nlohmann::json refinement_pass_report(int iteration, const EdgeMatches& m, const Matrix3& fitted,
                                      const std::vector<uchar>& mask) {
  const size_t n = m.board.size();
  std::vector<double> residuals;
  double sum_sq = 0.0;
  std::array<int, 8> octant_bins{};
  for (size_t i = 0; i < n; ++i) {
    if (i >= mask.size() || !mask[i]) continue;
    const Point2d q = project_point(fitted, m.board[i].x, m.board[i].y);
    const double e = std::hypot(q.first - m.image[i].x, q.second - m.image[i].y);
    residuals.push_back(e);
    sum_sq += e * e;
    const double theta = static_cast<double>(std::atan2(m.board[i].y, m.board[i].x));
    // Octants are counted from −π in 45° parts, so direction 0 falls in bin 4. An angle of +π
    // gives 8, which the modulo brings back to bin 0.
    int o = static_cast<int>(std::floor((theta + CV_PI) / (CV_PI / 4.0))) % 8;
    // atan2 on floats can return a value slightly below −CV_PI after rounding, which floors to −1
    // and belongs in bin 7.
    if (o < 0) o += 8;
    ++octant_bins[static_cast<size_t>(o)];
  }
  const size_t k = residuals.size();
  int octants = 0;
  // Three inliers are needed before an octant counts, so a stray match does not pass for coverage.
  for (const int count : octant_bins)
    if (count >= 3) ++octants;
  double p95 = 0.0;
  if (k > 0) {
    std::sort(residuals.begin(), residuals.end());
    // With 50 inliers the index is floor(47.5) = 47 in the sorted list; the min keeps it inside
    // the list.
    p95 = residuals[std::min(static_cast<size_t>(std::floor(0.95 * static_cast<double>(k))), k - 1)];
  }
  // Without inliers the fraction is 0 and the rms 99, which calibration_quality_ok refuses, while
  // p95_px stays 0.
  return nlohmann::json{{"iteration", iteration},
                        {"matches", n},
                        {"inliers", k},
                        {"inlier_fraction", n > 0 ? static_cast<double>(k) / static_cast<double>(n) : 0.0},
                        {"rms_px", k > 0 ? std::sqrt(sum_sq / static_cast<double>(k)) : 99.0},
                        {"p95_px", p95},
                        {"octants", octants}};
}

void edge_gradients(const cv::Mat& gray, cv::Mat& gx, cv::Mat& gy) {
  // The Sobel weights sum to 8 on a ramp of one gray level per pixel, so 0.125 gives gray levels
  // per pixel, the unit of kMinEdgeStep.
  cv::Sobel(gray, gx, CV_32F, 1, 0, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
  cv::Sobel(gray, gy, CV_32F, 0, 1, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
}

Matrix3 refine_on_ring_edges(const cv::Mat& gray, const Matrix3& initial, nlohmann::json& report) {
  cv::Mat gx, gy;
  edge_gradients(gray, gx, gy);
  return refine_on_ring_edges(gray, gx, gy, initial, report);
}

Matrix3 refine_on_ring_edges(const cv::Mat& gray, const cv::Mat& gx, const cv::Mat& gy, const Matrix3& initial,
                             nlohmann::json& report) {

  Matrix3 h = initial;
  nlohmann::json pass_report;
  for (size_t pass = 0; pass < kPassThresholdsPx.size(); ++pass) {
    const EdgeMatches m = collect_edge_matches(gray, h, gx, gy);
    const size_t n = m.board.size();
    if (n < static_cast<size_t>(kMinEdgeMatches)) throw CalibrationError("TOO_FEW_EDGE_MATCHES");
    std::vector<uchar> mask;
    Matrix3 fitted;
    try {
      fitted = fit_homography(m.board, m.image, cv::RANSAC, kPassThresholdsPx[pass], &mask);
    } catch (const CalibrationError&) {
      // The fit's own code speaks of an initial homography; it is replaced so that callers can
      // tell a failed refinement apart.
      throw CalibrationError("REFINEMENT_FAILED");
    }
    pass_report = refinement_pass_report(static_cast<int>(pass + 1), m, fitted, mask);
    h = fitted;
  }
  // Written only after all three passes succeed, so a throw leaves the caller's report unchanged.
  report = pass_report;
  return h;
}

}  // namespace arwk
