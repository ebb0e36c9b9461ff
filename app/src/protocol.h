#pragma once
// Transport messages for the server: throw and take-out payloads, the envelope with its
// deterministic transportId, and the recognition of the server's acknowledgement.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transport_context.h"

namespace arwk::protocol {

using TransportMessage = nlohmann::json;

// The normalised result of an "arwk_ack".
enum class AckStatus { Applied, Rejected, Duplicate, BoardOnly };

// "applied", "rejected", "duplicate" or "board_only".
std::string_view ack_status_text(AckStatus status);

// Maps the server's status word; exact and case-sensitive; nothing for anything else.
std::optional<AckStatus> normalise_ack_status(const nlohmann::json& status);

// Compact JSON with keys in ascending byte order; invalid UTF-8 is replaced, never thrown on.
std::string canonical_text(const nlohmann::json& value);

// Milliseconds since 1970-01-01 UTC, rounded down; 0 before 1970.
std::uint64_t unix_ms_of(std::chrono::system_clock::time_point time);
std::uint64_t unix_time_ms();

// Lower-case hex SHA-256 of the compact array [owner, board, event id, sequence, kind].
std::string transport_id(std::string_view owner, std::string_view board, std::string_view event_id,
                         std::uint32_t sequence, std::string_view kind);

TransportMessage transport_message(const cloud::TransportContext& context, std::string_view event_id,
                                   std::uint32_t sequence, std::string_view kind, nlohmann::json payload);

// Nothing when the entry's field label cannot be read.
std::optional<nlohmann::json> throw_payload(const nlohmann::json& entry, std::string_view engine_id,
                                            std::uint64_t dart_number);

nlohmann::json takeout_payload(std::string_view takeout_id, bool finished);

// Nothing when the received message does not acknowledge the message in flight.
std::optional<AckStatus> match_transport_ack(const TransportMessage& in_flight,
                                             const nlohmann::json& received);

inline constexpr std::string_view kThrowKind = "arwk.throw";
inline constexpr std::string_view kTakeoutKind = "arwk.takeout";

}  // namespace arwk::protocol
