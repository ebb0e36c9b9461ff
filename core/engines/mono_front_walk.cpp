#include "engines/mono_front_walk.h"

#include <algorithm>
#include <cmath>

#include "engines/mono_blob_end.h"
#include "engines/mono_tip_reach.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr double kPieceReachPx = 8.0;        // the point lies on or next to its piece,
constexpr double kMinBehindPx = 20.0;        // which reaches back from it this far, as a flight
constexpr double kMaxBehindPx = 80.0;        // alone does (not the whole dart),
constexpr double kMaxAheadPx = 12.0;         // and on no farther than this;
constexpr double kMaxTurnDeg = 30.0;         // the walk turns this far either way,
constexpr double kTurnStepDeg = 1.0;
constexpr double kMaxReachBoardShare = 0.2;  // runs at most this of the board's image height
constexpr double kMinReachPx = 12.0;         // and this far at least,
constexpr double kMaxDoubtShare = 0.06;      // on doubtful pixels no longer than this of it

}  // namespace

FrontWalk mono_tip_walked_on_from_the_flights_front(const cv::Mat& reference_bgr, const cv::Mat& current_bgr,
                                                    double gain, const cv::Mat& doubtful, const cv::Mat& change,
                                                    const cv::Point2d& at, const Matrix3& board_to_image,
                                                    const Vector3& image_normal) {
  FrontWalk out{at, {{"applied", false}}};
  json& report = out.report;
  const double h = board_image_height_px(board_to_image);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || change.empty() ||
      change.type() != CV_8UC1 || !(h > 0.0) || !std::isfinite(at.x) || !std::isfinite(at.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  cv::Point2d u;
  if (!mono_normal_direction_at(image_normal, at, report, u)) return out;
  const PieceAt piece = mono_piece_at(change, at, kPieceReachPx);
  if (!piece.found) {
    report["reason"] = "NO_PIECE_AT_THE_POINT";
    return out;
  }
  double ahead = -1e9, behind = -1e9;
  for (int y = piece.box.y; y < piece.box.y + piece.box.height; ++y) {
    const uchar* m = piece.mask.ptr<uchar>(y + 1) + 1;
    for (int x = piece.box.x; x < piece.box.x + piece.box.width; ++x) {
      if (m[x] == 0) continue;
      const double t = (cv::Point2d(x, y) - at).dot(u);
      ahead = std::max(ahead, t);
      behind = std::max(behind, -t);
    }
  }
  report["ahead_px"] = ahead;
  report["behind_px"] = behind;
  if (behind < kMinBehindPx || behind > kMaxBehindPx || ahead > kMaxAheadPx) {
    report["reason"] = "NOT_AT_THE_FRONT";
    return out;
  }
  double turn = 0.0;
  TipWalk best = mono_farthest_turned_walk(reference_bgr, current_bgr, gain, at, u, kMaxReachBoardShare * h,
                                           kMaxTurnDeg, kTurnStepDeg, doubtful, turn);
  // From the wing's edge the walk leaves the flight aslant: it goes on from where it met the
  // barrel, along the way it took, turned by up to half as much.
  if (best.reach_px >= kMinReachPx) {
    const cv::Point2d way = (best.end - at) * (1.0 / cv::norm(best.end - at));
    double again = 0.0;
    const TipWalk on = mono_farthest_turned_walk(reference_bgr, current_bgr, gain, best.end, way,
                                                 kMaxReachBoardShare * h - best.reach_px, 0.5 * kMaxTurnDeg,
                                                 kTurnStepDeg, doubtful, again);
    report["reach_on_px"] = on.reach_px;
    if (on.reach_px > 0.0) best = {on.end, best.reach_px + on.reach_px};
  }
  report["turn_deg"] = turn;
  if (!mono_walk_gives_tip(best, at, doubtful, kMinReachPx, kMaxDoubtShare * h, report)) return out;
  out.tip = best.end;
  report["applied"] = true;
  report["reason"] = "WALKED_ON_FROM_THE_FLIGHTS_FRONT";
  return out;
}

}  // namespace arwk
