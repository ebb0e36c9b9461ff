#pragma once
// The current game round: the darts counted since the board was last emptied, the throws
// already counted, and the take-out in progress.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace arwk::controller {

struct RoundDart {
  std::string engine_id;
  std::string segment;
  std::uint64_t dart_number = 0;
  std::int64_t points = 0;
  double x_mm = 0, y_mm = 0;
  bool adopted = false;
};

namespace round_action {
struct Throw {
  std::string engine_id;
  nlohmann::json entry;
  std::uint64_t dart_number = 0;
};
struct TakeoutStarted {
  std::string takeout_id;
};
struct TakeoutFinished {
  std::string takeout_id;
};
struct DartRemoved {
  std::optional<RoundDart> dart;
};
struct HiddenUnresolved {};
}  // namespace round_action

using RoundAction = std::variant<round_action::Throw, round_action::TakeoutStarted, round_action::TakeoutFinished,
                                 round_action::DartRemoved, round_action::HiddenUnresolved>;

struct Round {
  std::string id;
  std::vector<RoundDart> darts;
  std::optional<std::string> takeout_id;
  std::set<std::string> seen;
  std::uint32_t number = 1;

  // A new round with a random id.
  static Round make();
  // Folds one detection result into the round; what happened, in order.
  std::vector<RoundAction> apply_result(const nlohmann::json& result, bool adopted);
  // Ends a round that is still open; its take-out id, or none when nothing was open.
  std::optional<std::string> close_pending_takeout();
};

// "takeout:" and a new random UUID.
std::string new_takeout_id();

}  // namespace arwk::controller
