#include "engines/mono_axis_walk.h"

#include <cmath>

#include "engines/mono_blob_end.h"
#include "engines/mono_tip_reach.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kMaxAcrossPx = 16.0;        // the point lies this near the axis,
constexpr double kMinNormalCos = 0.2;        // whose way on leads from the flight's side;
constexpr double kMaxTurnDeg = 15.0;         // the walk turns this far either way,
constexpr double kTurnStepDeg = 1.0;
constexpr double kMaxReachBoardShare = 0.2;  // runs at most this of the board's image height
constexpr double kMinReachPx = 6.0;          // and this far at least,
constexpr double kMaxDoubtShare = 0.06;      // on doubtful pixels no longer than this of it
constexpr double kPieceReachPx = 8.0;        // the change's piece lies this near the point,
constexpr double kMinElongation = 3.0;       // long for its width
constexpr int kMinPiecePx = 30;

}  // namespace

AxisWalk mono_tip_walked_on_along_the_axis(const json& view, const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                           double gain, const cv::Mat& doubtful, const cv::Mat& change,
                                           const cv::Point2d& at, const Matrix3& board_to_image,
                                           const Vector3& image_normal) {
  AxisWalk out{at, {{"applied", false}}};
  json& report = out.report;
  const double h = board_image_height_px(board_to_image);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || !(h > 0.0) || !std::isfinite(at.x) ||
      !std::isfinite(at.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  cv::Point2d from_flight;
  if (!mono_normal_direction_at(image_normal, at, report, from_flight)) return out;
  double least = kMaxAcrossPx;
  cv::Point2d u(0, 0), foot;
  for (const json& o : view.value("observations", json::array())) {
    if (!o.is_object() || !o.value("axis_valid", false) || !o.contains("direction_xy") || !o.contains("origin_px"))
      continue;
    const auto [dx, dy] = point_from_json(o["direction_xy"]);
    const auto [ox, oy] = point_from_json(o["origin_px"]);
    cv::Point2d d(dx, dy);
    const double len = cv::norm(d);
    if (!(len > 0.0)) continue;
    d *= 1.0 / len;
    if (d.dot(from_flight) < 0) d = -d;
    if (d.dot(from_flight) < kMinNormalCos) continue;
    const cv::Point2d q = at - cv::Point2d(ox, oy);
    const double across = std::abs(q.cross(d));
    if (across > least) continue;
    least = across;
    u = d;
    foot = cv::Point2d(ox, oy) + q.dot(d) * d;
  }
  // No axis of the view through the point: the long axis of the change's piece at the point,
  // the point at its end on the way from the flight.
  if (u == cv::Point2d(0, 0) && !change.empty() && change.type() == CV_8UC1) {
    const PieceAt piece = mono_piece_at(change, at, kPieceReachPx);
    if (piece.found) {
      double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      for (int y = piece.box.y; y < piece.box.y + piece.box.height; ++y) {
        const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
        for (int x = piece.box.x; x < piece.box.x + piece.box.width; ++x)
          if (m[x] != 0) ++n, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
      }
      if (n >= kMinPiecePx) {
        const cv::Point2d c(sx / n, sy / n);
        const double a = sxx / n - c.x * c.x, b = sxy / n - c.x * c.y, e = syy / n - c.y * c.y;
        const double mid = 0.5 * (a + e), r = std::sqrt(0.25 * (a - e) * (a - e) + b * b);
        const double l1 = mid + r, l2 = std::max(mid - r, 1e-9);
        cv::Point2d d = std::abs(b) > 1e-12 ? cv::Point2d(l1 - e, b) : (a >= e ? cv::Point2d(1, 0) : cv::Point2d(0, 1));
        d *= 1.0 / cv::norm(d);
        if (d.dot(from_flight) < 0) d = -d;
        const cv::Point2d q = at - c;
        const double across = std::abs(q.cross(d));
        report["piece"] = {{"elongation", std::sqrt(l1 / l2)}, {"across_px", across}, {"along_px", q.dot(d)}};
        if (std::sqrt(l1 / l2) >= kMinElongation && d.dot(from_flight) >= kMinNormalCos && across <= kMaxAcrossPx &&
            q.dot(d) > 0) {
          least = across;
          u = d;
          foot = c + q.dot(d) * d;
          report["axis_from"] = "PIECE";
        }
      }
    }
  }
  if (u == cv::Point2d(0, 0)) {
    report["reason"] = "NO_AXIS_THROUGH_THE_POINT";
    return out;
  }
  report["across_px"] = least;
  const double max_px = kMaxReachBoardShare * h;
  double best_deg = 0.0;
  const TipWalk best = mono_farthest_turned_walk(reference_bgr, current_bgr, gain, foot, u, max_px, kMaxTurnDeg,
                                                 kTurnStepDeg, doubtful, best_deg);
  report["turn_deg"] = best_deg;
  if (!mono_walk_gives_tip(best, foot, doubtful, kMinReachPx, kMaxDoubtShare * h, report)) return out;
  out.tip = best.end;
  report["applied"] = true;
  report["reason"] = "WALKED_ON_ALONG_THE_AXIS";
  return out;
}

}  // namespace arwk
