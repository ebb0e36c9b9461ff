#include "engines/mono_tip_refine.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engines/mono_shadow.h"
#include "engines/path_switches.h"

namespace arwk {

namespace {

// Reach up the dart of the slices and their half width, in mm of the board at the tip,
// within limits in pixels.
constexpr double kSlicesMm = 20.0;
constexpr double kSlicesMinPx = 10.0, kSlicesMaxPx = 30.0;
constexpr double kHalfWidthMm = 4.0;
constexpr double kHalfWidthMinPx = 4.0, kHalfWidthMaxPx = 10.0;
constexpr double kNarrowMm = 2.0;
constexpr double kNarrowMinPx = 2.5, kNarrowMaxPx = 5.0;
constexpr int kCentrePasses = 3;
constexpr double kFirstSlicePx = 2.0;
constexpr double kAcrossStepPx = 0.5;
constexpr double kSliceNoise = 4.0;      // colour step below this over the slice's least is the bed
constexpr double kMinSlicePeak = 15.0;
constexpr int kMinSlices = 6;
constexpr double kMaxResidualPx = 0.6;
constexpr double kMaxSlope = 0.1;
constexpr double kMaxAcrossMovePx = 3.0;
// A tight fit may move the tip farther across: the eyes' point on the bed beside a thin
// point, or on its shaded side, lies this far off the point's line.
constexpr const char* kWideMovePath = "MONO_TIP_ON_DART_AXIS_MOVES_A_POINTS_WIDTH_ACROSS";
constexpr double kWideAcrossMovePx = 3.5;
// The axis the slices are taken across may lie up to 6 degrees off the point's own (the
// change's axes agree within that): a fit leaning up to 7 degrees off it is not loose.
constexpr const char* kLeaningFitPath = "MONO_TIP_ON_DART_AXIS_FIT_LEANS_AS_FAR_AS_THE_AXES_DIFFER";
constexpr double kLeaningSlope = 0.123;
// A loose fit is fitted again to the slices within kHeldPx of the line most of their weight
// lies on, when those hold kMinHeldShare of it.
constexpr const char* kConsensusFitPath = "MONO_TIP_ON_DART_AXIS_FITS_THE_SLICES_MOST_AGREE_ON";
constexpr double kHeldPx = 0.75;
constexpr double kMinHeldShare = 0.6;
// The dart's change that gives its axis, how long it must be against its width.
constexpr int kMaskGrowPx = 3;
constexpr double kAxisNoise = 8.0;
constexpr double kMinElongation = 4.0;
constexpr double kWholeDartReachPx = 200.0;
constexpr double kMaxAxesAngleDeg = 6.0;
// The view's line of the dart stands for the axis the change about the tip does not give;
// the dart's change must lie this far up the line from the tip to tell which way is up.
constexpr const char* kLineAxisPath = "MONO_TIP_ON_DART_AXIS_FROM_THE_VIEWS_LINE_ALONE";
constexpr double kMinMassAlongPx = 3.0;
// The profile along the fitted line: its reach either side, step, the core's half width,
// where the point's and the bed's levels are read, the least step between them.
constexpr double kProfileBeyondPx = 10.0;
constexpr double kProfileStepPx = 0.25;
constexpr double kCoreHalfPx = 1.0;
constexpr double kPlateauFromPx = 3.0, kPlateauToPx = 10.0;
constexpr double kBedFromPx = 4.0;
constexpr double kMinLevelStep = 12.0;
// The bed's level (mean of the channels over 3 x 3 px) above which it is light, below which
// dark, and the move along the dart on either.
constexpr double kLightBedLevel = 150.0;
constexpr double kDarkBedLevel = 70.0;
constexpr double kBedShiftPx = 0.5;

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const size_t m = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
  return v[m];
}

// The principal axis of the mask's pixels within `reach` of `from` (the mask grown by `grow`
// px), each weighted by weight(x, y), pointing from `from` toward their mean; none when the
// pixels are not at least kMinElongation times as spread along it as across.
template <typename Weight>
std::optional<cv::Point2d> principal_axis(const cv::Mat& mask, const cv::Point2d& from, double reach, int grow,
                                          Weight weight) {
  const int r = static_cast<int>(std::ceil(reach));
  const cv::Rect box = cv::Rect(static_cast<int>(std::lround(from.x)) - r, static_cast<int>(std::lround(from.y)) - r,
                                2 * r + 1, 2 * r + 1) &
                       cv::Rect(0, 0, mask.cols, mask.rows);
  if (box.empty()) return std::nullopt;
  // Grown into a buffer of its own: the caller's mask is the dart's and stays as it is.
  cv::Mat m;
  if (grow > 0)
    cv::dilate(mask(box), m, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * grow + 1, 2 * grow + 1}));
  else
    m = mask(box);
  double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < m.rows; ++y) {
    const uchar* row = m.ptr<uchar>(y);
    for (int x = 0; x < m.cols; ++x) {
      const double px = x + box.x, py = y + box.y;
      if (row[x] == 0 || std::hypot(px - from.x, py - from.y) > reach) continue;
      const double w = weight(x + box.x, y + box.y);
      sw += w, sx += w * px, sy += w * py, sxx += w * px * px, syy += w * py * py, sxy += w * px * py;
    }
  }
  if (!(sw > 0.0)) return std::nullopt;
  const double mx = sx / sw, my = sy / sw;
  const double cxx = sxx / sw - mx * mx, cyy = syy / sw - my * my, cxy = sxy / sw - mx * my;
  const double tr = cxx + cyy, det = cxx * cyy - cxy * cxy;
  const double l1 = tr / 2 + std::sqrt(std::max(0.0, tr * tr / 4 - det)), l2 = tr - l1;
  if (!(l1 >= kMinElongation * std::max(l2, 1e-6))) return std::nullopt;
  cv::Point2d u = std::abs(cxy) > 1e-12 ? cv::Point2d(l1 - cyy, cxy) : (cxx >= cyy ? cv::Point2d(1, 0) : cv::Point2d(0, 1));
  u *= 1.0 / cv::norm(u);
  if ((cv::Point2d(mx, my) - from).dot(u) < 0) u = -u;
  return u;
}


