/*
 * Derives repeatable random scenes from a seed: dart style, board, image effects and webcam pose.
 * Each builder mixes the seed with its own constant, so changing the draws of one leaves the
 * others alone, but within a builder a new or moved draw changes the values after it. Bent wires
 * shift the border between two fields, so score_on_board corrects the nominal score with
 * wire_bend_at. The webcam pose is found by repeated projection of the double ring until it fills
 * the drawn share of the image height.
 */
#include <cmath>
#include <stdexcept>

#include "scene/detail.h"

namespace arwk::scene {

const char* mix_name(Mix mix) { return mix == Mix::real ? "real" : "classic"; }

// The inverse of mix_name. The match is exact, including case, and any other text throws.
Mix mix_from_name(const std::string& name) {
  if (name == "classic") return Mix::classic;
  if (name == "real") return Mix::real;
  throw std::invalid_argument("mix: 'classic' or 'real', not '" + name + "'");
}

// The sideways offset in mm of wire k at a radius. It is a pure function of the board and its
// arguments, so repeated calls agree on one curve.
double wire_bend_at(const BoardLayout& b, int k, double radius_mm) {
  if (b.wire_bend_mm <= 0.0) return 0.0;
  const double r0 = b.ring_radii_mm[1], r1 = b.ring_radii_mm[5];
  if (radius_mm <= r0 || radius_mm >= r1) return 0.0;
  // The radius is left out of the seed, so one wire keeps the same three random numbers along its
  // length. Wrapping makes k = -1 the same wire as 19.
  cv::RNG rng(detail::mix_seed(b.detail_seed, 0xBE4D, ((k % 20) + 20) % 20, 0));
  // Held at both ends, bowed and kinked between them.
  const double a = rng.uniform(-1.0, 1.0), c = rng.uniform(-1.0, 1.0), ph = rng.uniform(0.0, CV_PI);
  const double s = (radius_mm - r0) / (r1 - r0);
  // Both terms contain sin(pi s), which is zero at s = 0 and s = 1, so the ends stay put. The
  // weights add up to 1 and keep the offset within wire_bend_mm; a = 1, c = 0 at the middle gives
  // 0.65 of it.
  const double shape = 0.65 * a * std::sin(CV_PI * s) + 0.35 * c * std::sin(2.0 * CV_PI * s + ph) * std::sin(CV_PI * s);
  return b.wire_bend_mm * shape;
}

Field score_on_board(cv::Point2d p, const BoardLayout& b) {
  const double rho = std::hypot(p.x, p.y);
  if (b.wire_bend_mm <= 0.0 || rho <= b.ring_radii_mm[1] || rho > b.ring_radii_mm[5])
    return score_point(p, b.ring_radii_mm);
  // The nearest radial wire, moved by its bend: the point is scored by its side of it.
  const double a = board_angle_deg(p);
  // Wires lie at 9 + 18k degrees: an angle of 100 gives k = 5, the wire at 99. Angles near 0 can
  // round to -1, which the next line turns into 19.
  int k = static_cast<int>(std::lround((a - 9.0) / 18.0));
  k = ((k % 20) + 20) % 20;
  const double wire_deg = 9.0 + 18.0 * k;
  // Distance in mm from the straight wire. The sine also absorbs the jump at 360 degrees, as
  // between an angle of 0 and the wire at 351.
  const double across = rho * std::sin((a - wire_deg) * CV_PI / 180.0);  // + toward larger angles
  const double bend = wire_bend_at(b, k, rho);
  // With across = 0.4 and bend = 0.6 the point is on the plus side of the straight wire but on the
  // minus side of the bent one, so it scores in the neighbouring field.
  const double nominal_side = across >= 0 ? 1.0 : -1.0, real_side = across - bend >= 0 ? 1.0 : -1.0;
  if (nominal_side == real_side) return score_point(p, b.ring_radii_mm);
  // Across the bent wire: the field on the wire's other side.
  const cv::Point2d q = board_point(rho, wire_deg + (real_side > 0 ? 0.5 : -0.5));
  // q keeps the radius, so the ring stays the same and just the sector changes.
  return score_point(q, b.ring_radii_mm);
}

DartStyle real_dart_style(std::uint64_t seed) {
  cv::RNG rng(detail::mix_seed(seed, 0xDA27, 0, 0));
  DartStyle s;
  const double steel = rng.uniform(0.38, 0.5);
  s.point_bgr = {steel, steel, steel * 1.03};
  // Consecutive seeds go through the three looks in turn.
  switch (seed % 3) {
    case 0: {  // dark: black barrel, dark standard flights, short black shaft
      const double b = rng.uniform(0.05, 0.1);
      s.barrel_bgr = {b, b, b};
      static const cv::Vec3d kDark[] = {{0.06, 0.06, 0.06}, {0.30, 0.10, 0.05}, {0.05, 0.05, 0.30}};
      // The upper bound of an integer draw is excluded, so it must equal the table's length.
      s.flight_bgr = kDark[rng.uniform(0, 3)];
      s.flight_accent_bgr = {0.12, 0.12, 0.12};
      s.shaft_bgr = {0.08, 0.08, 0.08};
      s.shaft_length_mm = rng.uniform(26.0, 32.0);
      break;
    }
    case 1: {  // silver: polished barrel, clear slim flights, long shaft
      const double b = rng.uniform(0.55, 0.68);
      s.barrel_bgr = {b, b, b * 1.02};
      s.flight_bgr = {0.85, 0.80, 0.70};
      s.flight_accent_bgr = {0.70, 0.75, 0.80};
      s.flight_opacity = rng.uniform(0.3, 0.5);
      s.slim_flight = true;
      s.shaft_bgr = {0.75, 0.75, 0.77};
      s.shaft_length_mm = rng.uniform(42.0, 50.0);
      break;
    }
    default: {  // coloured: gold or anodised barrel, bright flights
      static const cv::Vec3d kBarrels[] = {{0.20, 0.50, 0.70}, {0.65, 0.30, 0.08}, {0.15, 0.15, 0.60}};
      static const cv::Vec3d kFlights[] = {{0.05, 0.75, 0.85}, {0.75, 0.35, 0.05}, {0.10, 0.65, 0.10}, {0.60, 0.10, 0.55}};
      s.barrel_bgr = kBarrels[rng.uniform(0, 3)];
      s.flight_bgr = kFlights[rng.uniform(0, 4)];
      s.flight_accent_bgr = {0.9, 0.9, 0.9};
      s.shaft_bgr = {0.10, 0.10, 0.60};
      s.shaft_length_mm = rng.uniform(33.0, 41.0);
      s.slim_flight = rng.uniform(0, 2) == 1;
      break;
    }
  }
  // Drawn after the switch, whose cases use different numbers of draws, so a new draw in one case
  // changes these sizes for that case alone.
  s.barrel_length_mm = rng.uniform(40.0, 54.0);
  s.barrel_radius_mm = rng.uniform(2.9, 3.7);
  s.point_length_mm = rng.uniform(21.0, 28.0);
  return s;
}

BoardLayout real_board(std::uint64_t seed) {
  cv::RNG rng(detail::mix_seed(seed, 0xB0A2D, 0, 0));
  BoardLayout b;
  // Seeds the bends in wire_bend_at.
  b.detail_seed = rng.next();
  b.real_grain = true;
  b.sisal_strength = 3.0;
  b.wire_height_mm = 2.7;
  b.wire_brightness = 1.3;
  b.wire_width_mm = rng.uniform(1.0, 1.3);
  b.wire_bend_mm = rng.uniform(0.3, 1.0);
  b.wear = rng.uniform(0.2, 1.0);
  b.lettering = true;
  b.outer_wire = true;
  // About six boards in ten get a radius of 225 to 250 mm. The second draw happens just for those,
  // which also moves the draws below.
  b.catch_ring_radius_mm = rng.uniform(0.0, 1.0) < 0.6 ? rng.uniform(225.0, 250.0) : 0.0;
  const int wall = rng.uniform(0, 4);
  // The draw gives 0 to 3, so WallKind has to keep values for these four numbers.
  b.wall = static_cast<WallKind>(wall);
  static const cv::Vec3d kTints[] = {{0.60, 0.66, 0.70}, {0.30, 0.45, 0.70}, {0.75, 0.78, 0.80},
                                     {0.45, 0.55, 0.62}, {0.70, 0.70, 0.66}};
  b.wall_bgr = kTints[rng.uniform(0, 5)];
  b.posters = rng.uniform(0, 4);
  b.writing = rng.uniform(0, 3) == 0;
  return b;
}

Effects real_effects(std::uint64_t seed) {
  cv::RNG rng(detail::mix_seed(seed, 0xEFF, 0, 0));
  // Vignetting and white balance keep the webcam values; the other webcam settings are replaced
  // below.
  Effects fx = Effects::webcam();
  fx.noise_sigma = rng.uniform(1.5, 3.5);
  fx.jpeg_quality = rng.uniform(70, 93);
  fx.flicker = rng.uniform(0.002, 0.008);
  fx.exposure_drift = rng.uniform(0.0, 0.02);
  fx.defocus_sigma_px = rng.uniform(0.4, 0.8);
  fx.soft_focus = rng.uniform(0.1, 0.4);
  fx.auto_exposure = true;
  fx.impact_shake_px = rng.uniform(0.5, 2.0);
  fx.motion_blur = true;
  fx.landing_blur = true;
  return fx;
}

// Has its own generator, so the value can be had from the seed without building the camera. The
// negative sign gives barrel distortion.
double real_k1(std::uint64_t seed) {
  cv::RNG rng(detail::mix_seed(seed, 0xD157, 0, 0));
  return -rng.uniform(0.05, 0.2);
}

double double_ring_span(const SceneCamera& cam) {
  double lo = 1e18, hi = -1e18;
  // Samples every 4 degrees, so an extreme is missed by 2 degrees at most, well under a thousandth
  // of the radius.
  for (int k = 0; k < 90; ++k) {
    const cv::Point2d p = cam.project(board_point(kStandardRingsMm[5], 4.0 * k));
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
  }
  return (hi - lo) / cam.size.height;
}

namespace {

// The camera turned (about its centre) so that the double ring's image is centred.
SceneCamera centred_on_ring(SceneCamera c) {
  // Perspective and distortion change as the camera turns, so one correction does not quite centre
  // the ring; the repeats remove the rest.
  for (int it = 0; it < 3; ++it) {
    double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
    for (int k = 0; k < 72; ++k) {
      const cv::Point2d p = c.project(board_point(kStandardRingsMm[5], 5.0 * k));
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double dx = 0.5 * (x0 + x1) - c.K(0, 2), dy = 0.5 * (y0 + y1) - c.K(1, 2);
    // The signs turn the image against its offset: a ring 50 px to the right of centre is moved
    // left.
    const double yaw = -std::atan(dx / c.K(0, 0)), pitch = std::atan(dy / c.K(1, 1));
    const cv::Matx33d ry(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    const cv::Matx33d rb = ry * rx;
    c.R = rb * c.R;
    c.t = rb * c.t;
  }
  return c;
}

}  // namespace

SceneCamera real_webcam(cv::Size size, std::uint64_t seed) {
  cv::RNG rng(detail::mix_seed(seed, 0xCA3, 0, 0));
  // All draws are made before the search, so both aims below try the same lens, side and roll.
  const double off = rng.uniform(20.0, 60.0), side = rng.uniform(0.0, 360.0), hfov = rng.uniform(55.0, 75.0);
  const double span = rng.uniform(0.35, 0.97), roll = rng.uniform(-4.0, 4.0), k1 = real_k1(seed);
  const double aim_x = rng.uniform(-1.0, 1.0), aim_y = rng.uniform(-1.0, 1.0);
  auto in_view = [](const SceneCamera& c) {
    for (int k = 0; k < 72; ++k) {
      const cv::Point2d p = c.project(board_point(kStandardRingsMm[5], 5.0 * k));
      if (p.x < 0 || p.y < 0 || p.x > c.size.width - 1 || p.y > c.size.height - 1) return false;
    }
    return true;
  };
  SceneCamera cam;
  // Aimed a little off the bull where the board leaves room in the frame, else at the bull.
  for (double aim : {1.0, 0.0}) {
    double distance = 700.0;
    for (int i = 0; i < 8; ++i) {
      const double a = off * CV_PI / 180.0;
      const cv::Point2d dir = board_point(1.0, side);
      const cv::Vec3d eye = distance * cv::Vec3d(std::sin(a) * dir.x, std::sin(a) * dir.y, -std::cos(a));
      // A small ring leaves room for a large offset: up to 60 mm per axis at span 0.5, but 3.6 mm
      // at 0.97.
      const double room = aim * 120.0 * (1.0 - span);
      cam = SceneCamera::look_at(size, hfov, eye, {aim_x * room, aim_y * room, 0.0}, {0, -1, 0});
      cam = rolled(cam, roll);
      cam.radial = {k1, 0.0};
      if (aim == 0.0) cam = centred_on_ring(cam);
      // Image size goes roughly as one over distance, so a ring at 0.7 with a goal of 0.35 doubles
      // the distance. The repeats settle what perspective and distortion add.
      distance *= double_ring_span(cam) / span;
    }
    if (in_view(cam)) break;
  }
  return cam;
}

}  // namespace arwk::scene
