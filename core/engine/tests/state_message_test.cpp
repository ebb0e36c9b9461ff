/*
 * Pins how build_state_message turns an engine reply into the message for the client, or into null
 * when the reply's status has nothing to announce. Small builders make well-formed replies, which
 * the parameterised suites then vary: one for the event and status texts, one for the segment
 * derived from label and position, one for entries that must raise. The remaining tests fix the
 * exact set of fields, the coordinate scale and the treatment of absent or wrongly typed entries.
 */
#include "engine/state_message.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using arwk::json;

namespace {

// Builds a valid entry and lets extra add or replace top-level keys. The merge is shallow: a
// "field" object in extra would replace the whole one built here, which is why the tests change
// nested keys afterwards. The y axis points down, so the 20 at the top of the board has negative
// y.
json entry(const std::string& label, double x, double y, json extra = json::object()) {
  json e = {{"field", {{"nominal_field", label}, {"status", "EXPERIMENTAL_FIELD"}}},
            {"board_xy_nominal_mm", {x, y}},
            {"status", "DART_CANDIDATE"}};
  e.update(extra);
  return e;
}

json reply(const std::string& status, json entries) {
  return {{"status", status}, {"entries", std::move(entries)}, {"armed", true}};
}

// One reply with the head of the message it must produce.
struct EventCase {
  std::string name;
  json reply;
  json expected_data_head;  // "event", "status", "numThrows"; null when no message
};

class StateMessageEvents : public ::testing::TestWithParam<EventCase> {};

// Only the keys named in the expected head are compared by value. The size check of 4 covers the
// rest of data: three head keys plus throws, so an additional key fails even though no case names
// it.
TEST_P(StateMessageEvents, MapsReplyStatus) {
  const auto& c = GetParam();
  const json message = arwk::build_state_message(c.reply);
  if (c.expected_data_head.is_null()) {
    EXPECT_TRUE(message.is_null()) << message.dump();
    return;
  }
  ASSERT_TRUE(message.is_object());
  EXPECT_EQ(message.size(), 2u);
  EXPECT_EQ(message.at("type"), "state");
  const json& data = message.at("data");
  EXPECT_EQ(data.size(), 4u);
  for (const auto& [key, value] : c.expected_data_head.items()) EXPECT_EQ(data.at(key), value) << key;
  // JSON equality treats signed and unsigned integers of the same value as equal, so the
  // comparison above can't see the number's type.
  EXPECT_TRUE(data.at("numThrows").is_number_unsigned());
  EXPECT_EQ(data.at("numThrows").get<size_t>(), data.at("throws").size());
}

const json kTwo = {entry("S20", 0, -120), entry("T5", -20, -100)};
const json kThree = {entry("S20", 0, -120), entry("T5", -20, -100), entry("D1", 30, -160)};

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores. DART_CANDIDATE and DART_REFINED give the same event, and the number of entries
// decides the status: two leave it at Throw, three turn it to Takeout. READY gives a message only
// when armed is true; false and absent both give null.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StateMessageEvents,
    ::testing::Values(
        EventCase{"candidate_two_throws", reply("DART_CANDIDATE", kTwo),
                  {{"event", "Throw detected"}, {"status", "Throw"}, {"numThrows", 2}}},
        EventCase{"candidate_third_throw_asks_takeout", reply("DART_CANDIDATE", kThree),
                  {{"event", "Throw detected"}, {"status", "Takeout"}, {"numThrows", 3}}},
        EventCase{"refined_announces_again", reply("DART_REFINED", kThree),
                  {{"event", "Throw detected"}, {"status", "Takeout"}, {"numThrows", 3}}},
        EventCase{"empty_reset", reply("EMPTY_RESET", json::array()),
                  {{"event", "Takeout finished"}, {"status", "Throw"}, {"numThrows", 0}}},
        EventCase{"recovery_resumed", reply("RECOVERY_RESUMED", json::array()),
                  {{"event", "Board recheck finished"}, {"status", "Throw"}, {"numThrows", 0}}},
        EventCase{"takeout_keeps_remaining_throws", reply("DART_REMOVED", kTwo),
                  {{"event", "Takeout started"},
                   {"status", "Takeout in progress"},
                   {"numThrows", 2}}},
        EventCase{"ready_armed_without_entries", {{"status", "READY"}, {"armed", true}},
                  {{"event", "Started"}, {"status", "Throw"}, {"numThrows", 0}}},
        EventCase{"ready_not_armed", {{"status", "READY"}, {"armed", false}}, nullptr},
        EventCase{"ready_armed_absent", {{"status", "READY"}}, nullptr},
        EventCase{"other_status", reply("DART_PENDING", kTwo), nullptr},
        EventCase{"no_status", {{"entries", kTwo}}, nullptr},
        // A status without a message reads nothing else of the reply.
        EventCase{"other_status_ignores_bad_entries", {{"status", "STEADY"}, {"entries", 5}},
                  nullptr}),
    [](const auto& info) { return info.param.name; });