// The unit direction of the lines when all agree with the first within `agree` (cosine).
std::optional<cv::Point2d> agreed_line(const std::vector<cv::Point2d>& lines, double agree) {
  if (lines.empty() || !(cv::norm(lines[0]) > 0.0)) return std::nullopt;
  const cv::Point2d first = lines[0] * (1.0 / cv::norm(lines[0]));
  for (const cv::Point2d& d : lines)
    if (!(cv::norm(d) > 0.0) || std::abs(d.dot(first)) < agree * cv::norm(d)) return std::nullopt;
  return first;
}

// The weighted line c = across + slope * s through the slices kept; none when degenerate.
struct LineFit {
  double across = 0, slope = 0, residual = 0;
  int count = 0;
};
std::optional<LineFit> fit_line(const std::vector<double>& ss, const std::vector<double>& cs,
                                const std::vector<double>& ws, const std::vector<bool>& keep) {
  double w0 = 0, ws1 = 0, wc = 0, wss = 0, wsc = 0;
  int count = 0;
  for (size_t i = 0; i < ss.size(); ++i) {
    if (!keep[i]) continue;
    ++count;
    w0 += ws[i], ws1 += ws[i] * ss[i], wc += ws[i] * cs[i], wss += ws[i] * ss[i] * ss[i], wsc += ws[i] * ss[i] * cs[i];
  }
  const double den = w0 * wss - ws1 * ws1;
  if (!(w0 > 0) || !(std::abs(den) > 1e-9)) return std::nullopt;
  LineFit f;
  f.slope = (w0 * wsc - ws1 * wc) / den;
  f.across = (wc - f.slope * ws1) / w0;
  double res = 0;
  for (size_t i = 0; i < ss.size(); ++i)
    if (keep[i]) res += ws[i] * std::pow(cs[i] - f.across - f.slope * ss[i], 2);
  f.residual = std::sqrt(res / w0);
  f.count = count;
  return f;
}

