// The calibration rating and the list builders that the setup check and the core use.
#include <cmath>

#include "controller.h"

namespace arwk::controller {

namespace {

nlohmann::json member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nlohmann::json() : *it;
}

// Values that do not fit a signed 64-bit integer become 0, as do fractions, text and null.
std::int64_t i64_or_zero(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > 9223372036854775807ull ? 0 : static_cast<std::int64_t>(u);
  }
  return v.is_number_integer() ? v.get<std::int64_t>() : 0;
}

std::string lower_level(setup_check::SetupLevel l) {
  switch (l) {
    case setup_check::SetupLevel::Green: return "green";
    case setup_check::SetupLevel::Yellow: return "yellow";
    case setup_check::SetupLevel::Red: return "red";
  }
  // Reached only by a value outside the enumerators.
  return "green";
}

}  // namespace

// Combines the calibration result with the camera's current zoom and exposure. Without a readable
// matrix or image size there is no rating at all, which callers must tell apart from an empty
// list.
std::optional<std::vector<setup_check::SetupCheckItem>> Controller::rate_calibration(const nlohmann::json& result) const {
  const auto h = core::matrix3_from_json(member(result, "board_to_image"));
  if (!h) return std::nullopt;
  const auto size = member(result, "image_size");
  if (!size.is_array() || size.size() < 2) return std::nullopt;
  // The JSON library stores integers as signed or unsigned, so both kinds are accepted; negative
  // numbers and fractions are not.
  auto dim = [](const nlohmann::json& v) -> std::optional<std::uint32_t> {
    if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(v.get<std::int64_t>());
    return std::nullopt;
  };
  const auto w = dim(size[0]), hh = dim(size[1]);
  if (!w || !hh) return std::nullopt;
  // Keeps its defaults when the camera reports no zoom control.
  setup_check::ZoomControl zoom;
  if (auto z = camera_control("zoom")) {
    zoom.present = true;
    zoom.value = i64_or_zero(member(*z, "value"));
    zoom.max = i64_or_zero(member(*z, "max"));
  }
  std::optional<std::int64_t> exposure;
  if (auto e = camera_control("exposure")) {
    const auto v = member(*e, "value");
    // is_number_integer is also true for unsigned values, so those too large for the signed type
    // are ruled out before the conversion. Exposure then stays unset instead of becoming a false
    // number.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > 9223372036854775807ull))
      exposure = v.get<std::int64_t>();
  }
  return setup_check::setup_check_report(result, *h, *w, *hh, zoom, exposure);
}

// The field names change on the way out: label becomes title and detail becomes value.
nlohmann::json items_json(const std::vector<setup_check::SetupCheckItem>& items) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& i : items)
    out.push_back({{"key", i.key}, {"title", i.label}, {"value", i.detail}, {"hint", i.hint}, {"level", lower_level(i.level)}});
  return out;
}

nlohmann::json manual_points_json(const std::vector<std::pair<double, double>>& points) {
  nlohmann::json out = nlohmann::json::array();
  // JSON has no NaN or infinity, so such a coordinate is written as null and the point keeps its
  // place in the list.
  auto num = [](double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(); };
  for (const auto& [x, y] : points) out.push_back({num(x), num(y)});
  return out;
}

}  // namespace arwk::controller
