#include "engines/mono_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "engine/geometry.h"
#include "engines/path_switches.h"
#include "observation/masks.h"

namespace arwk {

namespace {

constexpr double kGainMin = 0.6;
constexpr double kGainMax = 1.6;
constexpr int kMarginPx = 2;
constexpr int kSmoothPx = 3;
// A channel darker than this share of the reference is shaded.
constexpr double kMaxShadowRatio = 0.93;
// Darker than this is a dark object (a black shaft or flight), not a shadow: the room's
// ambient light never leaves a shadow that dark.
constexpr double kMinShadowRatio = 0.22;
// Channels of the reference below this are too dark for their ratio to mean anything.
constexpr double kMinReferenceLevel = 28.0;
// Common-ratio tolerance: a fixed share plus the smoothed noise over the channel's level.
constexpr double kRatioTolerance = 0.045;
constexpr double kNoiseLevels = 3.0;
constexpr int kMinShadowWidthPx = 5;
// The opening and the blur at a crisp shadow's edge leave specks of its rim in the change,
// away from the dart: a speck smaller than kRimSpeckPx lying mostly within kRimReachPx of a
// shadow piece of kWideShadowPx or more, and farther than kRimDartGapPx from any larger
// piece of what is left and off the line of every elongated one (a steel point broken over
// a bed of its grey lies on the barrel's line), is shadow.
constexpr int kRimSpeckPx = 40;
constexpr int kWideShadowPx = 60;
constexpr int kRimReachPx = 3;
constexpr int kRimDartGapPx = 5;
constexpr double kRimNearShare = 0.5;
constexpr double kRimLineElongation = 3.0;
constexpr double kRimOnLinePx = 5.0;
constexpr const char* kShadowRimPath = "MONO_SHADOW_RIM_SPECKS";
// A long shadow (of a dart under a low light) leaves whole lines of its rim: a larger piece
// with nearly all its pixels along a wide shadow, apart from every other piece and off the
// line of every other elongated one, is shadow too.
constexpr const char* kShadowRimLinePath = "MONO_SHADOW_RIM_LINES";
constexpr double kRimLineNearShare = 0.8;

// A piece of the change whose pixels nearly all keep the bed's hue, but darken it by less
// than a shaded channel must (the far, soft end of a long shadow, apart from the dart, where
// few pixels are shaded enough), and follow the bed's grain pixel by pixel, is shadow too.
constexpr const char* kFaintPiecePath = "MONO_SHADOW_FAINT_PIECES";
constexpr double kFaintMaxRatio = 0.98;
constexpr double kFaintMaxMeanRatio = 0.96;
constexpr double kFaintPieceShare = 0.8;
// A piece mostly shaded already is a shadow the mask holds, as wide as its caster: what of it
// stays out is too thin to be told from a steel point here.
constexpr double kFaintShadedShare = 0.5;
constexpr double kFaintMinGrain = 8.0;  // grey levels: the bed's own spread over the piece
constexpr double kFaintMinCorrelation = 0.9;
// Smaller faint pieces lie about a steel point as often as in a shadow's soft end.
constexpr double kFaintMinPiecePx = 200;

// A shadow darkens a speckled bed grain by grain; a barrel over it hides the grain. A shaded
// pixel whose reference about it shows the grain clearly, but whose frame does not follow it,
// is the dart.
constexpr int kGrainHalfPx = 2;
constexpr double kGrainMinSpread = 8.0;  // grey levels of the reference about the pixel
constexpr double kGrainMinCorrelation = 0.3;
constexpr int kGrainMinPiecePx = 40;
constexpr double kGrainMaxRatio = 0.7;  // of the bed's grey, over the piece

struct Sums {
  double n = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
  void add(double px, double py) { n += 1.0, x += px, y += py, xx += px * px, xy += px * py, yy += py * py; }
};

// A piece's centre, the unit direction of its long axis, and its variances along and across it.
struct PieceLine {
  cv::Point2d centre, along;
  double l1 = 0, l2 = 0;
};

PieceLine piece_line(const Sums& m) {
  const double cx = m.x / m.n, cy = m.y / m.n;
  const double a = m.xx / m.n - cx * cx, b = m.xy / m.n - cx * cy, c = m.yy / m.n - cy * cy;
  const double root = std::sqrt(std::max(0.0, (a - c) * (a - c) + 4 * b * b));
  const double angle = 0.5 * std::atan2(2 * b, a - c);
  return {{cx, cy}, {std::cos(angle), std::sin(angle)}, (a + c + root) / 2, (a + c - root) / 2};
}

// A grey steel point over a light bed darkens it by about one ratio too and passes as shadow,
// but it runs on from the barrel's front in line with it and thinner than it; a point's own
// shadow lies beside the barrel, or runs on from a point left in the change, as thin as that.
// An elongated shadow piece whose end touches a larger piece of what is left, that piece going
// on from there along the shadow piece's line (over a band of kPointBandPx, centred within
// kPointInLinePx) and wider than it by kPointWiderShare, goes back to the change.
constexpr const char* kPointInLinePath = "MONO_SHADOW_NOT_ON_A_POINT_IN_LINE_WITH_THE_BARREL";
constexpr int kPointBarrelMinPx = 120;
constexpr int kPointMinPx = 15;
constexpr double kPointElongation = 2.5;
constexpr double kPointBandPx = 6.0;
constexpr double kPointInLinePx = 3.0;
constexpr double kPointWiderShare = 1.35;
constexpr int kPointMinTouchPx = 3;

// Shaded pixels of `shadow` (one box; raw colours `ref` and `cur`) about which the frame does
// not follow the reference's grain, in pieces of a barrel's size.
cv::Mat hidden_grain(const cv::Mat& shadow, const cv::Mat& ref, const cv::Mat& cur, double gain) {
  cv::Mat gr, gc;
  cv::cvtColor(ref, gr, cv::COLOR_BGR2GRAY);
  cv::cvtColor(cur, gc, cv::COLOR_BGR2GRAY);
  gr.convertTo(gr, CV_64F);
  gc.convertTo(gc, CV_64F, gain);
  const cv::Size window(2 * kGrainHalfPx + 1, 2 * kGrainHalfPx + 1);
  cv::Mat mr, mc, mrr, mcc, mrc;
  cv::blur(gr, mr, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(gc, mc, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(gr.mul(gr), mrr, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(gc.mul(gc), mcc, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(gr.mul(gc), mrc, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::Mat hidden = cv::Mat::zeros(shadow.size(), CV_8UC1);
  for (int y = 0; y < shadow.rows; ++y) {
    const uchar* m = shadow.ptr<uchar>(y);
    uchar* out = hidden.ptr<uchar>(y);
    for (int x = 0; x < shadow.cols; ++x) {
      if (m[x] == 0) continue;
      const double r = mr.at<double>(y, x), c = mc.at<double>(y, x);
      const double vr = mrr.at<double>(y, x) - r * r, vc = mcc.at<double>(y, x) - c * c;
      if (vr < kGrainMinSpread * kGrainMinSpread) continue;
      const double cov = mrc.at<double>(y, x) - r * c;
      if (vc <= 0.0 || cov / std::sqrt(vr * vc) < kGrainMinCorrelation) out[x] = 255;
    }
  }
  // Pieces of a barrel's size at least, darker than a steel point leaves the bed.
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(hidden, labels, stats, centroids, 8, CV_32S);
  std::vector<double> ratio(static_cast<size_t>(n), 0.0);
  for (int y = 0; y < hidden.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < hidden.cols; ++x)
      if (l[x] > 0) ratio[static_cast<size_t>(l[x])] += gc.at<double>(y, x) / std::max(1.0, gr.at<double>(y, x));
  }
  for (int y = 0; y < hidden.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* m = hidden.ptr<uchar>(y);
    for (int x = 0; x < hidden.cols; ++x) {
      if (l[x] <= 0) continue;
      const int area = stats.at<int>(l[x], cv::CC_STAT_AREA);
      if (area < kGrainMinPiecePx || ratio[static_cast<size_t>(l[x])] > kGrainMaxRatio * area) m[x] = 0;
    }
  }
  return hidden;
}

// Every channel darkened by one common ratio, each below `max_ratio` and their mean below
// `max_mean`, none too dark for a shadow.
bool shaded_by_common_ratio(const cv::Vec3b& reference, const cv::Vec3b& current, double gain, double noise_levels,
                            double max_ratio, double max_mean) {
  double ratio[3], mean = 0.0;
  for (int k = 0; k < 3; ++k) {
    if (reference[k] < kMinReferenceLevel) return false;
    ratio[k] = gain * current[k] / reference[k];
    mean += ratio[k] / 3.0;
  }
  if (!(mean < max_mean) || mean < kMinShadowRatio) return false;
  for (int k = 0; k < 3; ++k)
    if (ratio[k] > max_ratio || std::abs(ratio[k] - mean) > kRatioTolerance + noise_levels / reference[k])
      return false;
  return true;
}

bool faintly_shaded(const cv::Vec3b& reference, const cv::Vec3b& current, double gain) {
  return shaded_by_common_ratio(reference, current, gain, kNoiseLevels, kFaintMaxRatio, kFaintMaxMeanRatio);
}

// Pieces of `change` (one box, smoothed colours `ref` and `cur`) that are faint shadow join `shadow`.
void add_faint_pieces(cv::Mat& shadow, const cv::Mat& change, const cv::Mat& ref, const cv::Mat& cur,
                      const cv::Mat& ref_raw, const cv::Mat& cur_raw, double gain) {
  cv::Mat labels;
  const int pieces = cv::connectedComponents(change, labels, 8, CV_32S);
  if (pieces < 2) return;
  std::vector<int> all(static_cast<size_t>(pieces), 0), faint(static_cast<size_t>(pieces), 0),
      shaded(static_cast<size_t>(pieces), 0);
  // Grey of reference and frame per piece, for how closely the frame follows the bed's grain.
  std::vector<Sums> grain(static_cast<size_t>(pieces));
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const cv::Vec3b* r = ref.ptr<cv::Vec3b>(y);
    const cv::Vec3b* c = cur.ptr<cv::Vec3b>(y);
    const uchar* m = shadow.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] <= 0) continue;
      ++all[static_cast<size_t>(l[x])];
      if (faintly_shaded(r[x], c[x], gain)) ++faint[static_cast<size_t>(l[x])];
      if (m[x] != 0) ++shaded[static_cast<size_t>(l[x])];
      const cv::Vec3b rr = ref_raw.at<cv::Vec3b>(y, x), cr = cur_raw.at<cv::Vec3b>(y, x);
      const double gr = (int(rr[0]) + rr[1] + rr[2]) / 3.0, gc = gain * (int(cr[0]) + cr[1] + cr[2]) / 3.0;
      Sums& g = grain[static_cast<size_t>(l[x])];
      g.n += 1, g.x += gr, g.y += gc, g.xx += gr * gr, g.xy += gr * gc, g.yy += gc * gc;
    }
  }
  // A shadow keeps the bed's grain, pixel by pixel; a faint steel point blurs it away.
  std::vector<char> keeps_grain(static_cast<size_t>(pieces), 0);
  for (size_t k = 1; k < grain.size(); ++k) {
    const Sums& g = grain[k];
    if (g.n < 1) continue;
    const double vr = g.xx / g.n - (g.x / g.n) * (g.x / g.n), vc = g.yy / g.n - (g.y / g.n) * (g.y / g.n);
    const double cov = g.xy / g.n - (g.x / g.n) * (g.y / g.n);
    keeps_grain[k] = g.n >= kFaintMinPiecePx && vr >= kFaintMinGrain * kFaintMinGrain && vc > 0 &&
                     cov / std::sqrt(vr * vc) >= kFaintMinCorrelation;
  }
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* out = shadow.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) {
      const size_t k = static_cast<size_t>(std::max(0, l[x]));
      if (k > 0 && keeps_grain[k] && faint[k] >= kFaintPieceShare * all[k] && shaded[k] < kFaintShadedShare * all[k])
        out[x] = 255;
    }
  }
}