// The line through two slices, of slope within the fit's limit, that the most slices' weight
// lies within kHeldPx of, fitted again to those slices; none when they hold less than
// kMinHeldShare of the weight or fewer than kMinSlices.
std::optional<LineFit> consensus_fit(const std::vector<double>& ss, const std::vector<double>& cs,
                                     const std::vector<double>& ws) {
  const size_t n = ss.size();
  double total = 0;
  for (double w : ws) total += w;
  std::vector<bool> best;
  double best_weight = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const double slope = (cs[j] - cs[i]) / (ss[j] - ss[i]);
      if (std::abs(slope) > kMaxSlope) continue;
      std::vector<bool> keep(n);
      double weight = 0;
      for (size_t k = 0; k < n; ++k) {
        keep[k] = std::abs(cs[k] - cs[i] - slope * (ss[k] - ss[i])) <= kHeldPx;
        if (keep[k]) weight += ws[k];
      }
      if (weight > best_weight) best_weight = weight, best = std::move(keep);
    }
  if (!(best_weight >= kMinHeldShare * total)) return std::nullopt;
  const std::optional<LineFit> f = fit_line(ss, cs, ws, best);
  if (!f || f->count < kMinSlices) return std::nullopt;
  return f;
}

// Colour frames of one size, the dart's 8-bit mask of that size, a finite tip and a scale.
bool tip_inputs_usable(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, const cv::Mat& dart,
                       const cv::Point2d& tip, double px_per_mm) {
  return !reference_bgr.empty() && current_bgr.size() == reference_bgr.size() && reference_bgr.type() == CV_8UC3 &&
         current_bgr.type() == CV_8UC3 && dart.size() == reference_bgr.size() && dart.type() == CV_8UC1 &&
         std::isfinite(tip.x) && std::isfinite(tip.y) && px_per_mm > 0.0;
}

// The axis of the change about the tip within `reach`, weighted by the colour step, pointing up
// the dart.
std::optional<cv::Point2d> step_weighted_axis(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                              const cv::Mat& dart, const cv::Point2d& tip, double reach) {
  return principal_axis(dart, tip, reach, kMaskGrowPx, [&](int x, int y) {
    return std::max(0.0, mono_step_at(reference_bgr, current_bgr, gain, {double(x), double(y)}) - kAxisNoise);
  });
}

}  // namespace

double mono_step_at(const cv::Mat& reference, const cv::Mat& current, double gain, const cv::Point2d& p) {
  const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y));
  if (x0 < 0 || y0 < 0 || x0 + 1 >= reference.cols || y0 + 1 >= reference.rows) return 0.0;
  const double fx = p.x - x0, fy = p.y - y0;
  double out = 0.0;
  for (int k = 0; k < 3; ++k) {
    auto d = [&](int x, int y) {
      return std::abs(gain * current.at<cv::Vec3b>(y, x)[k] - reference.at<cv::Vec3b>(y, x)[k]);
    };
    const double v = (1 - fy) * ((1 - fx) * d(x0, y0) + fx * d(x0 + 1, y0)) +
                     fy * ((1 - fx) * d(x0, y0 + 1) + fx * d(x0 + 1, y0 + 1));
    out = std::max(out, v);
  }
  return out;
}

std::optional<cv::Point2d> mono_mask_mean(const cv::Mat& mask, const cv::Point2d& from, double reach) {
  const int r = static_cast<int>(std::ceil(reach));
  const cv::Rect box = cv::Rect(static_cast<int>(std::lround(from.x)) - r, static_cast<int>(std::lround(from.y)) - r,
                                2 * r + 1, 2 * r + 1) &
                       cv::Rect(0, 0, mask.cols, mask.rows);
  double n = 0, sx = 0, sy = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uchar* row = mask.ptr<uchar>(y);
    for (int x = box.x; x < box.x + box.width; ++x)
      if (row[x] != 0 && std::hypot(x - from.x, y - from.y) <= reach) ++n, sx += x, sy += y;
  }
  if (!(n > 0)) return std::nullopt;
  return cv::Point2d(sx / n, sy / n);
}