// Sets the two labels apart to show that selected_field decides the segment, and adds an unknown
// key that must not reach the client. The coordinates are 85 / 170 = 0.5 and, with y flipped, 85 /
// 170 = 0.5 again.
TEST(StateMessage, WritesExactlyTheClientFields) {
  json e = entry("T20", 85, -85, {{"bouncer", true}, {"extra", 1}});
  e["field"]["selected_field"] = "T20";
  e["field"]["nominal_field"] = "S20";
  const json message = arwk::build_state_message(reply("DART_CANDIDATE", {e}));
  const json expected = json::parse(R"({"type":"state","data":{
      "event":"Throw detected","status":"Throw","numThrows":1,
      "throws":[{"bounceout":false,"bouncer":true,"coords":{"x":0.5,"y":0.5},
                 "falseTakeout":false,"method":null,
                 "segment":{"bed":"Triple","multiplier":3,"name":"T20","number":20}}]}})");
  EXPECT_EQ(message, expected);
  // The text comparison also pins what value equality ignores: the alphabetical key order and the
  // way numbers are written.
  EXPECT_EQ(message.dump(),
            R"({"data":{"event":"Throw detected","numThrows":1,"status":"Throw","throws":)"
            R"([{"bounceout":false,"bouncer":true,"coords":{"x":0.5,"y":0.5},)"
            R"("falseTakeout":false,"method":null,)"
            R"("segment":{"bed":"Triple","multiplier":3,"name":"T20","number":20}}]},)"
            R"("type":"state"})");
}

struct SegmentCase {
  std::string name;
  json entry;
  std::string seg_name;
  int number;
  int multiplier;
  // Held as json so that a case can expect null, for labels that name no bed.
  json bed;
};

class StateMessageSegments : public ::testing::TestWithParam<SegmentCase> {};

// Sends the case's entry as the only one of a DART_CANDIDATE reply and reads the segment back from
// the first throw.
TEST_P(StateMessageSegments, DerivesSegment) {
  const auto& c = GetParam();
  const json message = arwk::build_state_message(reply("DART_CANDIDATE", {c.entry}));
  const json& segment = message.at("data").at("throws").at(0).at("segment");
  EXPECT_EQ(segment.at("name"), c.seg_name);
  EXPECT_EQ(segment.at("number"), c.number);
  EXPECT_EQ(segment.at("multiplier"), c.multiplier);
  EXPECT_EQ(segment.at("bed"), c.bed);
}

// Gives the entry its own ring radii, which then take the place of the default ones when a single
// is split into inner and outer.
json with_radii(json e, json radii) {
  e["field"]["ring_radii_mm"] = std::move(radii);
  return e;
}

json selected(json e, const std::string& label) {
  e["field"]["selected_field"] = label;
  return e;
}