// Pieces of `shadow` (one box) that are a steel point running on from the barrel's front in
// `change` (see kPointInLinePath) leave it.
void drop_points_in_line(cv::Mat& shadow, const cv::Mat& change) {
  cv::Mat rest, rest_labels, shadow_labels, rest_stats, shadow_stats, centroids;
  cv::subtract(change, shadow, rest);
  const int dparts = cv::connectedComponentsWithStats(rest, rest_labels, rest_stats, centroids, 8, CV_32S);
  const int sparts = cv::connectedComponentsWithStats(shadow, shadow_labels, shadow_stats, centroids, 8, CV_32S);
  if (dparts < 2 || sparts < 2) return;
  std::vector<Sums> ss(static_cast<size_t>(sparts));
  // Which larger pieces of what is left each shadow piece touches.
  std::vector<std::vector<int>> touches(static_cast<size_t>(sparts));
  for (int y = 0; y < rest.rows; ++y)
    for (int x = 0; x < rest.cols; ++x) {
      const int k = shadow_labels.at<int>(y, x);
      if (k <= 0) continue;
      ss[static_cast<size_t>(k)].add(x, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy < 0 || xx < 0 || yy >= rest.rows || xx >= rest.cols) continue;
          const int t = rest_labels.at<int>(yy, xx);
          std::vector<int>& list = touches[static_cast<size_t>(k)];
          if (t > 0 && rest_stats.at<int>(t, cv::CC_STAT_AREA) >= kPointBarrelMinPx &&
              std::find(list.begin(), list.end(), t) == list.end())
            list.push_back(t);
        }
    }
  std::vector<char> give_back(static_cast<size_t>(sparts), 0);
  bool any = false;
  for (int k = 1; k < sparts; ++k) {
    const Sums& m = ss[static_cast<size_t>(k)];
    if (m.n < kPointMinPx || touches[static_cast<size_t>(k)].empty()) continue;
    // The shadow piece's line, extent along it and width.
    const PieceLine line = piece_line(m);
    if (line.l2 > 0.0 && std::sqrt(line.l1 / line.l2) < kPointElongation) continue;
    const cv::Point2d c = line.centre, u = line.along;
    const cv::Rect sr(shadow_stats.at<int>(k, cv::CC_STAT_LEFT), shadow_stats.at<int>(k, cv::CC_STAT_TOP),
                      shadow_stats.at<int>(k, cv::CC_STAT_WIDTH), shadow_stats.at<int>(k, cv::CC_STAT_HEIGHT));
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int y = sr.y; y < sr.y + sr.height; ++y)
      for (int x = sr.x; x < sr.x + sr.width; ++x)
        if (shadow_labels.at<int>(y, x) == k) {
          const double t = (x - c.x) * u.x + (y - c.y) * u.y;
          lo = std::min(lo, t), hi = std::max(hi, t);
        }
    const double width = m.n / std::max(1.0, hi - lo + 1.0);
    for (const int piece : touches[static_cast<size_t>(k)]) {
      // Per end: the piece's pixels over the band beyond it, their offset off the line, and
      // those touching the end on the line.
      double count[2] = {0, 0}, offset[2] = {0, 0};
      int touching[2] = {0, 0};
      const cv::Rect dr(rest_stats.at<int>(piece, cv::CC_STAT_LEFT), rest_stats.at<int>(piece, cv::CC_STAT_TOP),
                        rest_stats.at<int>(piece, cv::CC_STAT_WIDTH), rest_stats.at<int>(piece, cv::CC_STAT_HEIGHT));
      for (int y = dr.y; y < dr.y + dr.height; ++y)
        for (int x = dr.x; x < dr.x + dr.width; ++x) {
          if (rest_labels.at<int>(y, x) != piece) continue;
          const double t = (x - c.x) * u.x + (y - c.y) * u.y, o = (y - c.y) * u.x - (x - c.x) * u.y;
          for (int e = 0; e < 2; ++e) {
            const double beyond = e == 0 ? t - hi : lo - t;
            if (beyond > 0.0 && beyond <= kPointBandPx) count[e] += 1.0, offset[e] += o;
            if (beyond > -kPointInLinePx && beyond <= kPointInLinePx && std::abs(o) <= kPointInLinePx) ++touching[e];
          }
        }
      for (int e = 0; e < 2; ++e) {
        if (touching[e] < kPointMinTouchPx || count[e] <= 0.0) continue;
        const bool in_line = std::abs(offset[e] / count[e]) <= kPointInLinePx;
        if (in_line && count[e] / kPointBandPx >= kPointWiderShare * width) give_back[static_cast<size_t>(k)] = 1, any = true;
      }
    }
  }
  if (!any) return;
  for (int y = 0; y < shadow.rows; ++y) {
    uchar* out = shadow.ptr<uchar>(y);
    const int* l = shadow_labels.ptr<int>(y);
    for (int x = 0; x < shadow.cols; ++x)
      if (l[x] > 0 && give_back[static_cast<size_t>(l[x])]) out[x] = 0;
  }
}

