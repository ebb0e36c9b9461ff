/*
 * Turns an engine reply into the compact message for the client. The reply's status picks the
 * event and game texts, helped by the armed flag for READY and by the number of entries for the
 * dart statuses; a status outside the list ends in null before any entry is read. Each entry then
 * becomes one throw, whose segment comes from its field label and, for misses and singles, also
 * from its board point. Nothing is kept between calls apart from a constant empty array.
 */
#include "engine/state_message.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/globals.h"

namespace arwk {

namespace {

// Coordinates are reported in units of the nominal outer double radius, whatever the rings.
constexpr double kCoordUnitMm = 170.0;
constexpr size_t kTakeoutAfterThrows = 3;
// Index i covers the 18 degrees centred on i * 18.
constexpr std::array<int, 20> kSectorOrder{20, 1,  18, 4, 13, 6,  10, 15, 2,  17,
                                           3,  19, 7,  16, 8, 11, 14, 9,  12, 5};

// The sector a point's direction points into, clockwise from the 20; 20 without a direction.
int sector_of_direction(double x, double y) {
  // Board y grows downwards, so atan2(x, -y) is 0 at the top and grows clockwise; adding 360
  // before fmod moves negative angles into range. The point (170, 0) gives 90 degrees, index
  // floor(99 / 18) = 5 and so sector 6.
  const double angle = std::fmod(std::atan2(x, -y) * 180.0 / M_PI + 360.0, 360.0);
  // NaN coordinates give a NaN angle, which must not reach the integer cast below.
  if (!std::isfinite(angle)) return kSectorOrder[0];
  // The 9 degrees are half a sector, so the 20 lies on both sides of the top. Angles from 351 up
  // give index 20, which the modulo wraps to 0.
  const int index = static_cast<int>(std::floor((angle + 9.0) / 18.0)) % 20;
  return kSectorOrder[static_cast<size_t>(index)];
}

double inner_single_limit_mm(const json& field) {
  const auto radii = field.find("ring_radii_mm");
  if (radii == field.end()) return kDefaultRingRadiiMm[2];
  return radii->at(2).get<double>();
}

json segment_of(const std::string& label, const json& field, double x, double y) {
  json segment = json::object();
  if (label == "BULL") {
    segment = {{"name", "D25"}, {"number", 25}, {"multiplier", 2}, {"bed", "Bullseye"}};
  } else if (label == "25") {
    segment = {{"name", "25"}, {"number", 25}, {"multiplier", 1}, {"bed", "Single"}};
  } else if (label == "MISS") {
    const int number = sector_of_direction(x, y);
    segment = {{"name", "M" + std::to_string(number)},
               {"number", number},
               {"multiplier", 0},
               {"bed", "Outside"}};
  } else if (label.size() >= 2) {
    int number = 0;
    try {
      // T19 gives 19. Both exceptions of stoi, for no digits and for a number too large, derive
      // from logic_error, so one handler turns them into the label error.
      number = std::stoi(label.substr(1));
    } catch (const std::logic_error&) {
      throw std::runtime_error("INVALID_FIELD_LABEL");
    }
    int multiplier = 3;
    std::string bed = "Triple";
    if (label[0] == 'S') {
      multiplier = 1;
      // The label does not tell inner from outer, so the distance from the centre decides; a point
      // exactly on the limit is outer.
      bed = std::hypot(x, y) < inner_single_limit_mm(field) ? "SingleInner" : "SingleOuter";
    } else if (label[0] == 'D') {
      multiplier = 2;
      bed = "Double";
    }
    segment = {{"name", label}, {"number", number}, {"multiplier", multiplier}, {"bed", bed}};
  } else {
    // Labels of no or one character end here, including the empty one of a field with neither
    // label key.
    segment = {{"name", label}, {"number", 0}, {"multiplier", 0}, {"bed", nullptr}};
  }
  return segment;
}

json throw_of(const json& entry) {
  const json& field = entry.at("field");
  std::string label;
  if (field.contains("selected_field"))
    label = field.at("selected_field").get<std::string>();
  else
    label = field.value("nominal_field", std::string{});
  const Point2d p = point_from_json(entry.at("board_xy_nominal_mm"));
  // y changes sign so that up is positive for the client: (0, -85) mm becomes (0, 0.5).
  return {{"segment", segment_of(label, field, p.first, p.second)},
          {"coords", {{"x", p.first / kCoordUnitMm}, {"y", -p.second / kCoordUnitMm}}},
          {"method", nullptr},
          {"bouncer", entry.value("bouncer", false)},
          {"bounceout", entry.value("bounceout", false)},
          {"falseTakeout", entry.value("falseTakeout", false)}};
}

}  // namespace

json build_state_message(const json& reply) {
  const std::string status = reply.value("status", std::string{});
  static const json kNoEntries = json::array();
  const auto found = reply.find("entries");
  const json& entries = found == reply.end() ? kNoEntries : *found;
  // get_ref throws unless the value is an array, where plain iteration would also take an object.
  // As a lambda it runs only for a status that needs the entries.
  const auto entry_list = [&]() -> const json::array_t& {
    return entries.get_ref<const json::array_t&>();
  };

  std::string event;
  std::string game;
  if (status == "DART_CANDIDATE" || status == "DART_REFINED") {
    event = "Throw detected";
    game = entry_list().size() >= kTakeoutAfterThrows ? "Takeout" : "Throw";
  } else if (status == "EMPTY_RESET") {
    event = "Takeout finished";
    game = "Throw";
  } else if (status == "RECOVERY_RESUMED") {
    event = "Board recheck finished";
    game = "Throw";
  } else if (status == "DART_REMOVED") {
    event = "Takeout started";
    game = "Takeout in progress";
  } else if (status == "READY" && reply.value("armed", false)) {
    event = "Started";
    game = "Throw";
  } else {
    return nullptr;
  }

  json throws = json::array();
  for (const json& entry : entry_list()) throws.push_back(throw_of(entry));
  // The count has to be taken before the next line moves the list away.
  json data = {{"status", game}, {"event", event}, {"numThrows", throws.size()}};
  data["throws"] = std::move(throws);
  return {{"type", "state"}, {"data", std::move(data)}};
}

}  // namespace arwk
