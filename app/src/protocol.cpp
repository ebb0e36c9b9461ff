/*
 * Builds the JSON envelopes for throws and take-outs and recognises the acknowledgement that
 * belongs to one of them. A throw entry passes through field_label, parse_field and coords_of into
 * a payload, which transport_message wraps together with the identity hash from transport_id.
 * match_transport_ack later compares a received message with that same envelope, so the key names
 * written here must stay the ones it reads. Nothing is remembered between calls.
 */
#include "protocol.h"

#include <cmath>
#include <limits>

#include <openssl/evp.h>

#include "app_clock.h"

namespace arwk::protocol {
namespace {

using nlohmann::json;

// A missing key or a non-object gives a reference to one static null, so lookups can be nested
// without checks, as in match_transport_ack. Otherwise the reference points into the object, which
// must outlive it.
const json& member(const json& object, const char* key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Only a JSON true counts: a missing key, null, 1 or "true" all give false.
bool flag(const json& entry, const char* key) {
  const json& value = member(entry, key);
  return value.is_boolean() && value.get<bool>();
}

// The board radius that scales board millimetres to the unit circle of the web game.
constexpr double kBoardRadiusMm = 170.0;

struct Field {
  std::string segment;
  std::uint32_t number = 0;
  std::uint32_t multiplier = 0;
  const char* bed = "Outside";
};

// selected_field wins; when it is missing, empty or no string, nominal_field is tried.
std::optional<std::string> field_label(const json& entry) {
  const json& field = member(entry, "field");
  for (const char* key : {"selected_field", "nominal_field"}) {
    const json& label = member(field, key);
    if (label.is_string() && !label.get_ref<const std::string&>().empty()) return label.get<std::string>();
  }
  return std::nullopt;
}

// An unsigned 32-bit decimal with one optional leading '+'.
std::optional<std::uint32_t> parse_sector(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value is below 2^32 before the next step and the multiplication
    // by 10 cannot overflow 64 bits. "4294967296" gives nothing.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<Field> parse_field(const std::string& label) {
  // The labels that do not follow the letter-plus-number form are settled before the switch: "25"
  // counts 1 x 25, "BULL" 2 x 25 and "MISS" 0 x 0.
  if (label == "25") return Field{"25", 25, 1, "Single"};
  if (label == "BULL") return Field{"D25", 25, 2, "Bullseye"};
  if (label == "MISS") return Field{"Miss", 0, 0, "Outside"};
  if (label.size() < 2) return std::nullopt;
  Field field;
  switch (label.front()) {
    case 'S': field.multiplier = 1; field.bed = "Single"; break;
    case 'D': field.multiplier = 2; field.bed = "Double"; break;
    case 'T': field.multiplier = 3; field.bed = "Triple"; break;
    default: return std::nullopt;
  }
  auto number = parse_sector(std::string_view(label).substr(1));
  // "T20" passes as 3 x 20, while "T0", "T21" and "D25" give nothing; the bull is reached only
  // through its own labels above.
  if (!number || *number < 1 || *number > 20) return std::nullopt;
  field.number = *number;
  field.segment = label;
  return field;
}

json coords_of(const json& xy) {
  // The result is JSON null, not an error, so a throw without usable coordinates still gets its
  // payload.
  if (!xy.is_array() || xy.size() < 2 || !xy[0].is_number() || !xy[1].is_number()) return nullptr;
  double x = xy[0].get<double>();
  double y = xy[1].get<double>();
  if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
  // The negative divisor flips the y axis: [85, 170] in millimetres becomes x 0.5 and y -1.
  return json{{"x", x / kBoardRadiusMm}, {"y", y / -kBoardRadiusMm}};
}

std::string hex_sha256(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first, so 0xaf becomes "af" and a SHA-256 digest gives 64 characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string_view ack_status_text(AckStatus status) {
  switch (status) {
    case AckStatus::Applied: return "applied";
    case AckStatus::Rejected: return "rejected";
    case AckStatus::Duplicate: return "duplicate";
    case AckStatus::BoardOnly: return "board_only";
  }
  return "applied";
}

// Several server words fall onto one status. Any other word gives nothing, and match_transport_ack
// then treats the message as no acknowledgement.
std::optional<AckStatus> normalise_ack_status(const json& status) {
  if (!status.is_string()) return std::nullopt;
  const auto& word = status.get_ref<const std::string&>();
  if (word == "applied" || word == "accepted" || word == "processed" || word == "scored") return AckStatus::Applied;
  if (word == "ignored" || word == "rejected") return AckStatus::Rejected;
  if (word == "duplicate") return AckStatus::Duplicate;
  if (word == "board_only") return AckStatus::BoardOnly;
  return std::nullopt;
}

std::string canonical_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::uint64_t unix_ms_of(std::chrono::system_clock::time_point time) {
  auto since = time.time_since_epoch();
  // Without this test a time before 1970 would wrap to a huge unsigned number. For the rest, the
  // cast's truncation toward zero is the same as rounding down.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint64_t unix_time_ms() { return unix_ms_of(app_clock::system_now()); }

std::string transport_id(std::string_view owner, std::string_view board, std::string_view event_id,
                         std::uint32_t sequence, std::string_view kind) {
  // The JSON array quotes and separates the parts, so "a" followed by "bc" hashes differently from
  // "ab" followed by "c", which plain joining would not ensure.
  json identity = json::array({std::string(owner), std::string(board), std::string(event_id), sequence, std::string(kind)});
  return hex_sha256(canonical_text(identity));
}

// ts is read anew on each call but is not part of the hashed identity. Building the envelope again
// for the same context, event id, sequence and kind therefore changes ts and keeps transportId.
TransportMessage transport_message(const cloud::TransportContext& context, std::string_view event_id,
                                   std::uint32_t sequence, std::string_view kind, json payload) {
  json message = json::object();
  message["kind"] = std::string(kind);
  message["v"] = "1.0";
  message["ts"] = unix_time_ms();
  message["data"] = std::move(payload);
  message["turnId"] = context.turn_id;
  message["transportId"] = transport_id(context.owner, context.board, event_id, sequence, kind);
  message["gameSessionId"] = context.game_session_id;
  return message;
}

std::optional<json> throw_payload(const json& entry, std::string_view engine_id, std::uint64_t dart_number) {
  auto label = field_label(entry);
  if (!label) return std::nullopt;
  auto field = parse_field(*label);
  if (!field) return std::nullopt;
  const json& xy = member(entry, "board_xy_nominal_mm");
  json payload = json::object();
  payload["bed"] = field->bed;
  payload["board_xy_mm"] = xy;
  payload["bounceout"] = flag(entry, "bounceout");
  payload["bouncer"] = flag(entry, "bouncer");
  payload["coords"] = coords_of(xy);
  payload["dartNumber"] = dart_number;
  payload["engineId"] = std::string(engine_id);
  payload["estimated"] = flag(entry, "estimated");
  payload["falseTakeout"] = flag(entry, "falseTakeout");
  payload["fast"] = false;
  payload["multiplier"] = field->multiplier;
  payload["number"] = field->number;
  payload["placeholder"] = false;
  // "T20" gives 3 * 20 = 60; a miss gives 0 * 0 = 0.
  payload["points"] = field->multiplier * field->number;
  payload["segment"] = field->segment;
  return payload;
}

json takeout_payload(std::string_view takeout_id, bool finished) {
  std::string event = finished ? "finished" : "started";
  // Id "t7" gives "t7:started" and "t7:finished", so the two messages of one take-out have
  // different engine ids and an acknowledgement of one does not match the other.
  std::string engine_id = std::string(takeout_id) + ":" + event;
  return json{{"engineId", engine_id},
              {"event", event},
              {"status", finished ? "Throw" : "Takeout"},
              {"takeoutId", std::string(takeout_id)}};
}

// Type, transport id, kind and engine id must all agree before the status is read. The engine id
// stands at the top level of the acknowledgement but inside "data" in the envelope. A key missing
// on both sides compares equal, as null.
std::optional<AckStatus> match_transport_ack(const TransportMessage& in_flight, const json& received) {
  if (member(received, "type") != json("arwk_ack")) return std::nullopt;
  if (member(received, "transportId") != member(in_flight, "transportId")) return std::nullopt;
  if (member(received, "kind") != member(in_flight, "kind")) return std::nullopt;
  if (member(received, "engineId") != member(member(in_flight, "data"), "engineId")) return std::nullopt;
  return normalise_ack_status(member(received, "status"));
}

}  // namespace arwk::protocol