TipOnDart mono_refine_tip_on_dart(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                  const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                  const std::vector<cv::Point2d>& dart_lines) {
  TipOnDart out{tip, {{"applied", false}}, {}, std::nullopt};
  json& report = out.report;
  if (!tip_inputs_usable(reference_bgr, current_bgr, dart, tip, px_per_mm)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const double reach = std::clamp(kSlicesMm * px_per_mm, kSlicesMinPx, kSlicesMaxPx);
  const double half = std::clamp(kHalfWidthMm * px_per_mm, kHalfWidthMinPx, kHalfWidthMaxPx);
  const double narrow = std::clamp(kNarrowMm * px_per_mm, kNarrowMinPx, kNarrowMaxPx);

  // The axis of the change about the tip, weighted by the colour step, pointing up the dart;
  // the axis of the dart's whole change must agree with it (a shadow beside the point turns
  // the one about the tip).
  const std::optional<cv::Point2d> local = step_weighted_axis(reference_bgr, current_bgr, gain, dart, tip, reach);
  out.near_up = local;
  const double agree = std::cos(kMaxAxesAngleDeg * CV_PI / 180.0);
  const std::optional<cv::Point2d> whole =
      local ? principal_axis(dart, tip, kWholeDartReachPx, 0, [](int, int) { return 1.0; }) : std::nullopt;
  const char* refused = nullptr;
  if (!local)
    refused = "CHANGE_NOT_ELONGATED";
  else if (!whole || std::abs(whole->dot(*local)) < agree) {
    const bool on_line = std::any_of(dart_lines.begin(), dart_lines.end(), [&](const cv::Point2d& d) {
      const double len = cv::norm(d);
      return len > 0.0 && std::abs(d.dot(*local)) >= agree * len;
    });
    if (on_line)
      report["axis_from"] = "DART_LINE";
    else
      refused = "AXES_DISAGREE";
  }
  cv::Point2d u = local.value_or(cv::Point2d());
  if (refused != nullptr) {
    // The change about the tip gives no axis of the point (it takes in the barrel, the
    // shadow or the bed): the view's line of the dart, when its lines near the tip agree,
    // stands for it, pointing up the dart's change.
    const std::optional<cv::Point2d> line = path_enabled(kLineAxisPath) ? agreed_line(dart_lines, agree) : std::nullopt;
    const std::optional<cv::Point2d> mass = line ? mono_mask_mean(dart, tip, kWholeDartReachPx) : std::nullopt;
    if (!mass || std::abs((*mass - tip).dot(*line)) < kMinMassAlongPx) {
      report["reason"] = refused;
      return out;
    }
    u = (*mass - tip).dot(*line) > 0 ? *line : -*line;
    report["axis_from"] = "DART_LINE_ALONE";
    report["refused_axis"] = refused;
  }
  const cv::Point2d n(-u.y, u.x);

  // Centroids across the axis, slice by slice up the dart.
  std::vector<double> ss, cs, ws;
  for (double s = kFirstSlicePx; s <= reach + 1e-9; s += 1.0) {
    std::vector<double> ts, vs;
    for (double t = -half; t <= half + 1e-9; t += kAcrossStepPx) {
      ts.push_back(t);
      vs.push_back(mono_step_at(reference_bgr, current_bgr, gain, tip + s * u + t * n));
    }
    const double least = *std::min_element(vs.begin(), vs.end());
    // The centroid, then again within a narrower window about it: the bed's change beside the
    // point pulls less.
    double centre = 0, m = 0, peak = 0;
    for (int pass = 0; pass < kCentrePasses; ++pass) {
      const double reach_t = pass == 0 ? half : narrow;
      double mt = 0;
      m = 0, peak = 0;
      for (size_t i = 0; i < ts.size(); ++i) {
        if (std::abs(ts[i] - centre) > reach_t) continue;
        const double w = std::max(0.0, vs[i] - least - kSliceNoise);
        m += w, mt += w * ts[i], peak = std::max(peak, w);
      }
      if (!(m > 0)) break;
      centre = mt / m;
    }
    if (peak < kMinSlicePeak || !(m > 0)) continue;
    ss.push_back(s), cs.push_back(centre), ws.push_back(m);
  }
  report["slices"] = ss.size();
  if (static_cast<int>(ss.size()) < kMinSlices) {
    report["reason"] = "TOO_FEW_SLICES";
    return out;
  }
  const std::vector<bool> all(ss.size(), true);
  std::optional<LineFit> fit = fit_line(ss, cs, ws, all);
  if (!fit) {
    report["reason"] = "DEGENERATE_FIT";
    return out;
  }
  const double max_move = path_enabled(kWideMovePath) ? kWideAcrossMovePx : kMaxAcrossMovePx;
  const double max_slope = path_enabled(kLeaningFitPath) ? kLeaningSlope : kMaxSlope;
  const auto weak = [max_move, max_slope](const LineFit& f) {
    return f.residual > kMaxResidualPx || std::abs(f.slope) > max_slope || std::abs(f.across) > max_move;
  };
  if (weak(*fit) && path_enabled(kConsensusFitPath)) {
    // Slices off the point's line (the shadow's or the barrel's change beside it, the wire at
    // the tip) loosen the fit: the line most of the slices' weight lies on is fitted again.
    const std::optional<LineFit> held = consensus_fit(ss, cs, ws);
    if (held && !weak(*held)) {
      report["loose_fit"] = {{"across_px", fit->across}, {"slope", fit->slope}, {"residual_px", fit->residual}};
      report["slices_held"] = held->count;
      fit = held;
    }
  }
  const double a = fit->across, b = fit->slope;
  report["across_px"] = a;
  report["slope"] = b;
  report["residual_px"] = fit->residual;
  if (weak(*fit)) {
    report["reason"] = "AXIS_FIT_WEAK";
    return out;
  }
  const cv::Point2d origin = tip + a * n;
  cv::Point2d v = u + b * n;
  v *= 1.0 / cv::norm(v);
  const cv::Point2d vn(-v.y, v.x);

  // The fitted line must run on the change at the tip: along it, the point's change stands
  // clear of the bed's beyond the tip.
  std::vector<double> point_side, bed_side;
  for (double s = -kProfileBeyondPx; s <= kPlateauToPx + 1e-9; s += kProfileStepPx) {
    if (s > -kBedFromPx && s < kPlateauFromPx) continue;
    double sum = 0;
    int k = 0;
    for (double t = -kCoreHalfPx; t <= kCoreHalfPx + 1e-9; t += kAcrossStepPx, ++k)
      sum += mono_step_at(reference_bgr, current_bgr, gain, origin + s * v + t * vn);
    (s >= kPlateauFromPx ? point_side : bed_side).push_back(sum / k);
  }
  const double plateau = median(point_side), bed = median(bed_side);
  report["plateau"] = plateau;
  report["bed"] = bed;
  if (plateau - bed < kMinLevelStep) {
    report["reason"] = "NO_POINT_ON_THE_LINE";
    return out;
  }
  // The tip keeps its place along the dart.
  const cv::Point2d refined = origin;
  out.tip = refined;
  out.up = v;
  report["applied"] = true;
  report["reason"] = "ON_DART_AXIS";
  report["from_px"] = {tip.x, tip.y};
  report["to_px"] = {refined.x, refined.y};
  return out;
}

namespace {

constexpr double kMinTurnDeg = 20.0;
constexpr double kMinUpPx = 10.0, kMaxUpPx = 60.0;
constexpr double kMaxGapPx = 2.0;
constexpr double kMaxStartGapPx = 8.0;
constexpr double kBehindPx = 1.0;
// A lamp above casts the shadow down from the tip: the way back up it rises in the image.
constexpr double kMinRise = 0.5;
constexpr double kMaxWalkTurnDeg = 16.0, kWalkTurnStepDeg = 2.0;
constexpr double kLineNoiseLevels = 3.0;
constexpr double kMinShadedShare = 0.3;
constexpr double kMaxLineStep = 60.0;
constexpr double kMinOffNormalDeg = 25.0;

bool near_mask(const cv::Mat& mask, const cv::Point2d& p) {
  const int cx = static_cast<int>(std::lround(p.x)), cy = static_cast<int>(std::lround(p.y));
  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x)
      if (x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uchar>(y, x) != 0) return true;
  return false;
}

}  // namespace

