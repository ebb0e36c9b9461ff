/*
 * Turns detection results into actions, using the state kept in Round to tell what is new. One
 * result can yield several: a throw comes first, then the start of a take-out, then a reset or
 * removal. Throws are recognised by engine id, and a take-out keeps one id from start to finish.
 * Ending a round clears the darts and takeout_id but keeps id and seen.
 */
#include "round.h"

#include <cmath>
#include <limits>

#include "protocol.h"
#include "text_format.h"
#include "uuid.h"

namespace arwk::controller {

namespace {

nlohmann::json member(const nlohmann::json& obj, const char* key) {
  // Gives null for a missing key or a non-object, so lookups can be chained without checks between
  // them.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

std::int64_t signed_or_zero(const nlohmann::json& v) {
  // Tested first because is_number_integer is also true for unsigned values. 2^63 does not fit and
  // gives 0, as does a float such as 3.0.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return 0;
}

double coordinate(const nlohmann::json& xy, size_t i) {
  // NaN marks a missing coordinate, since 0 would be a valid position.
  if (!xy.is_array() || xy.size() <= i || !xy[i].is_number()) return std::numeric_limits<double>::quiet_NaN();
  return xy[i].get<double>();
}

}  // namespace

std::string new_takeout_id() { return "takeout:" + new_uuid_v4(); }

Round Round::make() {
  Round r;
  r.id = new_uuid_v4();
  return r;
}

std::vector<RoundAction> Round::apply_result(const nlohmann::json& result, bool adopted) {
  std::vector<RoundAction> actions;
  const auto st = member(result, "status");
  const std::string status = st.is_string() ? st.get<std::string>() : "";
  const auto entry = member(result, "entry");
  if (status == "DART_CANDIDATE" && entry.is_object()) {
    const std::string engine_id =
        fmt("{}:{}:{}", id, signed_or_zero(member(entry, "round")), signed_or_zero(member(entry, "event")));
    // Round 2, event 5 gives "<id>:2:5". A result repeating it inserts nothing and adds no dart,
    // even after a reset.
    if (seen.insert(engine_id).second) {
      RoundDart d;
      d.engine_id = engine_id;
      d.dart_number = darts.size() + 1;
      const auto payload = protocol::throw_payload(entry, engine_id, d.dart_number);
      const auto seg = payload ? member(*payload, "segment") : nlohmann::json();
      // Without a payload the dart still counts, as "?" with 0 points.
      d.segment = seg.is_string() ? seg.get<std::string>() : "?";
      const auto pts = payload ? member(*payload, "points") : nlohmann::json();
      d.points = signed_or_zero(pts);
      const auto xy = member(entry, "board_xy_nominal_mm");
      d.x_mm = coordinate(xy, 0);
      d.y_mm = coordinate(xy, 1);
      d.adopted = adopted;
      darts.push_back(d);
      actions.push_back(round_action::Throw{engine_id, entry, d.dart_number});
    }
  }
  const auto flags = member(result, "engine_flags");
  const bool takeout = member(flags, "takeout") == true || status == "EMPTY_PENDING";
  const bool hidden = member(flags, "hidden_pending") == true;
  // Follows the dart step, so a dart from this same result counts. While hidden_pending is set the
  // start is held back; once takeout_id exists, repeated flags add no second start.
  if (takeout && !hidden && !darts.empty() && !takeout_id) {
    takeout_id = new_takeout_id();
    actions.push_back(round_action::TakeoutStarted{*takeout_id});
  }
  if (status == "EMPTY_RESET") {
    if (member(result, "hidden_unresolved") == true) actions.push_back(round_action::HiddenUnresolved{});
    if (!darts.empty() || takeout_id) {
      // A reset can come without a reported start; the finish then gets a fresh id.
      actions.push_back(round_action::TakeoutFinished{takeout_id ? *takeout_id : new_takeout_id()});
      darts.clear();
    }
    takeout_id.reset();
    number += 1;
  } else if (status == "DART_REMOVED") {
    // Reports the latest dart but leaves it in darts, so numbering goes on unchanged.
    actions.push_back(round_action::DartRemoved{darts.empty() ? std::nullopt : std::optional<RoundDart>(darts.back())});
  }
  return actions;
}

std::optional<std::string> Round::close_pending_takeout() {
  // Unlike EMPTY_RESET, number stays as it is when nothing was open.
  if (darts.empty() && !takeout_id) return std::nullopt;
  std::string out = takeout_id ? *takeout_id : new_takeout_id();
  takeout_id.reset();
  darts.clear();
  number += 1;
  return out;
}

}  // namespace arwk::controller
