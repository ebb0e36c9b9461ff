/*
 * Measures how far a board point is from the closest wire and turns that into the chance that the
 * true point lies across it. The distance is the smaller of the ring and sector distances, and the
 * probability is a Gaussian tail beyond it. Results are written into the caller's scored record.
 */
#include "observation/wire_distance.h"

#include <cmath>

#include "engine/globals.h"

namespace arwk {
namespace {
constexpr double kSectorHalfWidthDeg = 9.0;
constexpr double kUncertainProbability = 0.1;
constexpr const char* kUncertaintyModel =
    "ONE_SIDED_GAUSSIAN_TO_NEAREST_WIRE; sigma from image-line error";
}  // namespace

double nearest_wire_distance_mm(const Point2d& point) {
  const auto [x, y] = point;
  const RingRadii radii = ring_radii();
  const double rho = std::hypot(x, y);
  double best = 1e30;
  for (double r : radii) best = std::min(best, std::abs(rho - r));
  // Sector wires start at this ring, so inside it only the rings count.
  if (rho > radii[1]) {
    const double angle = std::atan2(x, -y) * 180.0 / M_PI;
    const double folded = std::fmod(angle + 360.0, 360.0);
    // Sectors are centred on multiples of 18 degrees. An angle of 25 gives 34 mod 18 - 9 = 7, so
    // the wire at 27 is 2 degrees away.
    const double offset = std::fmod(folded + kSectorHalfWidthDeg, 2.0 * kSectorHalfWidthDeg) -
                          kSectorHalfWidthDeg;
    const double to_wire_deg = kSectorHalfWidthDeg - std::abs(offset);
    best = std::min(best, rho * std::sin(to_wire_deg * M_PI / 180.0));
  }
  return best;
}

void wire_boundary_probability(json& scored, const Point2d& point, const json& sigma) {
  const double d = nearest_wire_distance_mm(point);
  scored["nearest_wire_mm"] = d;
  const bool near = scored.value("status", std::string()) == "NEAR_BOUNDARY";
  if (sigma.is_number() && sigma.get<double>() > 0.0) {
    const double s = sigma.get<double>();
    // On the wire p is 0.5, at one sigma about 0.16; it passes 0.1 below roughly 1.28 sigma.
    const double p = 0.5 * std::erfc(d / (std::sqrt(2.0) * s));
    scored["uncertainty_mm"] = s;
    scored["boundary_probability"] = p;
    scored["uncertain"] = near || p > kUncertainProbability;
    scored["uncertainty_model"] = kUncertaintyModel;
  } else {
    // Without a usable sigma only the NEAR_BOUNDARY status can mark the point uncertain.
    scored["uncertainty_mm"] = nullptr;
    scored["boundary_probability"] = nullptr;
    scored["uncertain"] = near;
  }
}

}  // namespace arwk