TipUpTheLine mono_tip_up_a_line_off_the_dart(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                             const cv::Mat& dart, const cv::Point2d& tip, double px_per_mm,
                                             const std::optional<cv::Point2d>& up,
                                             const std::optional<cv::Point2d>& normal) {
  TipUpTheLine out{tip, {{"applied", false}}};
  json& report = out.report;
  if (!tip_inputs_usable(reference_bgr, current_bgr, dart, tip, px_per_mm)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  if (!up) {
    report["reason"] = "CHANGE_NOT_ELONGATED";
    return out;
  }
  const cv::Point2d u = *up;
  // Up the line over the change, across gaps of a pixel or two, to where it leaves it; turned
  // a little either way, the farthest such walk (the axis about the tip takes in the bed's
  // change beside a thin line).
  double end = 0.0;
  cv::Point2d way = u;
  for (double turn = -kMaxWalkTurnDeg; turn <= kMaxWalkTurnDeg + 1e-9; turn += kWalkTurnStepDeg) {
    const double a = turn * CV_PI / 180.0;
    const cv::Point2d d(u.x * std::cos(a) - u.y * std::sin(a), u.x * std::sin(a) + u.y * std::cos(a));
    double last = 0.0;
    for (double s = 1.0; s <= kMaxUpPx + kMaxGapPx && s - last <= (last > 0.0 ? kMaxGapPx : kMaxStartGapPx) + 1.0;
         s += 1.0)
      if (near_mask(dart, tip + s * d)) last = s;
    if (last > end + 1e-9 || (last == end && std::abs(turn) < 1e-9)) end = last, way = d;
  }
  report["up_px"] = end;
  const std::optional<cv::Point2d> mass = mono_mask_mean(dart, tip, kWholeDartReachPx);
  if (!mass || (*mass - tip).dot(way) <= 0.0 || way.y > -kMinRise) {
    report["reason"] = "AWAY_FROM_THE_DART";
    return out;
  }
  // Not up the dart itself, which stands out along the board normal's image.
  if (normal) {
    const double off = std::acos(std::min(1.0, std::abs(way.dot(*normal)))) * 180.0 / CV_PI;
    report["off_normal_deg"] = off;
    if (off < kMinOffNormalDeg) {
      report["reason"] = "UP_THE_DART";
      return out;
    }
  }
  if (!(end >= kMinUpPx && end <= kMaxUpPx)) {
    report["reason"] = "NOT_A_LINE_UP_TO_THE_DART";
    return out;
  }
  // The line is a shadow: much of it the bed darkened by one ratio, the step over it no more
  // than a shadow's (a steel point or barrel walked up changes the colour more, or unevenly).
  int samples = 0, shaded = 0;
  double step = 0.0;
  for (double s = 0.0; s <= end + 1e-9; s += 1.0) {
    const cv::Point2d q = tip + s * way;
    const int x = static_cast<int>(std::lround(q.x)), y = static_cast<int>(std::lround(q.y));
    if (x < 0 || y < 0 || x >= dart.cols || y >= dart.rows) continue;
    ++samples;
    shaded += mono_shaded_pixel(reference_bgr.at<cv::Vec3b>(y, x), current_bgr.at<cv::Vec3b>(y, x), gain,
                                kLineNoiseLevels);
    step += mono_step_at(reference_bgr, current_bgr, gain, q);
  }
  const double shaded_share = samples > 0 ? static_cast<double>(shaded) / samples : 0.0;
  const double mean_step = samples > 0 ? step / samples : 0.0;
  report["shaded_share"] = shaded_share;
  report["mean_step"] = mean_step;
  if (shaded_share < kMinShadedShare || mean_step > kMaxLineStep) {
    report["reason"] = "NO_SHADOW_ON_THE_WAY";
    return out;
  }
  // There the dart's change ahead of the line, apart from the line itself, must run on along
  // an axis of its own, turned off the line.
  const cv::Point2d at = tip + end * way;
  const double reach = std::clamp(kSlicesMm * px_per_mm, kSlicesMinPx, kSlicesMaxPx);
  const std::optional<cv::Point2d> ahead = principal_axis(dart, at, reach, 0, [&](int x, int y) {
    return (cv::Point2d(x, y) - at).dot(way) > -kBehindPx ? 1.0 : 0.0;
  });
  if (!ahead) {
    report["reason"] = "NO_DART_AT_THE_END";
    return out;
  }
  const double turn = std::acos(std::min(1.0, std::abs(way.dot(*ahead)))) * 180.0 / CV_PI;
  report["turn_deg"] = turn;
  if (turn < kMinTurnDeg) {
    report["reason"] = "IN_LINE_WITH_THE_DART";
    return out;
  }
  out.tip = at;
  report["applied"] = true;
  report["reason"] = "UP_TO_THE_DARTS_END";
  report["to_px"] = {at.x, at.y};
  return out;
}

TipAlongBed mono_tip_along_bed(const cv::Mat& reference_bgr, const cv::Mat& dart, const cv::Point2d& tip) {
  TipAlongBed out{tip, {{"applied", false}}};
  json& report = out.report;
  if (reference_bgr.empty() || reference_bgr.type() != CV_8UC3 || dart.size() != reference_bgr.size() ||
      dart.type() != CV_8UC1 || !(std::isfinite(tip.x) && std::isfinite(tip.y))) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const int cx = static_cast<int>(std::lround(tip.x)), cy = static_cast<int>(std::lround(tip.y));
  double sum = 0.0;
  int count = 0;
  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x) {
      if (x < 0 || y < 0 || x >= reference_bgr.cols || y >= reference_bgr.rows) continue;
      const cv::Vec3b c = reference_bgr.at<cv::Vec3b>(y, x);
      sum += (c[0] + c[1] + c[2]) / 3.0;
      ++count;
    }
  if (count == 0) {
    report["reason"] = "OUTSIDE_IMAGE";
    return out;
  }
  const double level = sum / count;
  report["level"] = level;
  const double shift = level >= kLightBedLevel ? kBedShiftPx : level < kDarkBedLevel ? -kBedShiftPx : 0.0;
  if (shift == 0.0) {
    report["reason"] = "MIDDLE_BED";
    return out;
  }
  const std::optional<cv::Point2d> up = principal_axis(dart, tip, kWholeDartReachPx, 0, [](int, int) { return 1.0; });
  if (!up) {
    report["reason"] = "CHANGE_NOT_ELONGATED";
    return out;
  }
  out.tip = tip + shift * *up;
  report["applied"] = true;
  report["reason"] = shift > 0 ? "LIGHT_BED" : "DARK_BED";
  report["shift_px"] = shift;
  return out;
}

