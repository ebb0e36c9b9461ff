/*
 * Paints the procedural textures of a rendered scene: the number ring, the wear and dart holes of
 * the beds, the wall and a tile of bristle flecks. The accessors at the end pack the layout values
 * that a maker reads into a byte key and run the maker only when its cache has no entry for that
 * key. The layout-based makers work in board millimetres with the bull at the origin and shift and
 * scale to pixels when drawing. Their random draws come from one sequence seeded by the layout, so
 * an added, removed or reordered draw changes what is drawn after it.
 */
#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <opencv2/imgproc.hpp>

#include "scene/detail.h"

namespace arwk::scene::detail {

namespace {

// Scale of the ring art and of the hole map. WearMap has no field for it, so a reader of holes
// depends on the 4 px/mm stated in its declaration.
constexpr double kArtPxPerMm = 4.0;
// The wall is drawn at 1 px/mm, so these half extents give a texture of 3000 by 2600 pixels.
constexpr double kWallHalfWidthMm = 1500.0;
constexpr double kWallHalfHeightMm = 1300.0;

// Appends the raw bytes of the double. Each value takes the same number of bytes, so neighbouring
// values cannot run together, and keys match only when the values are bit for bit equal.
void put(std::string& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

// A small cache of textures by key; the newest few are kept.
template <typename T, typename Make>
std::shared_ptr<const T> cached(const std::string& key, Make make) {
  // The lock is held while make() runs, so a second thread asking for the same texture waits for
  // it instead of building it again. A maker must not ask for a texture from its own cache, as it
  // would lock the same mutex twice.
  static std::mutex mutex;
  static std::list<std::pair<std::string, std::shared_ptr<const T>>> kept;
  std::lock_guard lock(mutex);
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->first == key) {
      // Moves the entry to the front without copying it, which keeps the list in order of last
      // use.
      kept.splice(kept.begin(), kept, it);
      return kept.front().second;
    }
  kept.emplace_front(key, std::make_shared<T>(make()));
  // Drops the entry unused for longest once there are nine. Callers that still hold its shared
  // pointer keep the texture alive.
  if (kept.size() > 8) kept.pop_back();
  return kept.front().second;
}

// Tints multiplied by noise can leave 0..1, and this brings each channel back before the
// conversion to 8 bits.
cv::Vec3d clamp01(const cv::Vec3d& c) {
  return {std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0)};
}

// The alpha of 255 marks a drawn pixel as opaque in the 4-channel ring art; drawing on the
// 3-channel wall ignores it.
cv::Scalar to_scalar(const cv::Vec3d& c, double alpha = 255.0) {
  return cv::Scalar(255.0 * c[0], 255.0 * c[1], 255.0 * c[2], alpha);
}

// Text drawn centred on a board point, turned by rot_deg (0: upright), into a 4-channel art
// texture in which px = (mm + half) · scale.
void stamp_text(cv::Mat& art, const std::string& text, cv::Point2d centre_mm, double half_mm, double scale,
                double height_mm, double rot_deg, const cv::Scalar& colour, double stroke) {
  const int font = cv::FONT_HERSHEY_DUPLEX;
  int base = 0;
  const cv::Size unit = cv::getTextSize(text, font, 1.0, 1, &base);
  // The text height at font scale 1 gives the scale for the wanted height: 8.5 mm at 4 px/mm asks
  // for 34 px, so the scale is 34 / unit.height.
  const double fs = height_mm * scale / std::max(1, unit.height);
  const int thick = std::max(1, static_cast<int>(std::lround(stroke * scale)));
  const cv::Size ts = cv::getTextSize(text, font, fs, thick, &base);
  // Room for the stroke width and its soft edge, which would otherwise be cut at the patch border.
  const int pad = thick + 4;
  cv::Mat patch(ts.height + base + 2 * pad, ts.width + 2 * pad, CV_8U, cv::Scalar(0));
  cv::putText(patch, text, {pad, pad + ts.height}, font, fs, cv::Scalar(255), thick, cv::LINE_AA);
  const cv::Point2f pc(0.5f * patch.cols, 0.5f * patch.rows);
  // A square as wide as the patch diagonal holds the text at whatever angle it is turned.
  const int side = static_cast<int>(std::ceil(std::hypot(patch.cols, patch.rows)));
  // OpenCV turns counter-clockwise for positive angles, so the minus sign makes rot_deg clockwise
  // in the image. The two lines below then move the patch centre to the centre of the square.
  cv::Mat rot = cv::getRotationMatrix2D(pc, -rot_deg, 1.0);
  rot.at<double>(0, 2) += 0.5 * side - pc.x;
  rot.at<double>(1, 2) += 0.5 * side - pc.y;
  cv::Mat turned;
  cv::warpAffine(patch, turned, rot, {side, side}, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  // Top left corner of the square, chosen so that its centre falls on centre_mm. It may lie
  // outside the art, which is why the loops test each row and column.
  const int ox = static_cast<int>(std::lround((centre_mm.x + half_mm) * scale - 0.5 * side));
  const int oy = static_cast<int>(std::lround((centre_mm.y + half_mm) * scale - 0.5 * side));
  for (int y = 0; y < side; ++y) {
    const int ty = oy + y;
    if (ty < 0 || ty >= art.rows) continue;
    const uchar* m = turned.ptr<uchar>(y);
    cv::Vec4b* row = art.ptr<cv::Vec4b>(ty);
    for (int x = 0; x < side; ++x) {
      const int tx = ox + x;
      if (tx < 0 || tx >= art.cols || !m[x]) continue;
      const double a = m[x] / 255.0;
      cv::Vec4b& d = row[tx];
      for (int c = 0; c < 3; ++c) d[c] = cv::saturate_cast<uchar>(d[c] * (1 - a) + colour[c] * a);
      // Keeps the larger coverage, so the soft edge of one stamp cannot make an opaque pixel below
      // it transparent again.
      d[3] = std::max(d[3], m[x]);
    }
  }
}

RingArt make_ring_art(const BoardLayout& b) {
  RingArt art;
  art.px_per_mm = kArtPxPerMm;
  // The texture reaches 4 mm past the surround, so that its edge lies outside the ring.
  art.half_mm = b.surround_radius_mm + 4.0;
  const double s = art.px_per_mm, h = art.half_mm;
  const int size = static_cast<int>(std::ceil(2.0 * h * s));
  // Starts fully transparent; a layout without outer wire and lettering keeps it that way.
  art.bgra = cv::Mat(size, size, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  cv::RNG rng(mix_seed(b.detail_seed, 0xA27, 0, 0));
  // Fixed-point coordinates with 4 fractional bits: the factor 16 belongs to the shift argument 4
  // of the circle calls, and radii need the same factor.
  auto px = [&](cv::Point2d p) { return cv::Point(cvRound((p.x + h) * s * 16), cvRound((p.y + h) * s * 16)); };
  const cv::Scalar wire = to_scalar({0.86, 0.87, 0.88});
  if (b.outer_wire) {
    // The wire runs just outside the numbers but stays 3 mm inside the surround. With a number
    // radius of 200, a height of 20 and a surround of 225 it lies at min(200 + 11 + 3, 222) = 214
    // mm.
    const double r = std::min(b.number_radius_mm + 0.55 * b.number_height_mm + 3.0, b.surround_radius_mm - 3.0);
    cv::circle(art.bgra, px({0, 0}), cvRound(r * s * 16), wire, std::max(1, cvRound(1.2 * s)), cv::LINE_AA, 4);
  }
  if (b.lettering) {
    // Wire numbers: thin strokes, upright as on a board.
    for (int i = 0; i < 20; ++i)
      stamp_text(art.bgra, std::to_string(kSectorOrder[i]), board_point(b.number_radius_mm, 18.0 * i), h, s,
                 0.85 * b.number_height_mm, rng.uniform(-3.0, 3.0), wire, 1.3);
    // Printed lettering along the ring on both sides, read from the outside in.
    static const char* kWords[] = {"TOURNAMENT", "BRISTLE", "MATCH PLAY", "SISAL", "CHAMPION", "PRO SERIES"};
    // Between the double and the numbers.
    const double r = b.ring_radii_mm[5] + 0.5 * (b.number_radius_mm - 0.45 * b.number_height_mm - b.ring_radii_mm[5]);
    const cv::Scalar cream = to_scalar({0.80, 0.88, 0.92});
    for (double centre : {270.0, 90.0}) {
      // The upper bound of an integer uniform() is exclusive, so 0 to 5 are drawn and the bound
      // must follow the number of words.
      const std::string word = kWords[rng.uniform(0, 6)];
      const double letter_deg = 4.2;
      // Centres the word on its angle: SISAL has 4 gaps of 4.2 degrees, so around 270 it runs from
      // 261.6 to 278.4.
      const double start = centre - 0.5 * letter_deg * (word.size() - 1);
      for (size_t k = 0; k < word.size(); ++k) {
        // Tops outward: the left side reads upward, the right side downward.
        const double a = start + letter_deg * k;
        stamp_text(art.bgra, std::string(1, word[k]), board_point(r, a), h, s, 8.5, a, cream, 1.9);
      }
    }
    // Two round logos between the numbers.
    for (double a : {351.0, 225.0}) {
      // Numbers stand at multiples of 18 degrees; 351 and 225 are 19.5 and 12.5 steps, halfway
      // between two of them.
      const cv::Point2d c = board_point(b.number_radius_mm + 2.0, a);
      cv::circle(art.bgra, px(c), cvRound(11.0 * s * 16), to_scalar({0.10, 0.10, 0.75}), cv::FILLED, cv::LINE_AA, 4);
      cv::circle(art.bgra, px(c), cvRound(10.0 * s * 16), to_scalar({0.85, 0.88, 0.90}), std::max(1, cvRound(1.2 * s)),
                 cv::LINE_AA, 4);
      stamp_text(art.bgra, "A", c, h, s, 10.0, 0.0, to_scalar({0.90, 0.92, 0.93}), 2.0);
    }
  }
  return art;
}

// Fills two maps over the same square of side 2 · half_mm: soft worn patches at 1 px/mm and single
// holes at 4 px/mm. Both come from the same list of spots, so holes gather where the patches are
// strong.
WearMap make_wear(const BoardLayout& b) {
  WearMap w;
  w.half_mm = b.ring_radii_mm[5] + 4.0;
  const int n1 = static_cast<int>(std::ceil(2 * w.half_mm));
  w.patches = cv::Mat(n1, n1, CV_32F, cv::Scalar(0));
  const int n4 = static_cast<int>(std::ceil(2 * w.half_mm * kArtPxPerMm));
  w.holes = cv::Mat(n4, n4, CV_8U, cv::Scalar(0));
  cv::RNG rng(mix_seed(b.detail_seed, 0x3EA2, 0, 0));
  // Worn where darts land most: the 20, its neighbours, the 19 and the bull.
  struct Spot {
    cv::Point2d c;
    double sigma, amount;
  };
  std::vector<Spot> spots;
  const cv::Point2d hot[] = {board_point(102, 0), board_point(135, 0), board_point(60, 0), board_point(102, 198),
                             board_point(120, 342), board_point(110, 18), {0.0, 0.0}, board_point(165, 0)};
  for (const cv::Point2d& c : hot)
    spots.push_back({c + cv::Point2d(rng.gaussian(6.0), rng.gaussian(6.0)), rng.uniform(8.0, 22.0), rng.uniform(0.4, 1.0)});
  // Six weaker spots at random places. The square root spreads them evenly over the area instead
  // of crowding the centre, and the lower bound 0.02 keeps them at least sqrt(0.02) · 165 = 23 mm
  // from the bull.
  for (int i = 0; i < 6; ++i)
    spots.push_back({board_point(std::sqrt(rng.uniform(0.02, 1.0)) * 165.0, rng.uniform(0.0, 360.0)),
                     rng.uniform(6.0, 18.0), rng.uniform(0.2, 0.6)});
  for (const Spot& sp : spots) {
    // At three deviations the Gaussian has fallen to about 0.011, so cutting it off there leaves
    // no visible edge.
    const int r = static_cast<int>(3 * sp.sigma);
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x) {
        const int ix = static_cast<int>(std::lround(sp.c.x + w.half_mm)) + x, iy = static_cast<int>(std::lround(sp.c.y + w.half_mm)) + y;
        if (ix < 0 || iy < 0 || ix >= n1 || iy >= n1) continue;
        // Overlapping spots add up here and can pass 1 until the cap after the loop.
        w.patches.at<float>(iy, ix) += static_cast<float>(sp.amount * std::exp(-(x * x + y * y) / (2 * sp.sigma * sp.sigma)));
      }
    // Holes around each spot, more where it is worn most.
    const int holes = static_cast<int>(b.wear * 260.0 * sp.amount);
    // A wear of 0.5 and an amount of 1 give 130 holes. With zero wear there are none, while the
    // patches are filled regardless of wear.
    for (int k = 0; k < holes; ++k) {
      const cv::Point2d q = sp.c + cv::Point2d(rng.gaussian(1.3 * sp.sigma), rng.gaussian(1.3 * sp.sigma));
      // The last factor 4 is the fixed-point scale for the shift argument 2, separate from
      // kArtPxPerMm. The radius is in pixels, so 1.2 to 2.4 means 0.3 to 0.6 mm.
      cv::circle(w.holes, cv::Point(cvRound((q.x + w.half_mm) * kArtPxPerMm * 4), cvRound((q.y + w.half_mm) * kArtPxPerMm * 4)),
                 cvRound(rng.uniform(1.2, 2.4) * 4), cv::Scalar(rng.uniform(150, 255)), cv::FILLED, cv::LINE_AA, 2);
    }
  }
  cv::min(w.patches, 1.0, w.patches);
  return w;
}

// Mottled low-frequency noise, zero mean and unit deviation, of the given size.
cv::Mat mottle(cv::Size size, double sigma_px, cv::RNG& rng) {
  // A wide blur is costly at full size, so the noise is made small, blurred by about 3 px and
  // enlarged. For a sigma of 60, f is 20 and a 3000 by 2600 wall starts from 150 by 130 samples.
  const double f = std::max(1.0, sigma_px / 3.0);
  cv::Mat small(std::max(2, static_cast<int>(size.height / f)), std::max(2, static_cast<int>(size.width / f)), CV_32F);
  rng.fill(small, cv::RNG::NORMAL, 0.0, 1.0);
  cv::GaussianBlur(small, small, cv::Size(0, 0), sigma_px / f);
  cv::Scalar m, d;
  cv::meanStdDev(small, m, d);
  // The lower limit on the deviation avoids a division by zero for a flat field.
  small = (small - m[0]) / std::max(1e-6, d[0]);
  cv::Mat out;
  cv::resize(small, out, size, 0, 0, cv::INTER_LINEAR);
  return out;
}

WallArt make_wall(const BoardLayout& b) {
  WallArt wa;
  const int W = static_cast<int>(2 * kWallHalfWidthMm), H = static_cast<int>(2 * kWallHalfHeightMm);
  wa.origin_mm = {-kWallHalfWidthMm, -kWallHalfHeightMm};
  // The wall kind is part of the seed, so two kinds with the same detail_seed also differ in
  // posters, writing and holes.
  cv::RNG rng(mix_seed(b.detail_seed, 0x3A11, static_cast<int>(b.wall), 0));
  cv::Mat f(H, W, CV_32FC3);
  const cv::Vec3d tint = b.wall_bgr;
  cv::Mat fine(H, W, CV_32F);
  rng.fill(fine, cv::RNG::NORMAL, 0.0, 1.0);
  // The blur also narrows the spread of the noise below 1, so the grain factors used further down
  // act more weakly than their numbers suggest.
  cv::GaussianBlur(fine, fine, cv::Size(0, 0), 0.8);
  const cv::Mat blot = mottle({W, H}, 60.0, rng);
  switch (b.wall) {
    case WallKind::brick: {
      // True for one of the three values 0, 1 and 2: a third of the brick walls are painted, with
      // bricks and joints close to the wall tint.
      const bool painted = rng.uniform(0, 3) == 0;
      const double bw = 215.0, bh = 65.0, mortar = 10.0;
      const cv::Vec3d base = painted ? tint * 1.15 : cv::Vec3d(0.22, 0.30, 0.52);
      const cv::Vec3d joint = painted ? tint * 0.95 : cv::Vec3d(0.62, 0.66, 0.68);
      // Whole courses plus two spare: 2600 / 75 gives 34 + 2 rows and 3000 / 225 gives 13 + 2
      // columns. The spares cover the cut bricks at the edge and the half-brick shift.
      const int rows = static_cast<int>(H / (bh + mortar)) + 2, cols = static_cast<int>(W / (bw + mortar)) + 2;
      std::vector<double> tone(static_cast<size_t>(rows * cols));
      for (double& t : tone) t = rng.uniform(painted ? 0.95 : 0.78, painted ? 1.05 : 1.2);
      for (int y = 0; y < H; ++y) {
        const int row = static_cast<int>(y / (bh + mortar));
        const double in_y = std::fmod(y, bh + mortar);
        // Odd courses move by half a brick and joint, 112.5 px, so that vertical joints do not
        // line up.
        const double shift = row % 2 ? 0.5 * (bw + mortar) : 0.0;
        cv::Vec3f* o = f.ptr<cv::Vec3f>(y);
        const float* n = fine.ptr<float>(y);
        const float* bl = blot.ptr<float>(y);
        for (int x = 0; x < W; ++x) {
          const double xs = x + shift;
          const int col = static_cast<int>(xs / (bw + mortar));
          const double in_x = std::fmod(xs, bw + mortar);
          // The first 10 px of each 225 by 75 cell are mortar on the left and at the top; the rest
          // is brick.
          const bool is_joint = in_x < mortar || in_y < mortar;
          cv::Vec3d c = is_joint ? joint * (1.0 + 0.05 * n[x])
                                 : base * (tone[static_cast<size_t>((row % rows) * cols + col % cols)] * (1.0 + 0.07 * n[x] + 0.04 * bl[x]));
          o[x] = cv::Vec3f(clamp01(c));
        }
      }
      break;
    }
    case WallKind::wood: {
      std::vector<double> edges{0.0};
      while (edges.back() < W) edges.push_back(edges.back() + rng.uniform(90.0, 150.0));
      // One tone and grain per plank. The last edge lies at or beyond the wall's width, so it only
      // closes the last visible plank.
      std::vector<double> tone(edges.size()), freq(edges.size()), phase(edges.size());
      for (size_t i = 0; i < edges.size(); ++i) {
        tone[i] = rng.uniform(0.8, 1.15);
        freq[i] = rng.uniform(0.15, 0.4);
        phase[i] = rng.uniform(0.0, 6.28);
      }
      const cv::Vec3d wood = cv::Vec3d(0.22, 0.38, 0.58) * 0.5 + tint * 0.3;
      for (int y = 0; y < H; ++y) {
        cv::Vec3f* o = f.ptr<cv::Vec3f>(y);
        const float* n = fine.ptr<float>(y);
        const float* bl = blot.ptr<float>(y);
        // The plank index restarts with each row and then only moves forward, as x grows.
        size_t p = 0;
        for (int x = 0; x < W; ++x) {
          while (p + 1 < edges.size() && x >= edges[p + 1]) ++p;
          const double in_x = x - edges[p];
          // Grain lines across the plank, 16 to 42 px apart for these frequencies. The blotches
          // bend them and the small y term slants them.
          const double grain = std::sin(freq[p] * in_x + 2.0 * bl[x] + phase[p] + 0.004 * y);
          cv::Vec3d c = wood * (tone[p] * (1.0 + 0.08 * grain + 0.05 * n[x]));
          // A dark gap 3 px wide at the left edge of each plank.
          if (in_x < 3.0) c *= 0.45;
          o[x] = cv::Vec3f(clamp01(c));
        }
      }
      break;
    }
    case WallKind::plaster:
    case WallKind::plain: {
      // Plain walls share this loop with both factors at zero, which leaves the bare tint.
      const double blotch = b.wall == WallKind::plaster ? 0.05 : 0.0;
      const double grain = b.wall == WallKind::plaster ? 0.035 : 0.0;
      for (int y = 0; y < H; ++y) {
        cv::Vec3f* o = f.ptr<cv::Vec3f>(y);
        const float* n = fine.ptr<float>(y);
        const float* bl = blot.ptr<float>(y);
        for (int x = 0; x < W; ++x) o[x] = cv::Vec3f(clamp01(tint * (1.0 + grain * n[x] + blotch * bl[x])));
      }
      break;
    }
  }
  f.convertTo(wa.bgr, CV_8UC3, 255.0);
  auto to_px = [&](cv::Point2d mm) { return cv::Point(cvRound(mm.x - wa.origin_mm.x), cvRound(mm.y - wa.origin_mm.y)); };
  // Radius around the bull that posters must leave free, measured from the catch ring when there
  // is one and otherwise from the surround.
  const double keep_clear = b.catch_ring_radius_mm > 0 ? b.catch_ring_radius_mm + 30.0 : b.surround_radius_mm + 50.0;
  // Posters and sheets: a pale sheet with blocks of colour and lines of text.
  for (int i = 0; i < b.posters; ++i) {
    // A poster that finds no free place in 30 attempts is left out, so b.posters is an upper
    // limit.
    for (int attempt = 0; attempt < 30; ++attempt) {
      const double w = rng.uniform(180.0, 520.0), hgt = w * rng.uniform(1.0, 1.5);
      // These ranges keep a sheet on the wall: the tallest is 520 · 1.5 = 780 mm, and 900 + 390 =
      // 1290 stays below 1300.
      const cv::Point2d c(rng.uniform(-1100.0, 1100.0), rng.uniform(-900.0, 900.0));
      // Distance from the bull to the nearest point of the sheet. A 400 by 500 sheet centred at
      // (600, 100) gives hypot(400, 0) = 400.
      const double near = std::hypot(std::max(0.0, std::abs(c.x) - 0.5 * w), std::max(0.0, std::abs(c.y) - 0.5 * hgt));
      if (near < keep_clear) continue;
      const cv::Rect r(to_px({c.x - 0.5 * w, c.y - 0.5 * hgt}), cv::Size(cvRound(w), cvRound(hgt)));
      const cv::Vec3d paper(rng.uniform(0.75, 0.95), rng.uniform(0.75, 0.95), rng.uniform(0.75, 0.95));
      cv::rectangle(wa.bgr, r, to_scalar(paper), cv::FILLED);
      for (int k = 0; k < 3; ++k) {
        const cv::Vec3d col(rng.uniform(0.05, 0.9), rng.uniform(0.05, 0.9), rng.uniform(0.05, 0.9));
        const cv::Rect block(r.x + cvRound(rng.uniform(0.05, 0.5) * r.width), r.y + cvRound(rng.uniform(0.05, 0.6) * r.height),
                             cvRound(rng.uniform(0.2, 0.45) * r.width), cvRound(rng.uniform(0.1, 0.3) * r.height));
        cv::rectangle(wa.bgr, block & r, to_scalar(col), cv::FILLED);
      }
      static const char* kLines[] = {"LIGA", "FREITAG 19 UHR", "TURNIER", "501 DOUBLE OUT", "VEREIN", "SPIELPLAN"};
      for (int k = 0; k < 4; ++k) {
        const double th = rng.uniform(0.04, 0.09) * w;
        cv::putText(wa.bgr, kLines[rng.uniform(0, 6)], {r.x + cvRound(0.06 * w), r.y + cvRound((0.25 + 0.18 * k) * hgt)},
                    cv::FONT_HERSHEY_SIMPLEX, th / 22.0, cv::Scalar(30, 30, 30), std::max(1, cvRound(th / 8.0)), cv::LINE_AA);
      }
      break;
    }
  }
  // Scribbles of a marker.
  if (b.writing) {
    const int groups = rng.uniform(3, 7);
    for (int g = 0; g < groups; ++g) {
      cv::Point2d at(rng.uniform(-900.0, 900.0), rng.uniform(-700.0, 800.0));
      // A group too close to the board is dropped and not drawn again elsewhere, so fewer than the
      // 3 to 6 chosen may appear.
      if (std::hypot(at.x, at.y) < keep_clear + 80.0) continue;
      const cv::Scalar ink = rng.uniform(0, 3) == 0 ? cv::Scalar(30, 60, 200) : cv::Scalar(20, 20, 25);
      const int thick = rng.uniform(2, 7);
      for (int s = 0; s < 5; ++s) {
        std::vector<cv::Point> line;
        cv::Point2d p = at + cv::Point2d(rng.uniform(-60.0, 60.0), rng.uniform(-40.0, 40.0));
        double dir = rng.uniform(0.0, 6.28);
        for (int k = 0; k < 14; ++k) {
          line.push_back(to_px(p));
          // Each stroke is a random walk of 14 points whose direction drifts by up to 1.2 radians
          // per step.
          dir += rng.uniform(-1.2, 1.2);
          p += cv::Point2d(std::cos(dir), std::sin(dir)) * rng.uniform(8.0, 22.0);
        }
        cv::polylines(wa.bgr, line, false, ink, thick, cv::LINE_AA);
      }
    }
  }
  // Holes of darts that missed, around the top of the board.
  if (b.wear > 0.0) {
    const double r0 = b.catch_ring_radius_mm > 0 ? b.catch_ring_radius_mm : b.surround_radius_mm;
    const int holes = static_cast<int>(b.wear * 120);
    for (int k = 0; k < holes; ++k) {
      const double a = rng.gaussian(50.0);
      // The absolute value and the 5 mm keep the hole centres outside r0; the angles scatter
      // around 0, the top.
      const cv::Point2d q = board_point(r0 + std::abs(rng.gaussian(50.0)) + 5.0, a);
      cv::circle(wa.bgr, to_px(q), rng.uniform(1, 3), cv::Scalar(25, 30, 35), cv::FILLED, cv::LINE_AA);
    }
  }
  return wa;
}

cv::Mat make_flecks() {
  const int n = 512;
  // A fixed seed: the tile is the same for each layout and needs no key.
  cv::RNG rng(0xF1EC);
  cv::Mat m(n, n, CV_32F, cv::Scalar(0));
  // Short fibre ends in every direction, 0.5–4 mm long.
  const int count = 4000;
  for (int i = 0; i < count; ++i) {
    const cv::Point2d c(rng.uniform(0.0, double(n)), rng.uniform(0.0, double(n)));
    const double a = rng.uniform(0.0, CV_PI), len = rng.uniform(2.0, 16.0);
    const cv::Point2d d(std::cos(a) * 0.5 * len, std::sin(a) * 0.5 * len);
    const double v = rng.uniform(0.35, 1.0);
    // Draws the fleck at the nine shifts of one tile size, so that a line leaving at one edge
    // comes back at the opposite one. A fleck from x = 508 to 516 is also drawn from -4 to 4.
    for (int ox : {-n, 0, n})
      for (int oy : {-n, 0, n}) {
        const cv::Point2d o(ox, oy);
        const cv::Point2d p0 = c - d + o, p1 = c + d + o;
        // Skips copies that lie more than 2 px outside the tile.
        if (std::max(p0.x, p1.x) < -2 || std::min(p0.x, p1.x) > n + 2 || std::max(p0.y, p1.y) < -2 ||
            std::min(p0.y, p1.y) > n + 2)
          continue;
        cv::line(m, cv::Point(cvRound(p0.x * 4), cvRound(p0.y * 4)), cv::Point(cvRound(p1.x * 4), cvRound(p1.y * 4)),
                 cv::Scalar(v), 1, cv::LINE_AA, 2);
      }
  }
  cv::GaussianBlur(m, m, cv::Size(0, 0), 0.8);
  cv::min(m, 1.0, m);
  return m;
}

}  // namespace

std::shared_ptr<const RingArt> ring_art(const BoardLayout& b) {
  std::string key;
  // Must list each layout value that make_ring_art reads; a value left out would return a texture
  // made for another layout. The same holds for the two keys below.
  for (double v : {b.surround_radius_mm, b.number_radius_mm, b.number_height_mm, b.ring_radii_mm[5],
                   double(b.detail_seed), b.lettering ? 1.0 : 0.0, b.outer_wire ? 1.0 : 0.0})
    put(key, v);
  // The lambda refers to b and is only run during this call, so the cache keeps no reference to
  // the layout.
  return cached<RingArt>(key, [&] { return make_ring_art(b); });
}

std::shared_ptr<const WearMap> wear_map(const BoardLayout& b) {
  std::string key;
  for (double v : {b.ring_radii_mm[5], double(b.detail_seed), b.wear}) put(key, v);
  return cached<WearMap>(key, [&] { return make_wear(b); });
}

std::shared_ptr<const WallArt> wall_art(const BoardLayout& b) {
  std::string key;
  for (double v : {double(static_cast<int>(b.wall)), double(b.detail_seed), b.wall_bgr[0], b.wall_bgr[1], b.wall_bgr[2],
                   double(b.posters), b.writing ? 1.0 : 0.0, b.wear, b.catch_ring_radius_mm, b.surround_radius_mm})
    put(key, v);
  return cached<WallArt>(key, [&] { return make_wall(b); });
}

const cv::Mat& fleck_tile() {
  // Built at the first call, once even with several threads, and kept until the program ends, so
  // the returned reference stays valid.
  static const cv::Mat tile = make_flecks();
  return tile;
}

}  // namespace arwk::scene::detail