// A miss takes its number from the direction of the point: sectors are 18° wide and counted
// clockwise from up, so right is 90 / 18 = 5 steps past 20, which is 6. The added 1e-9 puts the
// wire case just on the clockwise side, so rounding can't tip it back to 20. A NaN coordinate
// falls back to 20. For singles the third ring radius is the limit, and the limit itself counts as
// outer: 96.9 is inner and 97 outer by default, 98.5 inner and 99 outer with the entry's own
// radii.
INSTANTIATE_TEST_SUITE_P(
    Labels, StateMessageSegments,
    ::testing::Values(
        SegmentCase{"selected_wins_over_nominal", selected(entry("S20", 0, -102), "T20"), "T20",
                    20, 3, "Triple"},
        SegmentCase{"bull", entry("BULL", 1, 2), "D25", 25, 2, "Bullseye"},
        SegmentCase{"outer_bull", entry("25", 10, 2), "25", 25, 1, "Single"},
        SegmentCase{"double", entry("D16", -110, 110), "D16", 16, 2, "Double"},
        SegmentCase{"miss_up", entry("MISS", 0, -200), "M20", 20, 0, "Outside"},
        SegmentCase{"miss_right", entry("MISS", 200, 0), "M6", 6, 0, "Outside"},
        SegmentCase{"miss_down", entry("MISS", 0, 200), "M3", 3, 0, "Outside"},
        SegmentCase{"miss_left", entry("MISS", -200, 0), "M11", 11, 0, "Outside"},
        // Exactly on the wire between 20 and 1 (9° clockwise from up) belongs to the 1.
        SegmentCase{"miss_on_sector_wire", entry("MISS", 200 * std::sin(9 * M_PI / 180) + 1e-9,
                                                 -200 * std::cos(9 * M_PI / 180)),
                    "M1", 1, 0, "Outside"},
        SegmentCase{"miss_just_left_of_20", entry("MISS", -1, -200), "M20", 20, 0, "Outside"},
        SegmentCase{"miss_without_direction",
                    entry("MISS", std::numeric_limits<double>::quiet_NaN(), 0), "M20", 20, 0,
                    "Outside"},
        SegmentCase{"single_inner_below_treble", entry("S5", 0, -96.9), "S5", 5, 1,
                    "SingleInner"},
        SegmentCase{"single_on_treble_radius_is_outer", entry("S5", 0, -97), "S5", 5, 1,
                    "SingleOuter"},
        SegmentCase{"single_inner_with_own_radii",
                    with_radii(entry("S5", 0, -98.5), {7, 17, 99, 109, 162, 172}), "S5", 5, 1,
                    "SingleInner"},
        SegmentCase{"single_outer_with_own_radii",
                    with_radii(entry("S5", 0, -99), {7, 17, 99, 109, 162, 172}), "S5", 5, 1,
                    "SingleOuter"},
        SegmentCase{"single_outer_far", entry("S11", -130, 0), "S11", 11, 1, "SingleOuter"},
        SegmentCase{"one_letter_label", entry("X", 0, 0), "X", 0, 0, nullptr},
        SegmentCase{"empty_label", entry("", 0, 0), "", 0, 0, nullptr},
        SegmentCase{"no_label_at_all", json{{"field", json::object()}, {"board_xy_nominal_mm", {0, 0}}},
                    "", 0, 0, nullptr}),
    [](const auto& info) { return info.param.name; });

