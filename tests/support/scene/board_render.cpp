/*
 * Ray-casts the board scene into a float BGR image. A Light becomes weighted point lamps, whose
 * light is tabulated on a coarse grid; each pixel's ray is then tested against wires, face, catch
 * ring, board side and wall, from front to back. The face is the plane z = 0, the side it is seen
 * from has negative z, and the wall lies at the positive board depth. A first pass stores a
 * surface id for each pixel, and a second, which needs those ids complete, resamples pixels where
 * surfaces meet.
 */
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "scene/detail.h"
#include "scene/parallel.h"

namespace arwk::scene::detail {

namespace {

// The grain, fleck, number and hole lookups all convert millimetres with this factor, so changing
// it rescales the fixed 512-pixel grain tile on the board as well.
constexpr double kTexPxPerMm = 4.0;
constexpr double kRingLampZMm = -150.0;

// Bed albedos, BGR.
const cv::Vec3d kBlack{0.050, 0.050, 0.055};
const cv::Vec3d kCream{0.60, 0.79, 0.89};
const cv::Vec3d kRed{0.13, 0.11, 0.74};
const cv::Vec3d kGreen{0.24, 0.50, 0.08};
const cv::Vec3d kSurround{0.035, 0.035, 0.038};
const cv::Vec3d kNumber{0.80, 0.82, 0.82};
const cv::Vec3d kWire{0.86, 0.86, 0.88};
const cv::Vec3d kCatchRing{0.045, 0.045, 0.05};
// Strength of the fibre flecks of a real board in the cream and in the black beds.
constexpr double kCreamFleck = 0.85;
constexpr double kBlackFleck = 0.95;
constexpr double kBlackMottle = 0.018;

inline double fast_hypot(double x, double y) { return std::sqrt(x * x + y * y); }

// Needs a < b. The slope is zero at both ends, so shadow borders and the shading beside wires
// begin without a crease.
double smoothstep(double a, double b, double x) {
  double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Points outside the image take the border value. The 1.001 keeps the truncated index at cols - 2
// or below, so the neighbour at + 1 exists. Needs CV_32F data with at least two rows and two
// columns.
float bilinear(const cv::Mat& m, double x, double y) {
  x = std::clamp(x, 0.0, m.cols - 1.001);
  y = std::clamp(y, 0.0, m.rows - 1.001);
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  double fx = x - x0, fy = y - y0;
  const float* r0 = m.ptr<float>(y0);
  const float* r1 = m.ptr<float>(y0 + 1);
  return static_cast<float>((r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) +
                            (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy);
}

// Unlike bilinear, this reads 0 outside the mask, so a mask has no effect beyond its border. The
// result stays in 0..255 and the caller scales it.
float bilinear_u8(const cv::Mat& m, double x, double y) {
  if (x < 0 || y < 0 || x > m.cols - 2 || y > m.rows - 2) return 0.0f;
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  double fx = x - x0, fy = y - y0;
  const uchar* r0 = m.ptr<uchar>(y0);
  const uchar* r1 = m.ptr<uchar>(y0 + 1);
  return static_cast<float>((r0[x0] * (1 - fx) + r0[x0 + 1] * fx) * (1 - fy) + (r1[x0] * (1 - fx) + r1[x0 + 1] * fx) * fy);
}

// Premultiplied colour and alpha of a 4-channel 8-bit texture, 0..1.
cv::Vec4d bilinear_4u8(const cv::Mat& m, double x, double y) {
  // Fully transparent outside the texture, so the surround's own colour remains there.
  if (x < 0 || y < 0 || x > m.cols - 2 || y > m.rows - 2) return {0, 0, 0, 0};
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  double fx = x - x0, fy = y - y0;
  const cv::Vec4b* r0 = m.ptr<cv::Vec4b>(y0);
  const cv::Vec4b* r1 = m.ptr<cv::Vec4b>(y0 + 1);
  cv::Vec4d out;
  for (int k = 0; k < 4; ++k)
    out[k] = ((r0[x0][k] * (1 - fx) + r0[x0 + 1][k] * fx) * (1 - fy) + (r1[x0][k] * (1 - fx) + r1[x0 + 1][k] * fx) * fy) /
             255.0;
  return out;
}

// Tileable grain of sisal fibre ends, zero mean, unit deviation, 128 mm square.
cv::Mat make_sisal() {
  // The wrapped border is wider than either blur reaches, so the filter sees the opposite edge and
  // the tile repeats without a seam. The fixed seed makes the grain the same for every render.
  const int n = 512, pad = 32;
  cv::RNG rng(0x5151A1);
  auto layer = [&](double sigma) {
    cv::Mat m(n, n, CV_32F), padded, blurred;
    rng.fill(m, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::copyMakeBorder(m, padded, pad, pad, pad, pad, cv::BORDER_WRAP);
    cv::GaussianBlur(padded, blurred, cv::Size(0, 0), sigma);
    cv::Mat out = blurred(cv::Rect(pad, pad, n, n)).clone();
    cv::Scalar mean, dev;
    cv::meanStdDev(out, mean, dev);
    return cv::Mat((out - mean[0]) / dev[0]);
  };
  // Two independent layers of unit deviation mix to about sqrt(0.5625 + 0.0625) = 0.79, so the sum
  // has to be normalised again.
  cv::Mat t = 0.75 * layer(0.7) + 0.25 * layer(2.0);
  cv::Scalar mean, dev;
  cv::meanStdDev(t, mean, dev);
  return cv::Mat((t - mean[0]) / dev[0]);
}

// Built on first use. C++ initialises a function's static once, even if several render threads
// arrive together.
const cv::Mat& sisal_tile() {
  static const cv::Mat tile = make_sisal();
  return tile;
}

float sisal_at(double x, double y) {
  const cv::Mat& t = sisal_tile();
  double px = x * kTexPxPerMm, py = y * kTexPxPerMm;
  // The remainder keeps the sign of its dividend, so points left of or above the bull are moved up
  // by one tile: x = -0.1 mm floors to pixel -1, which becomes 511.
  int ix = static_cast<int>(std::floor(px)) % t.cols, iy = static_cast<int>(std::floor(py)) % t.rows;
  if (ix < 0) ix += t.cols;
  if (iy < 0) iy += t.rows;
  return t.at<float>(iy, ix);
}

// The grain as a camera pixel sees it: averaged over the pixel's footprint on the board
// (spanned by du and dv, mm), on a 3 x 3 grid.
float sisal_over(const cv::Vec3d& p, const cv::Vec3d& du, const cv::Vec3d& dv) {
  double sum = 0.0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      // Steps of -1/3, 0 and 1/3 hit the centres of nine equal cells of the footprint. The wider
      // the footprint, the more the grain averages out, as it does for a distant camera.
      const cv::Vec3d q = p + (i / 3.0) * du + (j / 3.0) * dv;
      sum += sisal_at(q[0], q[1]);
    }
  return static_cast<float>(sum / 9.0);
}

// White numbers on the surround, 0..1, centred at the bull, kTexPxPerMm.
struct NumberMask {
  cv::Mat mask;
  // Half the side of the mask; adding it to a board coordinate moves the origin from the bull to
  // the mask's corner.
  double half_mm = 0.0;
};

NumberMask make_numbers(double radius_mm, double height_mm) {
  NumberMask nm;
  nm.half_mm = radius_mm + 2.0 * height_mm;
  int size = static_cast<int>(std::ceil(2.0 * nm.half_mm * kTexPxPerMm));
  cv::Mat m(size, size, CV_8U, cv::Scalar(0));
  const int font = cv::FONT_HERSHEY_DUPLEX;
  int base = 0;
  // Text height grows linearly with the scale, so measuring once at scale 1 gives the scale for
  // the wanted height.
  cv::Size unit = cv::getTextSize("20", font, 1.0, 2, &base);
  double scale = height_mm * kTexPxPerMm / unit.height;
  int thickness = std::max(2, static_cast<int>(std::lround(scale * 2.6)));
  for (int i = 0; i < 20; ++i) {
    std::string text = std::to_string(kSectorOrder[i]);
    cv::Size ts = cv::getTextSize(text, font, scale, thickness, &base);
    cv::Point2d c = board_point(radius_mm, 18.0 * i);
    // putText takes the lower left corner of the text, hence minus half the width and plus half
    // the height to centre it.
    cv::Point org(static_cast<int>(std::lround((c.x + nm.half_mm) * kTexPxPerMm - ts.width / 2.0)),
                  static_cast<int>(std::lround((c.y + nm.half_mm) * kTexPxPerMm + ts.height / 2.0)));
    cv::putText(m, text, org, font, scale, cv::Scalar(255), thickness, cv::LINE_AA);
  }
  m.convertTo(nm.mask, CV_32F, 1.0 / 255.0);
  cv::GaussianBlur(nm.mask, nm.mask, cv::Size(0, 0), 0.7);
  return nm;
}

// Returns a reference into a cache that lives as long as the program. Map nodes do not move, so
// the reference outlives later insertions and the release of the lock. The lock is held while a
// mask is drawn, so a second caller with the same sizes waits for it instead of drawing another.
const NumberMask& numbers(double radius_mm, double height_mm) {
  static std::mutex mutex;
  static std::map<std::pair<double, double>, NumberMask> cache;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(radius_mm, height_mm);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, make_numbers(radius_mm, height_mm)).first;
  return it->second;
}

// Nearest wire to a board point: lateral distance and the in-plane unit vector from
// the wire toward the point.
struct NearWire {
  double d = 1e9;
  cv::Vec2d lat{1.0, 0.0};
};

// Lateral bend of each radial wire, sampled every millimetre of radius.
struct Bends {
  bool any = false;
  std::array<std::vector<float>, 20> at;
  // Interpolates between the millimetre samples; the clamp keeps i0 + 1 inside the table. The
  // vectors are empty while any is false, so that test has to come first.
  double at_mm(int k, double radius) const {
    if (!any) return 0.0;
    const std::vector<float>& v = at[k];
    const double i = std::clamp(radius, 0.0, double(v.size() - 2));
    const int i0 = static_cast<int>(i);
    const double f = i - i0;
    return v[i0] * (1 - f) + v[i0 + 1] * f;
  }
};

Bends make_bends(const BoardLayout& b) {
  Bends out;
  if (b.wire_bend_mm <= 0.0) return out;
  out.any = true;
  // The table reaches about 3 mm past the double's outer edge: a radius of 170 gives 174 samples,
  // for 0 to 173 mm.
  const int n = static_cast<int>(b.ring_radii_mm[5]) + 4;
  for (int k = 0; k < 20; ++k) {
    out.at[k].resize(n);
    for (int i = 0; i < n; ++i) out.at[k][i] = static_cast<float>(wire_bend_at(b, k, i));
  }
  return out;
}

// Finds the nearest ring first, then lets a radial wire replace it if that is nearer and the
// point's projection falls between the outer bull and the double's outer edge. lat points from the
// wire toward the point, and wire_hit tilts the wire's normal along it. Pass null for straight
// wires.
NearWire nearest_wire(double x, double y, const RingRadiiMm& r, const Bends* bends = nullptr) {
  NearWire best;
  double rho = fast_hypot(x, y);
  // The centre has no radial direction; any unit vector avoids dividing by zero there.
  cv::Vec2d e = rho > 1e-9 ? cv::Vec2d(x / rho, y / rho) : cv::Vec2d(1.0, 0.0);
  for (double ring : r) {
    double dd = rho - ring;
    if (std::abs(dd) < best.d) best = {std::abs(dd), dd >= 0 ? e : -e};
  }
  if (rho > r[1] - 2.0 && rho < r[5] + 2.0) {
    // Radial wires at 9 + 18k degrees, as unit vectors from the centre.
    static const std::array<cv::Vec2d, 20> kWires = [] {
      std::array<cv::Vec2d, 20> w;
      for (int k = 0; k < 20; ++k) {
        cv::Point2d p = board_point(1.0, 9.0 + 18.0 * k);
        w[k] = {p.x, p.y};
      }
      return w;
    }();
    double a = std::atan2(x, -y) * 180.0 / CV_PI;
    // Rounding picks the nearest wire and the double modulo handles negative results: a = -8 gives
    // -1, then 19, the wire at 351 degrees.
    int k = static_cast<int>(std::lround((a - 9.0) / 18.0));
    k = ((k % 20) + 20) % 20;
    const cv::Vec2d& u = kWires[k];
    double along = x * u[0] + y * u[1];
    double across = u[0] * y - u[1] * x;  // positive on the clockwise side
    // A bent wire lies off its straight line toward larger board angles.
    if (bends) across -= bends->at_mm(k, along);
    double d = std::abs(across);
    if (along >= r[1] && along <= r[5] && d < best.d) {
      cv::Vec2d tangent(-u[1], u[0]);
      best = {d, across >= 0 ? tangent : -tangent};
    }
  }
  return best;
}

// Albedo of the bed at a point and an id that differs between neighbouring beds.
cv::Vec3d bed_albedo(double x, double y, double rho, const RingRadiiMm& r, int& id) {
  if (rho < r[0]) return id = 10, kRed;
  if (rho < r[1]) return id = 11, kGreen;
  int index = static_cast<int>(std::floor((board_angle_deg({x, y}) + 9.0) / 18.0)) % 20;
  bool dark = index % 2 == 0;
  // Ring 0 is the inner single, 1 the treble, 2 the outer single and 3 the double. Sector 5 of the
  // treble gets id 20 + 20 + 5 = 45. Since 20 + ring * 20 is even, the id is odd exactly when the
  // sector is, and render_board uses that to tell cream from black.
  int ring = rho < r[2] ? 0 : rho < r[3] ? 1 : rho < r[4] ? 2 : 3;
  id = 20 + ring * 20 + index;
  if (ring == 1 || ring == 3) return dark ? kRed : kGreen;
  return dark ? kBlack : kCream;
}

// Light on the board face and on the wall, sampled every 10 mm.
struct ShadeGrid {
  cv::Mat face, wall;
  static constexpr double kStepMm = 10.0, kHalfMm = 900.0;
  // Maps -900..900 mm to indices 0..180; points farther out take the border value through the
  // clamp in bilinear.
  float at(const cv::Mat& m, double x, double y) const {
    return bilinear(m, (x + kHalfMm) / kStepMm, (y + kHalfMm) / kStepMm);
  }
};

// Evaluates shade at 181 x 181 points for each of the two planes, with normals toward negative z.
// A pixel then needs four reads instead of a loop over the lamps. The wall values hold no cast
// shadow.
ShadeGrid make_grid(const Light& light, const std::vector<Lamp>& ls, double depth) {
  ShadeGrid g;
  int n = static_cast<int>(2 * ShadeGrid::kHalfMm / ShadeGrid::kStepMm) + 1;
  g.face.create(n, n, CV_32F);
  g.wall.create(n, n, CV_32F);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double x = -ShadeGrid::kHalfMm + i * ShadeGrid::kStepMm;
      double y = -ShadeGrid::kHalfMm + j * ShadeGrid::kStepMm;
      g.face.at<float>(j, i) = static_cast<float>(shade(light, ls, {x, y, 0.0}, {0, 0, -1}));
      g.wall.at<float>(j, i) = static_cast<float>(shade(light, ls, {x, y, depth}, {0, 0, -1}));
    }
  return g;
}

// Cosine over squared distance, summed over the lamps; a lamp behind the surface adds nothing. No
// lamp may sit at p itself, because the distance is a divisor.
double raw_irradiance(const std::vector<Lamp>& ls, const cv::Vec3d& p, const cv::Vec3d& n) {
  double e = 0.0;
  for (const Lamp& l : ls) {
    cv::Vec3d d = l.position - p;
    double dist = cv::norm(d);
    e += l.weight * std::max(0.0, n.dot(d) / dist) / (dist * dist);
  }
  return e;
}

}  // namespace

// The weights add up to 1 for each kind of light (12 x 1/12, 9 x 1/9 or a single 1), so splitting
// a source into more lamps does not make it brighter.
std::vector<Lamp> lamps(const Light& light) {
  std::vector<Lamp> out;
  if (light.kind == LightKind::ring) {
    const int n = 12;
    for (int k = 0; k < n; ++k) {
      cv::Point2d p = board_point(light.ring_radius_mm, 15.0 + 360.0 * k / n);
      out.push_back({{p.x, p.y, kRingLampZMm}, 1.0 / n});
    }
  } else if (light.kind == LightKind::daylight) {
    // The window as a grid of lamps across its width and height.
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        out.push_back({light.position_mm + cv::Vec3d(0.0, 0.4 * light.size_mm * j, 0.5 * light.size_mm * i), 1.0 / 9.0});
  } else {
    out.push_back({light.position_mm, 1.0});
  }
  return out;
}

// Light at p relative to the light at the bull, so strength sets the brightness at the bull
// however far away the lamps are. With strength 1 and ambient 0.3, a point that gets half the
// bull's direct light yields 0.3 + 0.7 * 0.5 = 0.65.
double shade(const Light& light, const std::vector<Lamp>& ls, const cv::Vec3d& p,
             const cv::Vec3d& n) {
  double ref = raw_irradiance(ls, {0, 0, 0}, {0, 0, -1});
  double v = ref > 0 ? raw_irradiance(ls, p, n) / ref : 0.0;
  // A ring light is diffuse; its lamps' fall-off is softened.
  if (light.kind == LightKind::ring) v = 0.55 + 0.45 * std::min(v, 2.0);
  return light.strength * (light.ambient + (1.0 - light.ambient) * v);
}

// Widens the image by margin on each side and shifts the principal point equally, so canvas pixel
// (x + margin, y + margin) looks along the undistorted ray of pixel (x, y).
SceneCamera canvas_camera(const SceneCamera& cam, int margin) {
  SceneCamera c = cam;
  c.radial = {0.0, 0.0};
  c.size = {cam.size.width + 2 * margin, cam.size.height + 2 * margin};
  c.K(0, 2) += margin;
  c.K(1, 2) += margin;
  return c;
}

// The result is albedo times light and is not clamped, so glints can exceed 1. Rays are plain
// pinhole rays: the radial terms of cam are not read, and lens distortion has no effect here.
cv::Mat render_board(const BoardLayout& b, const Light& light, const SceneCamera& cam) {
  const std::vector<Lamp> ls = lamps(light);
  const ShadeGrid grid = make_grid(light, ls, b.board_depth_mm);
  const NumberMask& nums = numbers(b.number_radius_mm, b.number_height_mm);
  const RingRadiiMm& r = b.ring_radii_mm;
  // Turns pixel (u, v, 1) into a ray direction in board space. The direction is not normalised;
  // intersections divide by its z, so its length cancels out.
  const cv::Matx33d A = cam.R.t() * cam.K.inv();
  const cv::Vec3d C = cam.centre_mm();
  // Radius of the wire's round crest. The axis lies one radius below the top: a blade 1.5 mm high
  // and 1 mm wide has it at 1 mm.
  const double rw = 0.5 * b.wire_width_mm;
  const double hc = b.wire_height_mm - rw;  // height of the wire's axis
  // Wires standing taller than wide are blades with a round crest; lower ones round wires.
  const bool blade = b.wire_height_mm > b.wire_width_mm;
  const bool ceiling = light.kind == LightKind::ceiling || light.kind == LightKind::daylight;
  const double sisal = 0.10 * b.sisal_strength;
  const Bends bends = make_bends(b);
  const Bends* bent = bends.any ? &bends : nullptr;
  const std::shared_ptr<const RingArt> art = b.lettering || b.outer_wire ? ring_art(b) : nullptr;
  const std::shared_ptr<const WearMap> wear = b.wear > 0.0 ? wear_map(b) : nullptr;
  const bool wall_art_on = b.wall != WallKind::plain || b.posters > 0 || b.writing || b.wear > 0.0;
  const std::shared_ptr<const WallArt> wall = wall_art_on ? wall_art(b) : nullptr;
  const cv::Mat& flecks = fleck_tile();
  // The catch ring's face, this far in front of the wall.
  const double ring_z = b.board_depth_mm - 22.0;
  // Whichever disc reaches farther out casts the shadow on the wall.
  const double occluder_mm = std::max(b.surround_radius_mm, b.catch_ring_radius_mm);
  // Keeps the height steps of a blade at 0.25 mm or less: a 3 mm blade is tested at 12 levels.
  const int heights = blade ? std::max(8, static_cast<int>(std::ceil(b.wire_height_mm / 0.25))) : 6;

  // Diffuse light plus a highlight around the halfway vector between lamp and viewer. Lamps count
  // by weight and angle only, without fall-off over distance. Four squarings and a last product
  // raise the cosine to the 32nd power without calling pow.
  auto metal = [&](const cv::Vec3d& q, const cv::Vec3d& n) {
    cv::Vec3d v = cv::normalize(C - q);
    double diffuse = 0.0, glint = 0.0;
    for (const Lamp& l : ls) {
      cv::Vec3d ld = cv::normalize(l.position - q);
      diffuse += l.weight * std::max(0.0, n.dot(ld));
      cv::Vec3d h = cv::normalize(ld + v);
      double c = std::max(0.0, n.dot(h));
      c *= c;
      c *= c;
      c *= c;
      c *= c;
      glint += l.weight * c * c;  // cos^32
    }
    double lit = light.strength * (0.6 * light.ambient + 0.75 * diffuse + 1.3 * glint);
    return cv::Vec3d(kWire * (lit * b.wire_brightness));
  };

  // Board point seen through an image point. Differences between neighbouring pixels give the
  // footprint over which grain and flecks are averaged. A ray that does not head toward the board
  // returns C, which avoids dividing by a vanishing z.
  auto face_point = [&](double u, double v) {
    cv::Vec3d d = A * cv::Vec3d(u, v, 1.0);
    return d[2] > 1e-9 ? cv::Vec3d(C + ((0.0 - C[2]) / d[2]) * d) : C;
  };

  // Fibre flecks averaged over the pixel's footprint, 0..1.
  auto flecks_over = [&](const cv::Vec3d& p, const cv::Vec3d& du, const cv::Vec3d& dv, double off) {
    double sum = 0.0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) {
        const cv::Vec3d q = p + (i / 3.0) * du + (j / 3.0) * dv;
        int ix = static_cast<int>(std::floor((q[0] + off) * kTexPxPerMm)) % flecks.cols;
        int iy = static_cast<int>(std::floor((q[1] + 0.7 * off) * kTexPxPerMm)) % flecks.rows;
        if (ix < 0) ix += flecks.cols;
        if (iy < 0) iy += flecks.rows;
        sum += flecks.at<float>(iy, ix);
      }
    return sum / 9.0;
  };

