#pragma once
// The web game's context for throws and take-outs, as the board socket last received it.
#include <nlohmann/json.hpp>
#include <string>

namespace arwk::cloud {

struct TransportContext {
  std::string owner;                // the signed-in user's id
  std::string board;                // the board's hardware id
  nlohmann::json game_session_id;   // exactly as the server sent it; null when missing
  nlohmann::json turn_id;           // exactly as the server sent it; null when missing
  double arrived_s = 0.0;           // arrival on app_clock::steady_seconds
};

}  // namespace arwk::cloud
