#include "engines/mono_tip_past_gap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engines/mono_tip_refine.h"
#include "engines/path_switches.h"

namespace arwk {

namespace {

// Reach of the search down the axis, and the longest gap crossed, in mm of the board.
constexpr double kReachMm = 30.0;
constexpr double kMaxGapMm = 20.0;
constexpr double kBarrelReachMm = 60.0;
constexpr double kBarrelMaxGapMm = 40.0;
// A gap shorter than this is a wire's or the blur's under a tip already at its end, no barrel's.
constexpr double kBarrelMinGapMm = 8.0;
// From the barrel the axis is the barrel's, which may lie as far off the point's as the change's
// axes may differ: the way is turned in finer steps.
constexpr double kBarrelMaxTurnDeg = 6.0, kBarrelTurnStepDeg = 1.0;
constexpr double kStepPx = 0.5;
// On the axis (within kCoreHalfPx), the step at least kOnLevel and kStandOut above the most
// of the two sides (kSideFromPx to kSideToPx off the axis).
constexpr double kCoreHalfPx = 1.0;
constexpr double kSideFromPx = 3.5, kSideToPx = 5.0;
constexpr double kOnLevel = 30.0;
constexpr double kStandOut = 20.0;
// A piece past the gap is at least this long; the gap at least this long to count as one.
constexpr double kMinPiecePx = 3.0;
constexpr double kMinGapPx = 2.0;
// A gap longer than this many times the piece past it leads off the dart.
constexpr double kMaxGapToPiece = 2.0;
constexpr double kMaxShadowShare = 0.5;
constexpr double kBoardRadiusMm = 170.0;
constexpr double kTurnsDeg[] = {0.0, -2.0, 2.0, -4.0, 4.0};
// The dart's change lies up the axis from the tip by this much (the axis points the right way).
constexpr double kMassReachPx = 200.0;
constexpr double kMinMassUpPx = 8.0;
// A wire under the axis: the reference on it lighter than on both sides by this much.
constexpr double kWireLift = 25.0;
constexpr double kMaxWireShare = 0.5;

// A thin piece in line on the shadow mask is steel, not the bed's shade, where the bed's grain
// varies under it and the piece does not follow that grain as a shade does.
constexpr const char* kSteelOnShadowPath = "MONO_TIP_PAST_GAP_STEEL_ON_SHADOW";
constexpr double kGrainMinSpread = 8.0;  // grey levels of the reference over the piece
constexpr double kGrainMaxCorrelation = 0.9;

// A steel point lighter than a dark bed by less than kOnLevel: a thin run in line, lighter than
// the reference all along by kFaintLift (shade only darkens), carries the tip on from where the
// change stops when no piece past a gap does.
constexpr const char* kFaintLighterPath = "MONO_TIP_PAST_GAP_FAINT_LIGHTER_POINT";
constexpr double kFaintOnLevel = 12.0;
constexpr double kFaintStandOut = 6.0;
constexpr double kFaintLift = 8.0;
constexpr double kFaintMinMm = 3.0;

// Still nothing: a steel point over a dark bed, lighter than the bed on the axis and not beside
// it. A run of such samples from within kLighterStartPx of the tip, with gaps of at most
// kLighterMaxGapPx, at least kLighterMinRunPx long (the blur past a tip is shorter), over a bed
// no lighter than kLighterDarkBed on average (over a light bed steel darkens), carries the tip
// to its end.
constexpr const char* kLighterRunPath = "MONO_TIP_PAST_GAP_POINT_LIGHTER_THAN_ITS_SIDES";
constexpr double kLighterLift = 8.0;
constexpr double kLighterOverSides = 5.0;
constexpr double kLighterStartPx = 2.0;
constexpr double kLighterMaxGapPx = 1.0;
constexpr double kLighterMinRunPx = 2.5;
constexpr double kLighterDarkBed = 130.0;

double level_at(const cv::Mat& image, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) return 0.0;
  const cv::Vec3b c = image.at<cv::Vec3b>(y, x);
  return (c[0] + c[1] + c[2]) / 3.0;
}

bool on_mask(const cv::Mat& mask, const cv::Point2d& p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  return !mask.empty() && x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uchar>(y, x) != 0;
}

// Whether the frame over the points `at` (at the reference's exposure) does not follow the
// reference's grain there: the reference spreads, and the two correlate weakly.
bool grain_not_followed(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                        const std::vector<cv::Point2d>& at) {
  double n = 0, f = 0, b = 0, ff = 0, bb = 0, fb = 0;
  for (const cv::Point2d& p : at) {
    const double fv = gain * level_at(current_bgr, p), bv = level_at(reference_bgr, p);
    ++n, f += fv, b += bv, ff += fv * fv, bb += bv * bv, fb += fv * bv;
  }
  if (n < 2) return false;
  f /= n, b /= n;
  const double vf = ff / n - f * f, vb = bb / n - b * b, cov = fb / n - f * b;
  if (!(vb >= kGrainMinSpread * kGrainMinSpread)) return false;
  return vf <= 0.0 || cov / std::sqrt(vf * vb) < kGrainMaxCorrelation;
}

// Down the way `u` from `tip`: runs of thin change on the axis, the tip's own first, then
// pieces past gaps up to `max_gap` and at most kMaxGapToPiece times their own length, each at
// least kMinPiecePx; the last piece's end, the longest
// gap crossed. A piece past a gap mostly on `shadow` (unless it hides the bed's grain there) or
// on a wire ends the way.
struct Scan {
  double end_px = 0.0, gap_px = 0.0;
  bool crossed = false, steel_on_shadow = false;
  const char* reason = "NO_PIECE";
  cv::Point2d end;
};
Scan scan_down(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Mat& shadow,
               const cv::Point2d& tip, const cv::Point2d& u, double reach, double max_gap, bool faint = false) {
  Scan out;
  const cv::Point2d n(-u.y, u.x);
  std::vector<bool> on;
  for (double s = kStepPx; s <= reach + 1e-9; s += kStepPx) {
    const cv::Point2d c = tip + s * u;
    double core = 0.0, side = 0.0;
    for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kStepPx)
      core = std::max(core, mono_step_at(reference_bgr, current_bgr, gain, c + t * n));
    for (double t = kSideFromPx; t <= kSideToPx + 1e-9; t += kStepPx)
      side = std::max({side, mono_step_at(reference_bgr, current_bgr, gain, c + t * n),
                       mono_step_at(reference_bgr, current_bgr, gain, c - t * n)});
    if (!faint) {
      on.push_back(core >= kOnLevel && core - side >= kStandOut);
      continue;
    }
    double lift = -255.0;
    for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kStepPx)
      lift = std::max(lift, gain * level_at(current_bgr, c + t * n) - level_at(reference_bgr, c + t * n));
    on.push_back(core >= kFaintOnLevel && core - side >= kFaintStandOut && lift >= kFaintLift);
  }
  const auto px_of = [&](size_t i) { return (static_cast<double>(i) + 1.0) * kStepPx; };
  double last_end = 0.0;
  for (size_t i = 0; i < on.size(); ++i) {
    if (!on[i]) continue;
    size_t j = i;
    while (j + 1 < on.size() && on[j + 1]) ++j;
    const double from = px_of(i), to = px_of(j), gap = from - last_end;
    const size_t first = i;
    i = j;
    if (gap > max_gap) break;
    if (to - from < kMinPiecePx && gap >= kMinGapPx) continue;
    if (gap >= kMinGapPx && gap > kMaxGapToPiece * (to - from)) break;
    if (j + 1 >= on.size()) {
      out.reason = "RUNS_TO_THE_REACH";
      out.crossed = false;
      return out;
    }
    if (gap >= kMinGapPx) {
      int shaded = 0, wired = 0, count = 0;
      std::vector<cv::Point2d> core;
      for (size_t k = first; k <= j; ++k, ++count) {
        const cv::Point2d c = tip + px_of(k) * u;
        for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kCoreHalfPx) core.push_back(c + t * n);
        shaded += on_mask(shadow, c) ? 1 : 0;
        const double mid = level_at(reference_bgr, c);
        wired += mid - level_at(reference_bgr, c + kSideFromPx * n) > kWireLift &&
                         mid - level_at(reference_bgr, c - kSideFromPx * n) > kWireLift
                     ? 1
                     : 0;
      }
      const bool steel = shaded > kMaxShadowShare * count && path_enabled(kSteelOnShadowPath) &&
                         grain_not_followed(reference_bgr, current_bgr, gain, core);
      if (shaded > kMaxShadowShare * count && !steel) {
        out.reason = "PIECE_ON_SHADOW";
        break;
      }
      if (wired > kMaxWireShare * count) {
        out.reason = "PIECE_ON_A_WIRE";
        break;
      }
      out.steel_on_shadow = out.steel_on_shadow || steel;
      out.crossed = true;
      out.gap_px = std::max(out.gap_px, gap);
      out.reason = "PAST_A_GAP";
    }
    out.end_px = last_end = to;
  }
  return out;
}