  // A wire that the ray meets before the face, as its shaded colour.
  auto wire_hit = [&](const cv::Vec3d& d, const NearWire& nw, cv::Vec3d& out) {
    // Between the level of the crest and the face, a ray moves sideways by its slope times the
    // wire height. A wire farther off than that plus its radius is skipped without the tests per
    // height. At 45 degrees, a wire 1.5 mm high with radius 0.5 gives 1.5 + 0.5 + 0.05 = 2.05 mm.
    double reach = fast_hypot(d[0], d[1]) / d[2] * b.wire_height_mm + rw + 0.05;
    if (nw.d >= reach) return false;
    if (!blade) {
      // Runs from the crest down, so the first hit is the one nearest the camera.
      for (double frac : {0.98, 0.82, 0.64, 0.46, 0.28, 0.1}) {
        double hs = frac * b.wire_height_mm;
        // Squared half-width of the circular section at this height; zero or less means the level
        // misses the circle.
        double half2 = rw * rw - (hs - hc) * (hs - hc);
        if (half2 <= 0.0) continue;
        cv::Vec3d q = C + ((-hs - C[2]) / d[2]) * d;
        NearWire w = nearest_wire(q[0], q[1], r, bent);
        if (w.d * w.d < half2) {
          // The offset from the axis over the radius is the sideways part of the circle's normal;
          // the rest points to negative z, out of the board.
          double s = std::min(w.d / rw, 1.0);
          cv::Vec3d n(w.lat[0] * s, w.lat[1] * s, -std::sqrt(1.0 - s * s));
          out = metal(q, n);
          return true;
        }
      }
      return false;
    }
    for (int i = 0; i < heights; ++i) {
      // The 0.1 starts just below the crest, where the section already has some width: with 8
      // levels, the first lies at 0.9875 of the height.
      double hs = b.wire_height_mm * (1.0 - (i + 0.1) / heights);
      // Above the axis the section is half a circle, below it a slab of constant half-width rw.
      double half = hs > hc ? std::sqrt(std::max(0.0, rw * rw - (hs - hc) * (hs - hc))) : rw;
      cv::Vec3d q = C + ((-hs - C[2]) / d[2]) * d;
      NearWire w = nearest_wire(q[0], q[1], r, bent);
      if (w.d < half) {
        cv::Vec3d n;
        if (hs > hc) {
          double s = std::min(w.d / rw, 1.0);
          n = {w.lat[0] * s, w.lat[1] * s, -std::sqrt(1.0 - s * s)};
        } else {
          n = {w.lat[0], w.lat[1], 0.0};
        }
        // The blade's sides are duller than its crest.
        out = metal(q, n) * (hs > hc ? 1.0 : 0.75);
        return true;
      }
    }
    return false;
  };

