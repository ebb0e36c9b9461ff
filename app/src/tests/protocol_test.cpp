/*
 * Pins down the exact bytes and field values of the messages exchanged with the other side. A
 * board entry becomes a payload through throw_payload or takeout_payload, transport_message wraps
 * it with the context and an id, and match_transport_ack later compares an acknowledgement with
 * that message. The id is a SHA-256 over canonical JSON text, so escaping and number form are part
 * of the contract. Tests that replace the system clock put it back before they end.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include "app_clock.h"

using nlohmann::json;
using namespace arwk;

namespace {

cloud::TransportContext context_42() {
  return cloud::TransportContext{"42", "B1", "g1", "t1", 0.0};
}

// Builds the smallest usable entry: the given field plus a position of 12.5 and -40 mm, which the
// coordinate test converts.
json entry_with(const json& field) {
  return json{{"field", field}, {"board_xy_nominal_mm", json::array({12.5, -40})}};
}

}  // namespace

TEST(Protocol, TransportIdIsTheHashOfTheCompactIdentity) {
  // printf '%s' '["42","B1","e7",1,"arwk.throw"]' | sha256sum
  EXPECT_EQ(protocol::transport_id("42", "B1", "e7", 1, "arwk.throw"),
            "c702d5b119eb9bcf524beda429704949217c698b9850c69129b37ccb773d2df7");
  // Payload, time and turn do not enter the hash; the sequence does.
  auto a = protocol::transport_message(context_42(), "e7", 1, "arwk.throw", json{{"x", 1}});
  // Same owner, board, event, sequence and kind but a different session, turn and payload: the id
  // must not change, or a resent message would look new.
  auto other = context_42();
  other.turn_id = "t9";
  other.game_session_id = 5;
  auto b = protocol::transport_message(other, "e7", 1, "arwk.throw", json{{"x", 2}});
  EXPECT_EQ(a["transportId"], "c702d5b119eb9bcf524beda429704949217c698b9850c69129b37ccb773d2df7");
  EXPECT_EQ(a["transportId"], b["transportId"]);
  // Both takeout messages share the event id "t7" and the kind, so only the sequence, 1 or 2,
  // keeps their ids apart.
  auto started = protocol::transport_message(context_42(), "t7", 1, "arwk.takeout", protocol::takeout_payload("t7", false));
  auto finished = protocol::transport_message(context_42(), "t7", 2, "arwk.takeout", protocol::takeout_payload("t7", true));
  EXPECT_NE(started["transportId"], finished["transportId"]);
}

TEST(Protocol, CanonicalTextEscapesAsTheHashRulesSay) {
  json value = json::array({"a\"b\\c", "\b\f\n\r\t", std::string("\x01\x1f", 2), "/ä€", 7u});
  EXPECT_EQ(protocol::canonical_text(value), "[\"a\\\"b\\\\c\",\"\\b\\f\\n\\r\\t\",\"\\u0001\\u001f\",\"/ä€\",7]");
  // Keys come out sorted at every level, whatever order they were added in.
  EXPECT_EQ(protocol::canonical_text(json{{"b", 1}, {"a", json{{"d", 1}, {"c", 2}}}}), R"({"a":{"c":2,"d":1},"b":1})");
  // Invalid UTF-8 is replaced, never thrown on.
  EXPECT_EQ(protocol::canonical_text(json(std::string("x\xff" "y"))), "\"x\xef\xbf\xbdy\"");
  // A lead byte without its follower and a stray 0xff must still give an id, as owner and event
  // texts go into the hash unchecked.
  EXPECT_NO_THROW(protocol::transport_id("\xc3", "B1", "e\xff", 1, "arwk.throw"));
}

TEST(Protocol, EnvelopeHoldsContextPayloadAndVersion) {
  // Fixes the time so that the whole envelope can be compared as text.
  app_clock::set_system_clock_for_test([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1234567)); });
  auto message = protocol::transport_message(context_42(), "e7", 1, "arwk.throw", json{{"points", 60}});
  app_clock::set_system_clock_for_test(nullptr);
  // Owner, board and sequence are not fields of the envelope; they enter it only through the hash.
  EXPECT_EQ(protocol::canonical_text(message),
            R"({"data":{"points":60},"gameSessionId":"g1","kind":"arwk.throw",)"
            R"("transportId":"c702d5b119eb9bcf524beda429704949217c698b9850c69129b37ccb773d2df7",)"
            R"("ts":1234567,"turnId":"t1","v":"1.0"})");
}

TEST(Protocol, TimeBefore1970IsZero) {
  using namespace std::chrono;
  // The result is unsigned, so a negative time would wrap to a huge number if it were not held at
  // zero.
  EXPECT_EQ(protocol::unix_ms_of(system_clock::time_point(seconds(-5))), 0u);
  // Fractions are cut, not rounded: 1.999999 ms gives 1. This line compiles only where
  // system_clock counts in nanoseconds.
  EXPECT_EQ(protocol::unix_ms_of(system_clock::time_point(nanoseconds(1'999'999))), 1u);
  app_clock::set_system_clock_for_test([] { return system_clock::time_point(hours(-24)); });
  auto message = protocol::transport_message(context_42(), "e7", 1, "arwk.throw", json::object());
  app_clock::set_system_clock_for_test(nullptr);
  // The envelope's time stamp obeys the same floor at zero.
  EXPECT_EQ(message["ts"], 0u);
  EXPECT_GT(protocol::unix_time_ms(), 1'600'000'000'000u);
}

TEST(Protocol, FieldLabels) {
  struct Case {
    const char* label;
    const char* segment;
    unsigned number, multiplier, points;
    const char* bed;
  };
  // Points are number times multiplier, so T20 gives 3 x 20 = 60 and BULL 2 x 25 = 50. Only BULL
  // and MISS are renamed in segment; other labels keep their spelling, so "S05" stays "S05"
  // although its number is 5. A leading zero or plus sign is accepted.
  const Case cases[] = {
      {"BULL", "D25", 25, 2, 50, "Bullseye"}, {"25", "25", 25, 1, 25, "Single"},
      {"MISS", "Miss", 0, 0, 0, "Outside"},   {"T20", "T20", 20, 3, 60, "Triple"},
      {"D16", "D16", 16, 2, 32, "Double"},    {"S1", "S1", 1, 1, 1, "Single"},
      {"S05", "S05", 5, 1, 5, "Single"},      {"T+20", "T+20", 20, 3, 60, "Triple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto payload = protocol::throw_payload(entry_with(json{{"selected_field", c.label}}), "e1", 2);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["segment"], c.segment);
    EXPECT_EQ((*payload)["number"], c.number);
    EXPECT_EQ((*payload)["multiplier"], c.multiplier);
    EXPECT_EQ((*payload)["points"], c.points);
    EXPECT_EQ((*payload)["bed"], c.bed);
  }
  // Numbers must lie in 1 to 20, with nothing after the digits, and letters are case-sensitive.
  // S4294967297 is 2^32 + 1, which would pass as S1 if it wrapped in 32 bits.
  for (const char* bad : {"S0", "T21", "X5", "S", "S-1", "S+", "", "S4294967297", "bull", "D2a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(protocol::throw_payload(entry_with(json{{"selected_field", bad}}), "e1", 1));
  }
  // An empty selected field falls back to the nominal one; neither gives nothing.
  auto fallback = protocol::throw_payload(entry_with(json{{"selected_field", ""}, {"nominal_field", "T19"}}), "e1", 1);
  ASSERT_TRUE(fallback);
  // T19 from the nominal field: 3 x 19 = 57.
  EXPECT_EQ((*fallback)["points"], 57);
  EXPECT_FALSE(protocol::throw_payload(entry_with(json{{"selected_field", ""}, {"nominal_field", ""}}), "e1", 1));
  EXPECT_FALSE(protocol::throw_payload(json{{"board_xy_nominal_mm", nullptr}}, "e1", 1));
  EXPECT_FALSE(protocol::throw_payload(json("T20"), "e1", 1));
  // A field given as a number is not turned into text, so 20 is refused even though "25" as text
  // is valid.
  EXPECT_FALSE(protocol::throw_payload(entry_with(json{{"selected_field", 20}}), "e1", 1));
}

TEST(Protocol, ThrowPayloadKeysAndCoords) {
  json entry = entry_with(json{{"selected_field", "T20"}});
  // Flags count only as real booleans: the text "true" comes out as false, while bounceout keeps
  // its true.
  entry["bouncer"] = "true";
  entry["bounceout"] = true;
  auto payload = protocol::throw_payload(entry, "p:1:2", 3);
  ASSERT_TRUE(payload);
  // The coordinates are the position divided by 170 with y turned round: 12.5 / 170 = 0.0735 and
  // -(-40) / 170 = 0.2353. board_xy_mm keeps the input values, and flags absent from the entry
  // appear as false.
  EXPECT_EQ(protocol::canonical_text(*payload),
            R"({"bed":"Triple","board_xy_mm":[12.5,-40],"bounceout":true,"bouncer":false,)"
            R"("coords":{"x":0.07352941176470588,"y":0.23529411764705882},"dartNumber":3,)"
            R"("engineId":"p:1:2","estimated":false,"falseTakeout":false,"fast":false,)"
            R"("multiplier":3,"number":20,"placeholder":false,"points":60,"segment":"T20"})");
  // Too short, text instead of a number, null, and a boolean instead of a number. Each gives null
  // coords, yet the throw still counts and the raw value is passed on unchanged.
  const json no_coords[] = {json::array({1.0}), json::array({"1", 2}), json(nullptr), json::array({1, true})};
  for (const auto& xy : no_coords) {
    SCOPED_TRACE(xy.dump());
    json e = entry;
    e["board_xy_nominal_mm"] = xy;
    auto p = protocol::throw_payload(e, "x", 1);
    ASSERT_TRUE(p);
    EXPECT_TRUE((*p)["coords"].is_null());
    EXPECT_EQ((*p)["board_xy_mm"], xy);
  }
  json missing = entry;
  // With no position at all both fields are null, but neither key is dropped from the payload.
  missing.erase("board_xy_nominal_mm");
  auto p = protocol::throw_payload(missing, "x", 1);
  ASSERT_TRUE(p);
  EXPECT_TRUE((*p)["coords"].is_null());
  EXPECT_TRUE((*p)["board_xy_mm"].is_null());
}

TEST(Protocol, TakeoutPayloads) {
  // The suffix gives start and end separate engine ids, while takeoutId ties them together. The
  // status names the state the board is in after the event, so the end reports "Throw".
  EXPECT_EQ(protocol::takeout_payload("t7", false),
            (json{{"engineId", "t7:started"}, {"event", "started"}, {"status", "Takeout"}, {"takeoutId", "t7"}}));
  EXPECT_EQ(protocol::takeout_payload("t7", true),
            (json{{"engineId", "t7:finished"}, {"event", "finished"}, {"status", "Throw"}, {"takeoutId", "t7"}}));
}

TEST(Protocol, AcknowledgementMatching) {
  auto message = protocol::transport_message(context_42(), "t7", 2, "arwk.takeout", protocol::takeout_payload("t7", true));
  // The engineId must equal the one in the message's data, "t7:finished", and not the bare event
  // id "t7".
  json ack{{"type", "arwk_ack"}, {"transportId", message["transportId"]}, {"kind", "arwk.takeout"},
           {"engineId", "t7:finished"}, {"status", "applied"}};
  struct Case {
    const char* status;
    std::optional<protocol::AckStatus> expected;
  };
  using protocol::AckStatus;
  // Ten words map to four results or to none. The comparison is case-sensitive, and an unknown
  // word gives nothing instead of counting as a rejection.
  const Case cases[] = {{"applied", AckStatus::Applied},     {"accepted", AckStatus::Applied},
                        {"processed", AckStatus::Applied},   {"scored", AckStatus::Applied},
                        {"ignored", AckStatus::Rejected},    {"rejected", AckStatus::Rejected},
                        {"duplicate", AckStatus::Duplicate}, {"board_only", AckStatus::BoardOnly},
                        {"Applied", std::nullopt},           {"ok", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    json a = ack;
    a["status"] = c.status;
    EXPECT_EQ(protocol::match_transport_ack(message, a), c.expected);
  }
  EXPECT_EQ(protocol::ack_status_text(AckStatus::BoardOnly), "board_only");
  json numeric = ack;
  numeric["status"] = 1;
  EXPECT_FALSE(protocol::match_transport_ack(message, numeric));
  // All four fields are required; a missing one is not treated as agreement.
  for (const char* key : {"engineId", "transportId", "type", "kind"}) {
    SCOPED_TRACE(key);
    json a = ack;
    a.erase(key);
    EXPECT_FALSE(protocol::match_transport_ack(message, a));
  }
  json other_kind = ack;
  other_kind["kind"] = "arwk.throw";
  EXPECT_FALSE(protocol::match_transport_ack(message, other_kind));
  EXPECT_FALSE(protocol::match_transport_ack(message, json("arwk_ack")));
  // The unchanged acknowledgement matches, so the refusals above come from the one thing altered
  // in each copy.
  EXPECT_TRUE(protocol::match_transport_ack(message, ack));
}