cv::Mat disc(int radius) { return cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * radius + 1, 2 * radius + 1}); }

// `shadow` and `change` on one box: the rim's specks join the shadow.
void add_rim_specks(cv::Mat& shadow, const cv::Mat& change) {
  cv::Mat labels, stats, centroids;
  const int shadows = cv::connectedComponentsWithStats(shadow, labels, stats, centroids, 8, CV_32S);
  cv::Mat wide = cv::Mat::zeros(shadow.size(), CV_8UC1);
  bool any = false;
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* w = wide.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] > 0 && stats.at<int>(l[x], cv::CC_STAT_AREA) >= kWideShadowPx) w[x] = 255, any = true;
  }
  if (shadows < 2 || !any) return;
  cv::Mat near, rest;
  cv::dilate(wide, near, disc(kRimReachPx), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::subtract(change, shadow, rest);
  const int pieces = cv::connectedComponentsWithStats(rest, labels, stats, centroids, 8, CV_32S);
  cv::Mat dart = cv::Mat::zeros(rest.size(), CV_8UC1);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* d = dart.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] > 0 && stats.at<int>(l[x], cv::CC_STAT_AREA) >= kRimSpeckPx) d[x] = 255;
  }
  cv::dilate(dart, dart, disc(kRimDartGapPx), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  // The lines of the elongated pieces: centre and unit direction.
  std::vector<Sums> sums(static_cast<size_t>(pieces));
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] <= 0) continue;
      sums[static_cast<size_t>(l[x])].add(x, y);
    }
  }
  std::vector<cv::Vec4d> lines;
  std::vector<int> line_piece;
  for (int i = 1; i < pieces; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) < kRimSpeckPx) continue;
    const PieceLine line = piece_line(sums[static_cast<size_t>(i)]);
    if (!(line.l2 > 0.0) || std::sqrt(line.l1 / line.l2) < kRimLineElongation) continue;
    lines.emplace_back(line.centre.x, line.centre.y, line.along.x, line.along.y);
    line_piece.push_back(i);
  }
  const auto on_a_line = [&](int k) {
    const Sums& m = sums[static_cast<size_t>(k)];
    const double x = m.x / m.n, y = m.y / m.n;
    for (const cv::Vec4d& l : lines)
      if (std::abs((x - l[0]) * l[3] - (y - l[1]) * l[2]) <= kRimOnLinePx) return true;
    return false;
  };
  // Per speck: its pixels near the wide shadow, whether it comes near the dart or lies on its line.
  std::vector<int> near_count(static_cast<size_t>(pieces), 0);
  std::vector<char> by_dart(static_cast<size_t>(pieces), 0);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const uchar* n = near.ptr<uchar>(y);
    const uchar* d = dart.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] <= 0) continue;
      near_count[static_cast<size_t>(l[x])] += n[x] != 0;
      if (d[x] != 0) by_dart[static_cast<size_t>(l[x])] = 1;
    }
  }
  std::vector<char> in_line(static_cast<size_t>(pieces), 0);
  for (int i = 1; i < pieces; ++i) in_line[static_cast<size_t>(i)] = on_a_line(i);
  // Larger pieces along the shadow: apart from the other pieces and off their lines.
  std::vector<char> rim_line(static_cast<size_t>(pieces), 0);
  if (path_enabled(kShadowRimLinePath)) {
    bool any_rim = false;
    for (int i = 1; i < pieces; ++i) {
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      rim_line[static_cast<size_t>(i)] = area >= kRimSpeckPx && near_count[static_cast<size_t>(i)] >= kRimLineNearShare * area;
      any_rim = any_rim || rim_line[static_cast<size_t>(i)];
    }
    if (any_rim) {
      cv::Mat other = cv::Mat::zeros(labels.size(), CV_8UC1);
      for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* o = other.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x)
          if (l[x] > 0 && !rim_line[static_cast<size_t>(l[x])] && stats.at<int>(l[x], cv::CC_STAT_AREA) >= kRimSpeckPx) o[x] = 255;
      }
      cv::dilate(other, other, disc(kRimDartGapPx), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
      for (int y = 0; y < labels.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const uchar* o = other.ptr<uchar>(y);
        for (int x = 0; x < labels.cols; ++x)
          if (l[x] > 0 && o[x] != 0) rim_line[static_cast<size_t>(l[x])] = 0;
      }
      const std::vector<char> along = rim_line;
      for (int i = 1; i < pieces; ++i) {
        if (!rim_line[static_cast<size_t>(i)]) continue;
        const Sums& m = sums[static_cast<size_t>(i)];
        const double x = m.x / m.n, y = m.y / m.n;
        for (size_t j = 0; j < lines.size(); ++j) {
          const cv::Vec4d& l = lines[j];
          if (!along[static_cast<size_t>(line_piece[j])] && std::abs((x - l[0]) * l[3] - (y - l[1]) * l[2]) <= kRimOnLinePx)
            rim_line[static_cast<size_t>(i)] = 0;
        }
      }
    }
  }
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    uchar* out = shadow.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) {
      const size_t k = static_cast<size_t>(std::max(0, l[x]));
      if (k > 0 && rim_line[k]) out[x] = 255;
      if (k == 0 || by_dart[k] || in_line[k]) continue;
      const int area = stats.at<int>(l[x], cv::CC_STAT_AREA);
      if (area < kRimSpeckPx && near_count[k] >= kRimNearShare * area) out[x] = 255;
    }
  }
}

}  // namespace