  // A plain wall gets faint grain, stretched fourfold. With wall art, the picture is read at one
  // pixel per millimetre from its origin, and points beyond it fall back to the plain wall colour.
  auto wall_colour = [&](const cv::Vec3d& w) {
    if (!wall) return cv::Vec3d(b.wall_bgr * (1.0 + 0.035 * sisal_at(w[0] * 0.25, w[1] * 0.25)));
    const double x = w[0] - wall->origin_mm.x, y = w[1] - wall->origin_mm.y;
    if (x < 0 || y < 0 || x > wall->bgr.cols - 2 || y > wall->bgr.rows - 2) return b.wall_bgr;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const double fx = x - ix, fy = y - iy;
    const cv::Vec3b* r0 = wall->bgr.ptr<cv::Vec3b>(iy);
    const cv::Vec3b* r1 = wall->bgr.ptr<cv::Vec3b>(iy + 1);
    cv::Vec3d c;
    for (int k = 0; k < 3; ++k)
      c[k] = ((r0[ix][k] * (1 - fx) + r0[ix + 1][k] * fx) * (1 - fy) + (r1[ix][k] * (1 - fx) + r1[ix + 1][k] * fx) * fy) /
             255.0;
    return c;
  };

  // Traces one ray and reports the surface it met. Ids: 0 for a ray that never reaches the face's
  // plane, 1 wire, 2 surround, 3 number or lettering, 4 board side, 5 lit wall, 6 shadowed wall, 7
  // catch ring, 10 and above beds. Only differences between neighbours matter to the second pass,
  // apart from 1, which it tests by value.
  auto sample = [&](double u, double v, int& id) -> cv::Vec3d {
    id = 0;
    cv::Vec3d d = A * cv::Vec3d(u, v, 1.0);
    if (d[2] <= 1e-9) return b.wall_bgr * (light.strength * light.ambient);
    cv::Vec3d p = C + ((0.0 - C[2]) / d[2]) * d;
    double rho = fast_hypot(p[0], p[1]);
    if (rho <= b.surround_radius_mm) {
      NearWire nw;
      // The 3 mm margin takes in rays that would land on the surround but meet the double's outer
      // wire first.
      if (rho < r[5] + 3.0) {
        nw = nearest_wire(p[0], p[1], r, bent);
        // The ray may meet a raised wire before it reaches the face.
        cv::Vec3d lit;
        if (wire_hit(d, nw, lit)) {
          id = 1;
          return lit;
        }
      }
      cv::Vec3d albedo;
      if (rho <= r[5]) {
        albedo = bed_albedo(p[0], p[1], rho, r, id);
        const cv::Vec3d du = face_point(u + 1.0, v) - p, dv = face_point(u, v + 1.0) - p;
        double g = sisal_over(p, du, dv);
        // A factor alone hardly shows on black, whose albedo is near 0.05, so a small added part
        // gives the dark beds grain too.
        albedo = albedo * (1.0 + sisal * g) + cv::Vec3d::all(0.012 * b.sisal_strength * (g + 1.0));
        if (b.real_grain) {
          // Fibre ends: dark flecks in the cream, pale dust and fibres in the black, a
          // fainter mottle in the red and green.
          const double f = flecks_over(p, du, dv, 0.0);
          const bool single = rho >= r[1] && (rho < r[2] || (rho >= r[3] && rho < r[4]));
          // Odd ids are the cream sectors, but the outer bull's id 11 and half the treble and
          // double beds are odd as well, hence the test for single.
          const bool light_bed = single && (id % 2 == 1);
          if (!single) albedo *= 1.0 - 0.25 * f;
          else if (light_bed) albedo = albedo * (1.0 - kCreamFleck * f);
          else albedo += cv::Vec3d(0.22, 0.25, 0.28) * (kBlackFleck * f) +
                         cv::Vec3d::all(kBlackMottle * (1.0 + sisal_at(p[0] * 0.3, p[1] * 0.3)));
        }
        if (wear) {
          // Both wear textures have their origin half_mm left of and above the bull; patches is
          // read at one pixel per millimetre, holes at kTexPxPerMm.
          const double wx = p[0] + wear->half_mm, wy = p[1] + wear->half_mm;
          const double worn = b.wear * bilinear(wear->patches, wx, wy);
          const double hole = bilinear_u8(wear->holes, wx * kTexPxPerMm, wy * kTexPxPerMm) / 255.0;
          // Worn fibres are darker and greyer; holes darker still.
          const double grey = (albedo[0] + albedo[1] + albedo[2]) / 3.0;
          albedo = (albedo * (1.0 - 0.4 * worn) + cv::Vec3d::all(grey * 0.4 * worn)) * (1.0 - 0.3 * worn);
          albedo *= 1.0 - 0.65 * hole;
        }
        // Wires shade the fibres right beside them.
        albedo *= 0.55 + 0.45 * smoothstep(0.5 * rw, 2.2 * rw, nw.d);
      } else {
        if (b.lettering) {
          albedo = kSurround;
          id = 2;
        } else {
          double m = bilinear(nums.mask, (p[0] + nums.half_mm) * kTexPxPerMm, (p[1] + nums.half_mm) * kTexPxPerMm);
          albedo = kSurround * (1.0 - m) + kNumber * m;
          id = m > 0.5 ? 3 : 2;
        }
        albedo *= 1.0 + 0.05 * sisal_at(p[0] * 0.5, p[1] * 0.5);
        if (art) {
          const double ax = (p[0] + art->half_mm) * art->px_per_mm, ay = (p[1] + art->half_mm) * art->px_per_mm;
          cv::Vec4d c = bilinear_4u8(art->bgra, ax, ay);
          const double alpha = c[3];
          if (alpha > 0.0) {
            // The texture's colour is already multiplied by alpha, so it is added as it is;
            // multiplying again would darken the edges of the letters.
            albedo = albedo * (1.0 - alpha) + cv::Vec3d(c[0], c[1], c[2]);
            if (alpha > 0.5) id = 3;
          }
        }
      }
      return albedo * grid.at(grid.face, p[0], p[1]);
    }
    // Past the face: the board's side, the catch ring or the wall behind it.
    if (b.catch_ring_radius_mm > b.surround_radius_mm) {
      cv::Vec3d q = C + ((ring_z - C[2]) / d[2]) * d;
      double qr = fast_hypot(q[0], q[1]);
      if (qr >= b.surround_radius_mm && qr <= b.catch_ring_radius_mm) {
        id = 7;
        const double foam = 1.0 + 0.08 * sisal_at(q[0] * 0.6, q[1] * 0.6);
        return kCatchRing * (foam * grid.at(grid.face, q[0], q[1]));
      }
    }
    cv::Vec3d w = C + ((b.board_depth_mm - C[2]) / d[2]) * d;
    double wr = fast_hypot(w[0], w[1]);
    if (wr < b.surround_radius_mm) {
      // Where the ray crosses the cylinder's side.
      cv::Vec3d n(w[0] / wr, w[1] / wr, 0.0);
      id = 4;
      return kSurround * (1.3 * shade(light, ls, w, n));
    }
    cv::Vec3d albedo = wall_colour(w);
    double s;
    if (ceiling) {
      const cv::Vec3d& L = light.position_mm;
      // Follows the line from the wall point to the lamp as far as the plane of the face. If it
      // crosses inside the occluding disc, the board hides the lamp.
      cv::Vec3d q = w + (L - w) * ((0.0 - w[2]) / (L[2] - w[2]));
      // Half-width of the soft shadow border, growing with the lamp's size and the gap to the
      // wall: a 200 mm lamp 2000 mm away and a 40 mm gap give 200 * 40 / 2000 + 0.5 = 4.5 mm.
      double pen = light.size_mm * b.board_depth_mm / cv::norm(L - w) + 0.5;
      double lit = smoothstep(-pen, pen, fast_hypot(q[0], q[1]) - occluder_mm);
      double full = shade(light, ls, w, {0, 0, -1});
      double amb = light.strength * light.ambient;
      // The shadow removes direct light only; the ambient part remains.
      s = amb + (full - amb) * lit;
      id = lit > 0.5 ? 5 : 6;
    } else {
      s = grid.at(grid.wall, w[0], w[1]);
      id = 5;
    }
    return albedo * s;
  };

