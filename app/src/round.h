#pragma once
// The current game round: the darts counted since the board was last emptied.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace arwk::controller {

struct RoundDart {
  std::string engine_id;
  std::string segment;
  std::uint64_t dart_number = 0;
  std::int64_t points = 0;
  double x_mm = 0, y_mm = 0;
  bool adopted = false;
};

struct Round {
  std::string id;
  std::vector<RoundDart> darts;
  std::optional<std::string> takeout_id;
  std::set<std::string> seen;
  std::uint32_t number = 1;

  // A new round with a random id.
  static Round make();
};

}  // namespace arwk::controller
