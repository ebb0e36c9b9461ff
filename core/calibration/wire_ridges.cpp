#include "calibration/wire_ridges.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "calibration/calibration_error.h"

namespace arwk {

namespace {

constexpr double kWireWidthMm = 1.2;
constexpr double kSearchPx = 4.0;
constexpr double kProfileStepPx = 0.25;
constexpr double kMinFlankPx = 1.25;
constexpr double kMinRidge = 6.0;  // gray levels above (or below) both flanks
constexpr int kMinMatches = 40;
constexpr int kMaxPasses = 8;
constexpr int kFitIterations = 6;
constexpr double kSettledPx = 0.02;
constexpr double kInlierPx = 2.0;
constexpr double kRadialWireWeight = 0.1;  // real radial wires are bent; they mainly fix the turn
constexpr double kMinSigmaPx = 0.25;
constexpr double kTukey = 4.685;
constexpr std::array<double, 3> kRingWiresMm{17.0, 107.0, 170.0};
// The inner treble and double wires: boards differ in the width of these beds, so each ring's
// radius is fitted with the board, within these limits.
constexpr std::array<double, 2> kInnerWiresMm{97.0, 160.0};
constexpr std::array<double, 2> kInnerMinMm{93.0, 156.0};
constexpr std::array<double, 2> kInnerMaxMm{102.0, 165.0};
constexpr double kInnerCheckPx = 0.3;  // the inner wires' move of the rings that makes them join the fit
constexpr std::array<double, 5> kCrossingRingsMm{17.0, 97.0, 107.0, 160.0, 170.0};
constexpr double kCrossingClearMm = 2.5;
constexpr double kBullCrossingClearMm = 1.0;
constexpr double kMaxLensK1 = 0.5;
constexpr double kLensGain = 0.85;       // the lens term's ring rms at most this share of the homography's
constexpr double kLensMinGainPx = 0.05;  // and at least this much lower

// Fitted radii of the inner treble and double wires.
using InnerRadii = std::array<double, 2>;

struct RidgeMatch {
  cv::Point2d board;
  cv::Point2d image;
  cv::Point2d normal;  // unit, across the wire in the image
  bool radial = false;
  int inner = -1;      // index of an inner ring wire, whose board point moves with its fitted radius
  cv::Point2d e;       // unit board direction of such a point from the centre
};

double ring_clearance_mm(double r) {
  double best = 1e9;
  for (const double ring : kCrossingRingsMm) best = std::min(best, std::abs(r - ring));
  return best;
}

std::vector<WireSample> make_model() {
  std::vector<WireSample> model;
  auto add_ring = [&](double radius, int inner) {
    const bool bull = radius < 50.0;
    const double step_deg = bull ? 7.5 : 1.5;
    for (double a = 0.0; a < 360.0; a += step_deg) {
      // Keep clear of the radial wires that meet this ring.
      const double rel = std::fmod(std::fmod(a + 81.0, 18.0) + 18.0, 18.0);
      const double arc_mm = std::min(rel, 18.0 - rel) * CV_PI / 180.0 * radius;
      if (arc_mm < (bull ? kBullCrossingClearMm : kCrossingClearMm)) continue;
      const double r = a * CV_PI / 180.0;
      model.push_back({{radius * std::cos(r), radius * std::sin(r)}, {std::cos(r), std::sin(r)}, false, inner});
    }
  };
  for (const double radius : kRingWiresMm) add_ring(radius, -1);
  for (int i = 0; i < 2; ++i) add_ring(kInnerWiresMm[static_cast<size_t>(i)], i);
  for (int k = 0; k < 20; ++k) {
    const double r = (-81.0 + 18.0 * k) * CV_PI / 180.0;
    for (double rho = 22.5; rho < 168.0; rho += 2.5) {
      if (ring_clearance_mm(rho) < kCrossingClearMm) continue;
      model.push_back({{rho * std::cos(r), rho * std::sin(r)}, {-std::sin(r), std::cos(r)}, true});
    }
  }
  return model;
}

float bilinear_u8(const cv::Mat& img, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const uchar* r0 = img.ptr<uchar>(y0);
  const uchar* r1 = img.ptr<uchar>(y0 + 1);
  const double top = r0[x0] * (1.0 - fx) + r0[x0 + 1] * fx;
  const double bottom = r1[x0] * (1.0 - fx) + r1[x0 + 1] * fx;
  return static_cast<float>(top * (1.0 - fy) + bottom * fy);
}

Point2d sub(const Point2d& a, const Point2d& b) { return {a.first - b.first, a.second - b.second}; }

// The ridge of the wire through s across the wire as the image shows it: a profile averaged
// over 3 px along the wire, the offset where the profile stands highest (bright wires) or
// lowest (dark wires) above both flanks half a wire width and a little more away, and the
// middle of the ridge at half its height.
bool find_ridge(const cv::Mat& gray, const Matrix3& h, const RadialLens& lens, const WireSample& sample, bool bright,
                RidgeMatch& out, const InnerRadii& radii = kInnerWiresMm) {
  WireSample s = sample;
  if (s.inner >= 0) s.p = s.d * radii[static_cast<size_t>(s.inner)];
  const cv::Point2d tau(-s.d.y, s.d.x);
  auto seen = [&](double x, double y) { return project_through_lens(h, lens, x, y); };
  const Point2d c = seen(s.p.x, s.p.y);
  const Point2d along = sub(seen(s.p.x + 0.5 * tau.x, s.p.y + 0.5 * tau.y), seen(s.p.x - 0.5 * tau.x, s.p.y - 0.5 * tau.y));
  const Point2d across = sub(seen(s.p.x + s.d.x, s.p.y + s.d.y), c);
  const double along_len = std::hypot(along.first, along.second);
  if (along_len < 1e-6) return false;
  const double tx = along.first / along_len, ty = along.second / along_len;
  double nx = -ty, ny = tx;
  if (nx * across.first + ny * across.second < 0.0) {
    nx = -nx;
    ny = -ny;
  }
  const double px_per_mm = std::abs(nx * across.first + ny * across.second);
  const double flank = std::max(kMinFlankPx, 0.5 * kWireWidthMm * px_per_mm + 0.75);
  const double reach = kSearchPx + flank;
  const int half = static_cast<int>(std::ceil(reach / kProfileStepPx));
  const double extent = half * kProfileStepPx;

  for (const double t : {-extent, extent})
    for (const double u : {-1.0, 1.0}) {
      const double x = c.first + t * nx + u * tx, y = c.second + t * ny + u * ty;
      if (!(x >= 1.0 && y >= 1.0 && x < gray.cols - 2.0 && y < gray.rows - 2.0)) return false;
    }

  std::vector<double> profile(static_cast<size_t>(2 * half + 1));
  const double sign = bright ? 1.0 : -1.0;
  for (int i = -half; i <= half; ++i) {
    const double t = i * kProfileStepPx;
    double sum = 0.0;
    for (const double u : {-1.0, 0.0, 1.0})
      sum += bilinear_u8(gray, c.first + t * nx + u * tx, c.second + t * ny + u * ty);
    profile[static_cast<size_t>(i + half)] = sign * sum / 3.0;
  }
  auto at = [&](double t) {
    const double f = t / kProfileStepPx + half;
    const int i = std::clamp(static_cast<int>(std::floor(f)), 0, 2 * half - 1);
    const double w = f - i;
    return profile[static_cast<size_t>(i)] * (1.0 - w) + profile[static_cast<size_t>(i + 1)] * w;
  };

  const int search = static_cast<int>(std::lround(kSearchPx / kProfileStepPx));
  std::vector<double> ridge(static_cast<size_t>(2 * search + 1));
  int best = 0;
  for (int i = -search; i <= search; ++i) {
    const double t = i * kProfileStepPx;
    const double centre = at(t);
    ridge[static_cast<size_t>(i + search)] = std::min(centre - at(t - flank), centre - at(t + flank));
    if (ridge[static_cast<size_t>(i + search)] > ridge[static_cast<size_t>(best)]) best = i + search;
  }
  const double rb = ridge[static_cast<size_t>(best)];
  if (rb < kMinRidge) return false;
  double t_star = (best - search) * kProfileStepPx;
  if (best > 0 && best < 2 * search) {
    const double rm = ridge[static_cast<size_t>(best - 1)], rp = ridge[static_cast<size_t>(best + 1)];
    const double denom = rm - 2.0 * rb + rp;
    if (std::abs(denom) >= 1e-9) t_star += (rm - rp) * 0.5 / denom * kProfileStepPx;
  }
  {
    // The wire's centre, midway between where the profile falls half way to either flank: a
    // highlight on the lit side of the wire does not pull it.
    const double peak = at(t_star);
    auto crossing = [&](double dir) {
      const double base = at(t_star + dir * flank);
      const double level = 0.5 * (peak + base);
      double prev_t = t_star, prev_v = peak;
      for (double t = t_star + dir * kProfileStepPx; dir * (t - t_star) <= flank + 1e-9; t += dir * kProfileStepPx) {
        const double v = at(t);
        if (v <= level) return prev_t + (t - prev_t) * (prev_v - level) / std::max(1e-9, prev_v - v);
        prev_t = t;
        prev_v = v;
      }
      return t_star + dir * flank;
    };
    t_star = 0.5 * (crossing(-1.0) + crossing(1.0));
  }
  out.board = s.p;
  out.image = {c.first + t_star * nx, c.second + t_star * ny};
  out.normal = {nx, ny};
  out.radial = s.radial;
  out.inner = s.inner;
  out.e = s.d;
  return true;
}

double residual_px(const Matrix3& h, const cv::Point2f& b, const cv::Point2f& i) {
  const Point2d q = project_point(h, b.x, b.y);
  return std::hypot(q.first - i.x, q.second - i.y);
}

bool finite_matrix(const Matrix3& h) {
  for (const auto& row : h)
    for (const double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Gauss-Newton on the distances of the ridges from the projected wires, measured across the
// wires, with Tukey weights from the spread of those distances. The wires are seen through the
// lens; with N = 9 its k1 is fitted together with the homography, with N = 8 it stays. The radii
// of the inner treble and double wires are fitted too: they add where the rings lie, not how
// large the board is.
template <int N>
Matrix3 fit_normal_distances(const std::vector<RidgeMatch>& found, const Matrix3& start, RadialLens& lens, InnerRadii& radii) {
  constexpr int P = N + 2;
  // Board millimetres scaled to the double's radius keep the normal equations balanced.
  constexpr double kScale = 170.0;
  auto board_of = [&](const RidgeMatch& m) {
    return m.inner >= 0 ? m.e * radii[static_cast<size_t>(m.inner)] : m.board;
  };
  double g[3][3];
  for (size_t i = 0; i < 3; ++i) {
    g[i][0] = start[i][0] * kScale / start[2][2];
    g[i][1] = start[i][1] * kScale / start[2][2];
    g[i][2] = start[i][2] / start[2][2];
  }
  const size_t n = found.size();
  const double f2 = lens.f * lens.f;
  std::vector<double> res(n), a;
  for (int iter = 0; iter < kFitIterations; ++iter) {
    for (size_t k = 0; k < n; ++k) {
      const cv::Point2d b = board_of(found[k]);
      const double x = b.x / kScale, y = b.y / kScale;
      const double w = g[2][0] * x + g[2][1] * y + g[2][2];
      const Point2d p = lens.distort({(g[0][0] * x + g[0][1] * y + g[0][2]) / w, (g[1][0] * x + g[1][1] * y + g[1][2]) / w});
      res[k] = found[k].normal.x * (p.first - found[k].image.x) + found[k].normal.y * (p.second - found[k].image.y);
    }
    // The spread of the ring wires sets the weights: radial ones are too often bent or faint.
    a.clear();
    for (size_t k = 0; k < n; ++k)
      if (!found[k].radial) a.push_back(std::abs(res[k]));
    if (a.empty())
      for (size_t k = 0; k < n; ++k) a.push_back(std::abs(res[k]));
    std::nth_element(a.begin(), a.begin() + static_cast<long>(a.size() / 2), a.end());
    const double c = kTukey * std::max(kMinSigmaPx, 1.4826 * a[a.size() / 2]);
    cv::Matx<double, P, P> jtj = cv::Matx<double, P, P>::zeros();
    cv::Matx<double, P, 1> jtr = cv::Matx<double, P, 1>::zeros();
    for (size_t k = 0; k < n; ++k) {
      if (std::abs(res[k]) >= c) continue;
      const double q = 1.0 - (res[k] / c) * (res[k] / c);
      const double wt = q * q * (found[k].radial ? kRadialWireWeight : 1.0);
      const cv::Point2d b = board_of(found[k]);
      const double x = b.x / kScale, y = b.y / kScale;
      const double w = g[2][0] * x + g[2][1] * y + g[2][2];
      const double u = (g[0][0] * x + g[0][1] * y + g[0][2]) / w, v = (g[1][0] * x + g[1][1] * y + g[1][2]) / w;
      double nx = found[k].normal.x, ny = found[k].normal.y;
      double jrow[11] = {};
      if (lens.k1 != 0.0 || N == 9) {
        // The normal carried back through the lens: the lens's Jacobian is symmetric.
        const double dx = u - lens.cx, dy = v - lens.cy, r2 = (dx * dx + dy * dy) / f2;
        const double s = 1.0 + lens.k1 * r2, t = 2.0 * lens.k1 / f2;
        jrow[8] = (nx * dx + ny * dy) * r2;
        const double mx = (s + t * dx * dx) * nx + t * dx * dy * ny, my = t * dx * dy * nx + (s + t * dy * dy) * ny;
        nx = mx;
        ny = my;
      }
      const double p[3] = {x, y, 1.0};
      for (int j = 0; j < 3; ++j) {
        jrow[j] = nx * p[j] / w;
        jrow[3 + j] = ny * p[j] / w;
      }
      jrow[6] = -(nx * u + ny * v) * x / w;
      jrow[7] = -(nx * u + ny * v) * y / w;
      if (found[k].inner >= 0) {
        // Along the ring's radius (in the same scaled millimetres).
        const double ex = found[k].e.x, ey = found[k].e.y;
        jrow[9 + found[k].inner] = (nx * ((g[0][0] - u * g[2][0]) * ex + (g[0][1] - u * g[2][1]) * ey) +
                                    ny * ((g[1][0] - v * g[2][0]) * ex + (g[1][1] - v * g[2][1]) * ey)) / w;
      }
      // Parameters: the homography's eight, k1 with N = 9, then the two inner radii.
      auto column = [](int r) { return r < N ? r : 9 + (r - N); };
      for (int r = 0; r < P; ++r) {
        jtr(r) += wt * jrow[column(r)] * res[k];
        for (int col = 0; col < P; ++col) jtj(r, col) += wt * jrow[column(r)] * jrow[column(col)];
      }
    }
    cv::Matx<double, P, 1> step;
    if (!cv::solve(jtj, jtr, step, cv::DECOMP_SVD)) break;
    for (int j = 0; j < 3; ++j) {
      g[0][j] -= step(j);
      g[1][j] -= step(3 + j);
    }
    g[2][0] -= step(6);
    g[2][1] -= step(7);
    if constexpr (N == 9) lens.k1 -= step(8);
    for (size_t i = 0; i < 2; ++i)
      radii[i] = std::clamp(radii[i] - kScale * step(N + static_cast<int>(i)), kInnerMinMm[i], kInnerMaxMm[i]);
  }
  Matrix3 out{};
  for (size_t i = 0; i < 3; ++i) {
    out[i][0] = g[i][0] / kScale;
    out[i][1] = g[i][1] / kScale;
    out[i][2] = g[i][2];
  }
  return out;
}

// Ridges of every stride-th model sample; of the inner treble and double wires (at radii) only
// with inner.
std::vector<RidgeMatch> find_ridges(const cv::Mat& gray, const Matrix3& h, const RadialLens& lens, bool bright,
                                    size_t stride = 1, bool inner = false, const InnerRadii& radii = kInnerWiresMm) {
  std::vector<RidgeMatch> found;
  const std::vector<WireSample>& model = wire_ridge_model();
  for (size_t i = 0; i < model.size(); i += stride) {
    if (!inner && model[i].inner >= 0) continue;
    RidgeMatch r;
    if (find_ridge(gray, h, lens, model[i], bright, r, radii)) found.push_back(r);
  }
  return found;
}

double ring_shift_px(const Matrix3& a, const Matrix3& b, const RadialLens& lens_a = {}, const RadialLens& lens_b = {}) {
  double shift = 0.0;
  for (const double deg : {0.0, 90.0, 180.0, 270.0}) {
    const double r = deg * CV_PI / 180.0;
    const Point2d p = project_through_lens(a, lens_a, 170.0 * std::cos(r), 170.0 * std::sin(r));
    const Point2d q = project_through_lens(b, lens_b, 170.0 * std::cos(r), 170.0 * std::sin(r));
    shift = std::max(shift, std::hypot(p.first - q.first, p.second - q.second));
  }
  return shift;
}

// Polished wires show bright; the darker polarity is for wires duller than their beds.
bool bright_wires(const cv::Mat& gray, const Matrix3& h) {
  const RadialLens none;
  return 2 * find_ridges(gray, h, none, true, 4).size() >= find_ridges(gray, h, none, false, 4).size();
}

// Root mean square distance across the ring wires of nominal radius of their ridges from the
// wires seen through h and the lens, each distance capped at the inlier limit; the ridge count
// in count.
double capped_ring_rms_px(const cv::Mat& gray, const Matrix3& h, const RadialLens& lens, bool bright, int& count) {
  double sum = 0.0;
  count = 0;
  for (const RidgeMatch& m : find_ridges(gray, h, lens, bright)) {
    if (m.radial) continue;
    const Point2d q = project_through_lens(h, lens, m.board.x, m.board.y);
    const double d = std::min(kInlierPx, std::abs(m.normal.x * (q.first - m.image.x) + m.normal.y * (q.second - m.image.y)));
    sum += d * d;
    ++count;
  }
  return count > 0 ? std::sqrt(sum / count) : kInlierPx;
}

}  // namespace

const std::vector<WireSample>& wire_ridge_model() {
  static const std::vector<WireSample> model = make_model();
  return model;
}

bool match_wire_ridge(const cv::Mat& gray, const Matrix3& h, const WireSample& s, bool bright, EdgeMatches& matches) {
  RidgeMatch r;
  if (!find_ridge(gray, h, RadialLens{}, s, bright, r)) return false;
  matches.board.emplace_back(static_cast<float>(r.board.x), static_cast<float>(r.board.y));
  matches.image.emplace_back(static_cast<float>(r.image.x), static_cast<float>(r.image.y));
  return true;
}

Matrix3 refine_on_wire_ridges(const cv::Mat& gray, const Matrix3& initial, nlohmann::json& report) {
  const bool bright = bright_wires(gray, initial);
  RadialLens none;
  InnerRadii radii = kInnerWiresMm;
  Matrix3 h = initial;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const std::vector<RidgeMatch> found = find_ridges(gray, h, none, bright);
    if (static_cast<int>(found.size()) < kMinMatches) throw CalibrationError("TOO_FEW_EDGE_MATCHES");
    const Matrix3 fitted = fit_normal_distances<8>(found, h, none, radii);
    if (!finite_matrix(fitted)) throw CalibrationError("REFINEMENT_FAILED");
    const double shift = ring_shift_px(h, fitted);
    h = fitted;
    if (shift < kSettledPx) break;
  }
  EdgeMatches all;
  for (const WireSample& s : wire_ridge_model())
    if (s.inner < 0) match_wire_ridge(gray, h, s, bright, all);
  if (static_cast<int>(all.board.size()) < kMinMatches) throw CalibrationError("TOO_FEW_EDGE_MATCHES");
  std::vector<uchar> mask(all.board.size());
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = residual_px(h, all.board[i], all.image[i]) <= kInlierPx ? 1 : 0;
  report = refinement_pass_report(3, all, h, mask);
  return h;
}

LensFit fit_radial_lens_on_wire_ridges(const cv::Mat& gray, const Matrix3& initial, const Matrix3& start, double start_k1) {
  LensFit out;
  out.h = initial;
  out.lens = RadialLens::for_image(gray.size());
  const bool bright = bright_wires(gray, initial);
  int count = 0;
  out.homography_rms_px = out.rms_px = capped_ring_rms_px(gray, initial, out.lens, bright, count);
  if (count < kMinMatches) return out;

  // Passes on the wires of nominal radius, or on all five ring wires (inner radii fitted),
  // from h and lens until they settle; false where the fit fails.
  auto settle = [&](bool with_inner, Matrix3& h, RadialLens& lens, InnerRadii& radii, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
      const std::vector<RidgeMatch> found = find_ridges(gray, h, lens, bright, 1, with_inner, radii);
      if (static_cast<int>(found.size()) < kMinMatches) return false;
      RadialLens next = lens;
      const Matrix3 fitted = fit_normal_distances<9>(found, h, next, radii);
      if (!finite_matrix(fitted) || !(std::abs(next.k1) <= kMaxLensK1)) return false;
      const double shift = ring_shift_px(h, fitted, lens, next);
      h = fitted;
      lens = next;
      if (shift < kSettledPx) break;
    }
    return true;
  };
  RadialLens lens = out.lens;
  lens.k1 = start_k1;
  InnerRadii radii = kInnerWiresMm;
  Matrix3 h = start;
  if (!settle(false, h, lens, radii, kMaxPasses)) return out;
  // The inner treble and double wires check the fit: where they would move the rings clearly,
  // the outer wires were misread over part of the ring (a blade's dark side under a rim light,
  // lettering beside the double), and all five ring wires make the fit.
  {
    Matrix3 joint = h;
    RadialLens joint_lens = lens;
    InnerRadii joint_radii = kInnerWiresMm;
    if (settle(true, joint, joint_lens, joint_radii, 1) && ring_shift_px(h, joint, lens, joint_lens) > kInnerCheckPx &&
        settle(true, joint, joint_lens, joint_radii, kMaxPasses)) {
      h = joint;
      lens = joint_lens;
    }
  }
  const double rms = capped_ring_rms_px(gray, h, lens, bright, count);
  if (count < kMinMatches) return out;
  out.rms_px = rms;
  out.fitted_k1 = lens.k1;
  // Kept only where it brings the ring wires clearly closer than the homography alone, and only
  // barrel-wise: a board whose rings differ from the model's radii by half a millimetre fits a
  // small pincushion term (real boards' photos give k1 +0.15 … +0.28 from that alone).
  if (lens.k1 < 0.0 && rms <= kLensGain * out.homography_rms_px && out.homography_rms_px - rms >= kLensMinGainPx) {
    out.h = h;
    out.lens = lens;
  }
  return out;
}

}  // namespace arwk