namespace {

// The pale shade beyond a point: the bed's mean level at least (over a dark bed the point
// itself hardly darkens it), each channel's ratio (of those bright enough to mean something)
// at least, and how far apart they may lie (the hue kept); how far up it is followed, the
// samples in a row off it that end it, the least way up, and how far into the point's blur,
// which is off the shade already, its end lies. The walk starts only on a light bed (over a
// dark bed or a ring the bed's noise looks as pale as a shade) and keeps to it: a sample over a
// bed darker than a share of the start's is off it; a sample darkened below a ratio, on a bed
// that means something, is the point's own change and ends the walk.
constexpr double kPaleBedLevel = 70.0;
constexpr double kPaleStartLevel = 120.0;
constexpr double kPaleSameBedShare = 0.5;
constexpr double kPaleDeepRatio = 0.8;
constexpr double kPaleMinRatio = 0.8;
constexpr double kPaleRatioSpread = 0.08;
constexpr int kPaleMinChannel = 28;
constexpr int kPaleReachPx = 12;
constexpr int kPaleMinUpPx = 3;
constexpr double kPaleAcrossStepPx = 1.0;
constexpr double kPalePointStep = 26.0;
constexpr int kPaleStopRun = 2;
constexpr double kPaleIntoBlurPx = 1.0;

}  // namespace