double mono_exposure_gain(const cv::Mat& reference_gray, const cv::Mat& gray, const cv::Mat& region) {
  // cv::mean with a mask, to the bit (the exact sum times the reciprocal of the count), but
  // on whole rows: the library's goes pixel by pixel.
  const auto mean = [&](const cv::Mat& image) {
    if (image.type() != CV_8UC1 || region.type() != CV_8UC1 || image.size() != region.size())
      return cv::mean(image, region)[0];
    const MaskedSum inside = masked_sum(image, region, false);
    return static_cast<double>(inside.sum) * (inside.count ? 1.0 / static_cast<double>(inside.count) : 0.0);
  };
  const double m_ref = mean(reference_gray);
  const double m_cur = mean(gray);
  const double ratio = m_cur > 1.0 ? m_ref / m_cur : 1.0;
  return std::clamp(ratio, kGainMin, kGainMax);
}

bool mono_shaded_pixel(const cv::Vec3b& reference, const cv::Vec3b& current, double gain, double noise_levels) {
  return shaded_by_common_ratio(reference, current, gain, noise_levels, kMaxShadowRatio,
                                std::numeric_limits<double>::infinity());
}

cv::Mat mono_shadow_pixels(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, const cv::Mat& change,
                           double gain) {
  cv::Mat shadow = cv::Mat::zeros(change.size(), CV_8UC1);
  cv::Rect box = mask_bounds(change);
  if (box.empty() || reference_bgr.size() != change.size() || current_bgr.size() != change.size()) return shadow;
  box = cv::Rect(box.x - kMarginPx, box.y - kMarginPx, box.width + 2 * kMarginPx, box.height + 2 * kMarginPx) &
        cv::Rect(0, 0, change.cols, change.rows);
  cv::Mat ref, cur;
  cv::blur(reference_bgr(box), ref, cv::Size(kSmoothPx, kSmoothPx), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  cv::blur(current_bgr(box), cur, cv::Size(kSmoothPx, kSmoothPx), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  for (int y = 0; y < box.height; ++y) {
    const uchar* m = change.ptr<uchar>(y + box.y) + box.x;
    const cv::Vec3b* r = ref.ptr<cv::Vec3b>(y);
    const cv::Vec3b* c = cur.ptr<cv::Vec3b>(y);
    uchar* out = shadow.ptr<uchar>(y + box.y) + box.x;
    for (int x = 0; x < box.width; ++x)
      if (m[x] != 0 && mono_shaded_pixel(r[x], c[x], gain, kNoiseLevels)) out[x] = 255;
  }
  // A shadow is as wide as what casts it, blurred; a thin steel point over a bed of about
  // its colour can pass the ratio test and stays.
  cv::Mat region = shadow(box);
  cv::morphologyEx(region, region, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {kMinShadowWidthPx, kMinShadowWidthPx}),
                   cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
  if (path_enabled(kShadowRimPath)) add_rim_specks(region, change(box));
  if (path_enabled(kFaintPiecePath))
    add_faint_pieces(region, change(box), ref, cur, reference_bgr(box), current_bgr(box), gain);
  if (path_enabled(kPointInLinePath)) drop_points_in_line(region, change(box));
  return shadow;
}

cv::Mat mono_shadow_hiding_grain(const cv::Mat& reference_bgr, const cv::Mat& current_bgr, const cv::Mat& shadow,
                                 double gain) {
  cv::Mat hidden = cv::Mat::zeros(shadow.size(), CV_8UC1);
  const cv::Rect box = mask_bounds(shadow);
  if (box.empty() || reference_bgr.size() != shadow.size() || current_bgr.size() != shadow.size()) return hidden;
  const cv::Rect wide = cv::Rect(box.x - kGrainHalfPx, box.y - kGrainHalfPx, box.width + 2 * kGrainHalfPx,
                                 box.height + 2 * kGrainHalfPx) &
                        cv::Rect(0, 0, shadow.cols, shadow.rows);
  hidden_grain(shadow(wide), reference_bgr(wide), current_bgr(wide), gain).copyTo(hidden(wide));
  return hidden;
}

cv::Mat mono_replace_pixels(const cv::Mat& image, const cv::Mat& reference, const cv::Mat& mask) {
  cv::Mat out = image.clone();
  reference.copyTo(out, mask);
  return out;
}

}  // namespace arwk
