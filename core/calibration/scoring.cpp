/*
 * Converts a board position in millimetres, with a disc of uncertainty around it, into dartboard
 * fields. The disc is reduced to a range of radii and a range of angles; rings and sectors are
 * tested separately and then combined into the candidate fields. The nominal field comes from the
 * centre point alone. Ring radii are process-wide state: set_ring_radii checks a complete set
 * before storing it, and scoring takes one copy so that a record rests on a single set.
 */
#include "calibration/scoring.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/globals.h"

namespace arwk {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Keeps a point exactly on a wire in both neighbouring sectors.
constexpr double kWireToleranceDeg = 1e-9;
// A finite upper end for the miss band, so it can be compared like the other bands.
constexpr double kOutermostBandMm = 1e100;

// The order runs from the bull outwards and must match the bands table, which is indexed by these
// values.
enum Ring { kBull, kOuterBull, kInnerSingle, kTreble, kOuterSingle, kDouble, kMiss };

// Direction clockwise from the 20 in [0, 360) degrees; y points down.
double board_angle_deg(double x, double y) {
  // The arguments are swapped and y negated to put zero at the top: (0, −100) gives 0° and (100,
  // 0) gives 90°.
  return std::fmod(std::atan2(x, -y) * 180.0 / kPi + 360.0, 360.0);
}

int sector_index(double angle_deg) {
  // Converting NaN or infinity to int is undefined, so such an angle takes index 0.
  if (!std::isfinite(angle_deg)) return 0;
  // The half-sector shift centres index 0 on the top: 350° gives floor(359 / 18) = 19, the 5,
  // while 355° gives 20, which wraps to 0, the 20.
  return static_cast<int>(std::floor((angle_deg + kSectorWidthDeg / 2.0) / kSectorWidthDeg)) % 20;
}

// Each boundary belongs to the outer ring, except the double's outer edge.
Ring nominal_ring(double rho, const RingRadii& r) {
  if (rho < r[0]) return kBull;
  if (rho < r[1]) return kOuterBull;
  if (rho < r[2]) return kInnerSingle;
  if (rho < r[3]) return kTreble;
  if (rho < r[4]) return kOuterSingle;
  if (rho <= r[5]) return kDouble;
  return kMiss;
}

std::string field_label(Ring ring, int sector) {
  switch (ring) {
    case kBull: return "BULL";
    case kOuterBull: return "25";
    case kTreble: return "T" + std::to_string(sector);
    case kDouble: return "D" + std::to_string(sector);
    case kMiss: return "MISS";
    default: return "S" + std::to_string(sector);
  }
}

int field_points(Ring ring, int sector) {
  switch (ring) {
    case kBull: return 50;
    case kOuterBull: return 25;
    case kTreble: return 3 * sector;
    case kDouble: return 2 * sector;
    case kMiss: return 0;
    default: return sector;
  }
}

}  // namespace

json score_board_point(double x_mm, double y_mm, double radius_mm) {
  const RingRadii radii = ring_radii();
  const double rho = std::hypot(x_mm, y_mm);
  const double angle = board_angle_deg(x_mm, y_mm);
  const int own_sector = sector_index(angle);

  const double inner = std::max(rho - radius_mm, 0.0);
  const double outer = rho + radius_mm;
  // Half the angle the disc spans as seen from the bull: 5 mm at 100 mm gives about 2.87°. At the
  // bull itself there is no direction, so 180° admits each sector. The min keeps asin within its
  // domain.
  const double half_width_deg =
      rho == 0.0 ? 180.0 : std::asin(std::min(radius_mm / rho, 1.0)) * 180.0 / kPi;

  std::vector<int> sectors;
  for (int k = 0; k < 20; ++k) {
    // Folds the difference to the sector centre so that d − 180 is the signed short way round. For
    // 355° and k = 0, 895 mod 360 is 175, or −5°. Adding 540 keeps the fmod argument positive for
    // each k.
    const double d = std::fmod(angle - kSectorWidthDeg * k + 540.0, 360.0);
    if (std::fabs(d - 180.0) <= half_width_deg + kSectorWidthDeg / 2.0 + kWireToleranceDeg)
      sectors.push_back(kSectorOrder[static_cast<size_t>(k)]);
  }

  const std::array<std::pair<double, double>, 7> bands{{{0.0, radii[0]},
                                                        {radii[0], radii[1]},
                                                        {radii[1], radii[2]},
                                                        {radii[2], radii[3]},
                                                        {radii[3], radii[4]},
                                                        {radii[4], radii[5]},
                                                        {radii[5], kOutermostBandMm}}};
  // The map merges duplicates: inner and outer single share the label "S20", so a disc touching
  // both yields one entry. It also orders the candidates by name, not by closeness.
  std::map<std::string, int> fields;
  for (int ring = kBull; ring <= kMiss; ++ring) {
    const auto [lower, upper] = bands[static_cast<size_t>(ring)];
    // Closed intervals: a disc that just touches a boundary includes the rings on both sides.
    if (!(lower <= outer && inner <= upper)) continue;
    const Ring r = static_cast<Ring>(ring);
    // These three have no sector, so the sector list is ignored and 0 is passed as a filler.
    if (r == kBull || r == kOuterBull || r == kMiss) {
      fields.emplace(field_label(r, 0), field_points(r, 0));
    } else {
      for (int sector : sectors) fields.emplace(field_label(r, sector), field_points(r, sector));
    }
  }

  json candidates = json::array();
  std::string label;
  for (const auto& [name, points] : fields) {
    if (!label.empty()) label += " / ";
    label += name;
    candidates.push_back(name);
  }
  // Points are suggested only when one field remains; with several the value is null, even if they
  // score the same.
  const bool single = fields.size() == 1;
  return {{"nominal_field", field_label(nominal_ring(rho, radii), kSectorOrder[static_cast<size_t>(own_sector)])},
          {"candidates", candidates},
          {"label", label},
          {"status", single ? "EXPERIMENTAL_FIELD" : "NEAR_BOUNDARY"},
          {"suggested_points", single ? json(fields.begin()->second) : json(nullptr)},
          {"radius_nominal_mm", rho},
          {"boundary_margin_nominal_mm", radius_mm},
          {"margin_is_measured_accuracy", false},
          {"scoring_enabled", false},
          {"profile", kDefaultRingProfile},
          {"ring_radii_mm", json(radii)}};
}

void set_ring_radii(const json& value) {
  if (!value.is_array() || value.size() != 6) {
    store_ring_radii(kDefaultRingRadiiMm);
    return;
  }
  RingRadii parsed{};
  for (size_t i = 0; i < parsed.size(); ++i) parsed[i] = value[i].get<double>();
  // The radii score every engine of the process, so a profile that cannot describe a
  // board is refused as a whole and the one in force stays.
  double previous = 0.0;
  // Starting from 0 makes the same comparison demand a positive first radius and an ascending
  // order, so equal neighbours are refused too.
  for (double r : parsed) {
    if (!std::isfinite(r) || r <= previous) throw std::runtime_error("INVALID_RING_RADII");
    previous = r;
  }
  store_ring_radii(parsed);
}

}  // namespace arwk