// Down the way `u` from `tip`: the end of the run of samples lighter than the reference on the
// axis and not beside it (see kLighterRunPath), 0 when there is none.
double lighter_run_end(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain, const cv::Point2d& tip,
                       const cv::Point2d& u, double reach) {
  const cv::Point2d n(-u.y, u.x);
  const auto lift_at = [&](const cv::Point2d& p) {
    return gain * level_at(current_bgr, p) - level_at(reference_bgr, p);
  };
  double first = 0.0, last = 0.0, bed = 0.0;
  int count = 0;
  for (double s = kStepPx; s <= reach + 1e-9; s += kStepPx) {
    const cv::Point2d c = tip + s * u;
    double core = -255.0, side = -255.0;
    for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kStepPx) core = std::max(core, lift_at(c + t * n));
    for (double t = kSideFromPx; t <= kSideToPx + 1e-9; t += kStepPx)
      side = std::max({side, lift_at(c + t * n), lift_at(c - t * n)});
    const bool on = core >= kLighterLift && core - side >= kLighterOverSides;
    if (count == 0) {
      if (s > kLighterStartPx) return 0.0;
      if (!on) continue;
      first = s;
    } else if (s - last > kLighterMaxGapPx + kStepPx + 1e-9) {
      break;
    }
    if (!on) continue;
    // The bed under the run so far, gaps included.
    for (double r = count == 0 ? s : last + kStepPx; r <= s + 1e-9; r += kStepPx, ++count)
      bed += level_at(reference_bgr, tip + r * u);
    last = s;
    if (s + kStepPx > reach) return 0.0;  // runs to the reach
  }
  if (count == 0 || last - first + kStepPx < kLighterMinRunPx - 1e-9) return 0.0;
  if (bed / count > kLighterDarkBed) return 0.0;
  return last;
}

}  // namespace