  // One sample at each pixel centre; pixels where the surface changes within their
  // neighbourhood (edges of beds, wires, numbers) are sampled again on a 3 x 3 grid.
  cv::Mat out(cam.size, CV_32FC3);
  cv::Mat ids(cam.size, CV_32S);
  auto to_f = [](const cv::Vec3d& c) {
    return cv::Vec3f(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
  };
  // The next pass reads the ids of neighbouring rows, so this one has to be complete before it
  // starts. Each call writes only the rows of its own range.
  parallel_loop(cv::Range(0, out.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      cv::Vec3f* row = out.ptr<cv::Vec3f>(y);
      int* idr = ids.ptr<int>(y);
      for (int x = 0; x < out.cols; ++x) row[x] = to_f(sample(x, y, idr[x]));
    }
  });
  const int ss = 3;
  parallel_loop(cv::Range(0, out.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      cv::Vec3f* row = out.ptr<cv::Vec3f>(y);
      const int* idr = ids.ptr<int>(y);
      const int* up = ids.ptr<int>(std::max(y - 1, 0));
      const int* dn = ids.ptr<int>(std::min(y + 1, out.rows - 1));
      for (int x = 0; x < out.cols; ++x) {
        int xl = std::max(x - 1, 0), xr = std::min(x + 1, out.cols - 1), c = idr[x];
        // Wire pixels are resampled even when all their neighbours are wire, since the shading
        // changes quickly across a round crest.
        bool edge = c == 1 || idr[xl] != c || idr[xr] != c || up[xl] != c || up[x] != c || up[xr] != c ||
                    dn[xl] != c || dn[x] != c || dn[xr] != c;
        if (!edge) continue;
        cv::Vec3d acc(0, 0, 0);
        // Ids of the extra samples are dropped, so the map that other threads are reading stays
        // unchanged.
        int unused;
        for (int j = 0; j < ss; ++j)
          for (int i = 0; i < ss; ++i) acc += sample(x + (i + 0.5) / ss - 0.5, y + (j + 0.5) / ss - 0.5, unused);
        row[x] = to_f(acc * (1.0 / (ss * ss)));
      }
    }
  });
  return out;
}

}  // namespace arwk::scene::detail