// Coordinates are divided by 170 and y is flipped to point up: y = 170 becomes -1.0 and y = -17
// becomes 0.1. The third entry carries an explicit false, the first no flags at all.
TEST(StateMessage, CoordinatesAndFlags) {
  const json message = arwk::build_state_message(reply(
      "DART_REMOVED",
      {entry("S6", 85, -85), entry("D3", 0, 170, {{"bounceout", true}, {"falseTakeout", true}}),
       entry("S20", 0, -17, {{"bouncer", false}})}));
  const json& throws = message.at("data").at("throws");
  ASSERT_EQ(throws.size(), 3u);
  EXPECT_DOUBLE_EQ(throws[0]["coords"]["x"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(throws[0]["coords"]["y"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(throws[1]["coords"]["x"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(throws[1]["coords"]["y"].get<double>(), -1.0);
  EXPECT_DOUBLE_EQ(throws[2]["coords"]["y"].get<double>(), 0.1);
  // The order of entries is kept, and absent flags read as false.
  EXPECT_EQ(throws[0]["segment"]["name"], "S6");
  EXPECT_EQ(throws[0]["bouncer"], false);
  EXPECT_EQ(throws[0]["bounceout"], false);
  EXPECT_EQ(throws[0]["falseTakeout"], false);
  EXPECT_EQ(throws[1]["bounceout"], true);
  EXPECT_EQ(throws[1]["falseTakeout"], true);
  EXPECT_EQ(throws[1]["bouncer"], false);
  for (const auto& t : throws) EXPECT_TRUE(t.at("method").is_null());
}

// A reply without an "entries" key still gives a message, with an empty throws array rather than
// null or an exception.
TEST(StateMessage, NoEntriesReadsAsEmpty) {
  for (const char* status : {"DART_CANDIDATE", "EMPTY_RESET", "DART_REMOVED"}) {
    const json message = arwk::build_state_message({{"status", status}});
    ASSERT_TRUE(message.is_object()) << status;
    EXPECT_EQ(message["data"]["numThrows"], 0);
    EXPECT_EQ(message["data"]["throws"], json::array());
  }
}

struct MalformedCase {
  std::string name;
  json entry;
};

class StateMessageMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Accepts any exception type, since the faults surface in different places: some in the JSON
// library's type and range checks, others in the label parsing.
TEST_P(StateMessageMalformed, RaisesInsteadOfGuessing) {
  EXPECT_ANY_THROW(arwk::build_state_message(reply("DART_CANDIDATE", {GetParam().entry})));
}

// Each entry has one fault. The integer 1 is refused as a flag, because JSON numbers don't convert
// to booleans here, and two ring radii are too few because splitting a single needs the third.
INSTANTIATE_TEST_SUITE_P(
    Entries, StateMessageMalformed,
    ::testing::Values(
        MalformedCase{"no_field", json{{"board_xy_nominal_mm", {0, 0}}}},
        MalformedCase{"field_not_object", json{{"field", 3}, {"board_xy_nominal_mm", {0, 0}}}},
        MalformedCase{"point_one_number", json{{"field", {{"nominal_field", "S1"}}},
                                               {"board_xy_nominal_mm", {5}}}},
        MalformedCase{"point_text", json{{"field", {{"nominal_field", "S1"}}},
                                         {"board_xy_nominal_mm", {"a", 1}}}},
        MalformedCase{"flag_not_boolean", entry("S1", 0, -50, {{"bouncer", 1}})},
        MalformedCase{"short_ring_radii", with_radii(entry("S1", 0, -50), {7, 17})},
        MalformedCase{"label_tail_not_number", entry("Sx", 0, -50)},
        MalformedCase{"entry_not_object", json(4)}),
    [](const auto& info) { return info.param.name; });

// Covers a tail that isn't a number, a sign without digits, and digits too large for a 32-bit int.
// Only std::runtime_error is caught, so a std::invalid_argument or std::out_of_range from number
// parsing, both logic errors, would escape and fail the test.
TEST(StateMessage, UnnumberedLabelNamesTheFault) {
  for (const char* label : {"Sx", "T-", "D99999999999"}) {
    try {
      arwk::build_state_message(reply("DART_REMOVED", {entry(label, 0, -50)}));
      ADD_FAILURE() << label;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "INVALID_FIELD_LABEL") << label;
    }
  }
}

TEST(StateMessage, EntriesNotAnArrayRaise) {
  // The inner braces build the object {"a": 1}, not an array, and it must not be walked as if its
  // values were entries.
  EXPECT_THROW(arwk::build_state_message({{"status", "DART_CANDIDATE"}, {"entries", {{"a", 1}}}}),
               json::type_error);
}

}  // namespace