TipOffPaleShade mono_tip_up_off_a_pale_shade(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, double gain,
                                             const cv::Point2d& tip, const cv::Point2d& up, double across_px) {
  TipOffPaleShade out{tip, {{"applied", false}}};
  json& report = out.report;
  const double len = cv::norm(up);
  if (reference_bgr.empty() || current_bgr.size() != reference_bgr.size() || reference_bgr.type() != CV_8UC3 ||
      current_bgr.type() != CV_8UC3 || !(len > 0.0) || !std::isfinite(tip.x) || !std::isfinite(tip.y)) {
    report["reason"] = "NO_INPUT";
    return out;
  }
  const cv::Point2d u = up * (1.0 / len), n(-u.y, u.x);
  // The darkest sample across the line at `t` up: its bed level, the step and whether pale.
  struct Look {
    bool inside = false, pale = false, deep = false;
    double step = 0.0, level = 0.0;
  };
  auto look = [&](int t) {
    Look best;
    double darkest = 1e9;
    for (double c = -across_px; c <= across_px + 1e-9; c += kPaleAcrossStepPx) {
      const cv::Point2d p = tip + t * u + c * n;
      const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      if (x < 0 || y < 0 || x >= reference_bgr.cols || y >= reference_bgr.rows) continue;
      const cv::Vec3b r = reference_bgr.at<cv::Vec3b>(y, x), q = current_bgr.at<cv::Vec3b>(y, x);
      const double now = gain * (q[0] + q[1] + q[2]) / 3.0;
      if (now >= darkest) continue;
      darkest = now;
      Look l;
      l.inside = true;
      double lo = 1e9, hi = -1e9;
      for (int k = 0; k < 3; ++k) {
        l.step = std::max(l.step, std::abs(gain * q[k] - r[k]));
        if (r[k] < kPaleMinChannel) continue;
        const double ratio = gain * q[k] / r[k];
        lo = std::min(lo, ratio), hi = std::max(hi, ratio);
      }
      const double level = (r[0] + r[1] + r[2]) / 3.0;
      l.pale = level >= kPaleBedLevel && lo >= kPaleMinRatio && hi - lo <= kPaleRatioSpread;
      l.deep = level >= kPaleBedLevel && lo < kPaleDeepRatio;
      l.level = level;
      best = l;
    }
    return best;
  };
  // Up to where two samples in a row are not pale (one alone may be the bed's noise), or to the
  // point's own change.
  std::vector<Look> looks;
  for (int i = 0; i <= kPaleReachPx + kPaleStopRun; ++i) looks.push_back(look(i));
  if (!looks[0].inside || looks[0].level < kPaleStartLevel) {
    report["reason"] = "NOT_ON_A_LIGHT_BED";
    return out;
  }
  for (Look& l : looks) l.pale = l.pale && l.level >= kPaleSameBedShare * looks[0].level;
  int t = 0;
  for (; t <= kPaleReachPx; ++t) {
    if (t > 0 && looks[t].deep) break;
    bool stop = true;
    for (int k = 0; k < kPaleStopRun && stop; ++k) stop = !looks[t + k].inside || !looks[t + k].pale;
    if (stop) break;
  }
  Look at;
  for (int k = 0; k <= kPaleStopRun && t + k < static_cast<int>(looks.size()); ++k)
    if (looks[t + k].inside && looks[t + k].step > at.step) at = looks[t + k];
  report["up_px"] = t;
  if (t > kPaleReachPx) {
    report["reason"] = "PALE_RUNS_ON";
    return out;
  }
  if (t < kPaleMinUpPx) {
    report["reason"] = "ON_THE_POINT";
    return out;
  }
  if (!at.inside || at.step < kPalePointStep) {
    report["reason"] = "NO_POINT_AT_THE_END";
    return out;
  }
  out.tip = tip + (t + kPaleIntoBlurPx) * u;
  report["applied"] = true;
  report["reason"] = "UP_OFF_THE_PALE_SHADE";
  return out;
}

}  // namespace arwk
