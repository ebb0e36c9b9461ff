/*
 * Turns an undirected dart axis into a unit vector towards the tip end. The sign comes from the
 * image of the board normal or from comparing the widths of the two ends, with straight down as
 * the fallback; the tip rule and the view angle settle which one decides. The overload without a
 * rule reads the process-wide one once and hands it on.
 */
#include "observation/tip_orientation.h"

#include <cmath>

#include "observation/tip_mode.h"

namespace arwk {
namespace {

constexpr double kMinDirectionNorm = 1e-9;
constexpr double kMinNormalImageNorm = 1e-8;
constexpr double kMinAxisNormalCos = 0.2;  // axes nearly across the normal's image do not decide
constexpr double kMinThinEndSpanPx = 4.0;
constexpr double kClearWidthRatio = 1.5;

cv::Point2d mean_of(const std::vector<cv::Point2d>& points) {
  cv::Point2d sum(0, 0);
  for (const auto& p : points) sum += p;
  return sum * (1.0 / static_cast<double>(points.size()));
}

}  // namespace

cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& d,
                               const NormalVanishingPoint& vp, int tip_mode, double view_angle_deg) {
  const cv::Point2d down(0.0, 1.0);
  const double d_norm = std::hypot(d.x, d.y);
  // The negated comparison also catches a NaN direction.
  if (points.empty() || !(d_norm >= kMinDirectionNorm)) return down;
  const cv::Point2d dn = d * (1.0 / d_norm);
  const cv::Point2d c = mean_of(points);

  // For a normal pointing at the camera this is the image direction of going into the board at the
  // centroid. Multiplying by W instead of dividing keeps a vanishing point at infinity (W = 0)
  // usable.
  const cv::Point2d w(vp[2] * c.x - vp[0], vp[2] * c.y - vp[1]);
  const double w_norm = std::hypot(w.x, w.y);
  const cv::Point2d g = (std::isfinite(w_norm) && w_norm > kMinNormalImageNorm) ? w * (1.0 / w_norm)
                                                                                : cv::Point2d(0, 0);
  const double along = dn.dot(g);
  const bool geometry = d_norm > kMinDirectionNorm && std::hypot(g.x, g.y) > 0.5 && std::abs(along) >= kMinAxisNormalCos;
  // A NaN view angle compares false, so under the thinner end rule an unknown angle goes on to the
  // width test.
  if (geometry && (tip_mode != kTipModeThinEnd || view_angle_deg > kMaxDartLeanDeg)) return along > 0 ? dn : -dn;
  if (!geometry && tip_mode != kTipModeThinEnd) return down;

  double q_min = 1e30, q_max = -1e30;
  std::vector<double> q(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    q[i] = (points[i] - c).dot(dn);
    q_min = std::min(q_min, q[i]);
    q_max = std::max(q_max, q[i]);
  }
  const double span = q_max - q_min;
  if (span < kMinThinEndSpanPx) return geometry ? (along > 0 ? dn : -dn) : down;
  const cv::Point2d across(-dn.y, dn.x);
  double low_sum = 0, high_sum = 0;
  size_t low_n = 0, high_n = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double width = std::abs((points[i] - c).dot(across));
    // Only the outer quarters count: with q from -20 to 20 the low end is q < -10 and the high end
    // q > 10.
    if (q[i] < q_min + span / 4) {
      low_sum += width;
      ++low_n;
    } else if (q[i] > q_max - span / 4) {
      high_sum += width;
      ++high_n;
    }
  }
  const double low_width = low_n ? low_sum / static_cast<double>(low_n) : 0.0;
  const double high_width = high_n ? high_sum / static_cast<double>(high_n) : 0.0;
  const cv::Point2d thin = high_width > low_width ? -dn : dn;
  // The normal's direction tells a dart standing out of the board, but a tilted dart seen
  // from near the axis leans against it: a clearly thinner end (the steel point against
  // the barrel or the flight) overrules it.
  if (geometry && std::max(low_width, high_width) < kClearWidthRatio * std::min(low_width, high_width))
    return along > 0 ? dn : -dn;
  // With the normal known, mean widths 2 and 3 still get here, as 3 < 1.5 × 2 is false; 2 and 2.9
  // follow the normal.
  return thin;
}

cv::Point2d orient_axis_to_tip(const std::vector<cv::Point2d>& points, const cv::Point2d& direction,
                               const NormalVanishingPoint& normal_vanishing_point, double view_angle_deg) {
  return orient_axis_to_tip(points, direction, normal_vanishing_point, g_tip_mode.load(), view_angle_deg);
}

}  // namespace arwk