TipPastGap mono_tip_past_gap_on_axis(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                     const cv::Mat& dart, const cv::Mat& shadow, const cv::Point2d& tip,
                                     const cv::Point2d& up, double px_per_mm, const Matrix3& board_to_image,
                                     bool over_the_barrel) {
  TipPastGap out{tip, {{"applied", false}}};
  json& report = out.report;
  const double len = cv::norm(up);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3 || !(len > 0.0) || !(px_per_mm > 0.0)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const cv::Point2d u = -up * (1.0 / len), n(-u.y, u.x);
  // The way down the axis leads away from the dart's change.
  const std::optional<cv::Point2d> mass = mono_mask_mean(dart, tip, kMassReachPx);
  if (!mass || (*mass - tip).dot(u) > -kMinMassUpPx) {
    report["reason"] = "DART_NOT_UP_THE_AXIS";
    return out;
  }
  const double reach = (over_the_barrel ? kBarrelReachMm : kReachMm) * px_per_mm;
  const double max_gap = (over_the_barrel ? kBarrelMaxGapMm : kMaxGapMm) * px_per_mm;
  // The fitted axis may lie a few degrees off the thin point: the way down is turned either way,
  // and the farthest end past a gap on the board stands, the least turned on a tie.
  Scan best;
  double best_turn = 0.0;
  // One way down per turn; `take` says whether a scan may end the dart.
  const auto search = [&](bool faint, const auto& take) {
    std::vector<double> turns(std::begin(kTurnsDeg), std::end(kTurnsDeg));
    if (over_the_barrel)
      for (double t = kBarrelTurnStepDeg; t <= kBarrelMaxTurnDeg + 1e-9; t += kBarrelTurnStepDeg)
        if (t != 2.0 && t != 4.0) turns.insert(turns.end(), {-t, t});
    for (double turn : turns) {
      const double r = turn * CV_PI / 180.0;
      const cv::Point2d w(u.x * std::cos(r) - u.y * std::sin(r), u.x * std::sin(r) + u.y * std::cos(r));
      Scan sc = scan_down(reference_bgr, current_bgr, gain, shadow, tip, w, reach, max_gap, faint);
      if (!faint && turn == 0.0) report["straight"] = sc.reason;
      if (!take(sc)) continue;
      const cv::Point2d end = tip + sc.end_px * w;
      const Point2d at = project_point(invert_or_zero(board_to_image), end.x, end.y);
      if (!(std::hypot(at.first, at.second) <= kBoardRadiusMm)) continue;
      if (sc.end_px > best.end_px + kStepPx) best = sc, best.end = end, best_turn = turn, best.crossed = true;
    }
  };
  search(false, [&](const Scan& sc) {
    return sc.crossed && !(over_the_barrel && sc.gap_px < kBarrelMinGapMm * px_per_mm);
  });
  if (!best.crossed && !over_the_barrel && path_enabled(kFaintLighterPath)) {
    search(true, [&](const Scan& sc) {
      return std::string(sc.reason) != "RUNS_TO_THE_REACH" && !(sc.end_px < kFaintMinMm * px_per_mm);
    });
    if (best.crossed) report["faint_lighter"] = true;
  }
  if (!best.crossed && !over_the_barrel && path_enabled(kLighterRunPath)) {
    const double end_px = lighter_run_end(reference_bgr, current_bgr, gain, tip, u, reach);
    const cv::Point2d end = tip + end_px * u;
    const Point2d at = project_point(invert_or_zero(board_to_image), end.x, end.y);
    if (end_px > 0.0 && std::hypot(at.first, at.second) <= kBoardRadiusMm) {
      best.end_px = end_px, best.end = end, best.crossed = true, best_turn = 0.0;
      report["lighter_run"] = true;
    }
  }
  if (!best.crossed) {
    report["reason"] = "NO_PIECE_PAST_A_GAP";
    return out;
  }
  out.tip = best.end;
  report["applied"] = true;
  report["reason"] = "PAST_A_GAP";
  report["end_px"] = best.end_px;
  report["gap_px"] = best.gap_px;
  report["turn_deg"] = best_turn;
  if (best.steel_on_shadow) report["steel_on_shadow"] = true;
  report["to_px"] = {best.end.x, best.end.y};
  return out;
}

}  // namespace arwk
