// One camera's decision from its line votes and eye candidates.

#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engines/eye_votes.h"

namespace arwk {
namespace {

// A line vote at a board point; with a direction it has image geometry at `image`.
json line(double x, double y, const std::string& field, double pixel_error = 0.0,
          json image = nullptr, json direction = nullptr) {
  // Image point and direction go in together, so a vote made without an image has no axis and
  // cannot take part in the tests that compare positions in the image.
  json v = {{"abstention", false}, {"point", {x, y}}, {"field", field}, {"pixel_error", pixel_error}};
  if (!image.is_null()) {
    v["image_point"] = image;
    v["tip_alternatives"] = {{"direction_xy", direction}};
  }
  return v;
}

// An eye carries a tip but no direction. Its quality is its weight in a cluster's score, and in
// the table 0.5 is still taken while 0.49 is not.
json eye(double quality, double x, double y, const std::string& field, json image = nullptr) {
  json e = {{"kind", "x"}, {"status", "CANDIDATE"}, {"quality", quality}, {"point", {x, y}}, {"field", field}};
  if (!image.is_null()) e["image_point"] = image;
  return e;
}

// An abstaining line down the image from (100, 180): an axis without a point of its own.
json abstaining_axis() {
  // It casts no vote, but its axis, straight down the image, can still order two tied eyes by how
  // far along it their tips lie.
  return {{"abstention", true}, {"image_point", {100, 180}}, {"tip_alternatives", {{"direction_xy", {0.0, 1.0}}}}};
}

json view(json votes) { return {{"votes", votes}, {"observations", json::array()}}; }

// Two eyes in the treble 20, 4 mm apart, their tips in the image at (100, 188) unless given.
json two_treble_eyes(json detail_image = {100, 188}, json front_image = {100, 188}) {
  // Their qualities add up to the score of 1.25 that the table expects for the T20 cluster.
  // Passing null for one image point leaves that eye without a place in the image.
  return {{"detail", eye(0.75, 0.0, -100.0, "T20", detail_image)},
          {"front", eye(0.5, 4.0, -100.0, "T20", front_image)}};
}

// One row of the table. The keys listed in expected are compared one by one, so a row names just
// what it is about and other keys of the answer may differ freely.
struct Case {
  const char* name;
  json view_observation;
  json eyes;
  json expected;  // keys that must match exactly
};

// The image point 12.5 px from the eyes' tips (100, 188) along the direction (dx, dy).
json beyond(double dx, double dy) {
  // The direction is brought to length 1 first, so the distance stays 12.5 px for both slopes
  // tried. That is just past the 12 px at which a line overrules, which leaves the slope as the
  // thing under test.
  const double n = std::hypot(dx, dy);
  return {100.0 + 12.5 * dx / n, 188.0 + 12.5 * dy / n};
}

// The rows pin down how votes become clusters and how a winner is found. A line weighs 1, 0.8 or
// 0.5 at a pixel error of 0, 0.5 or 2, as 1 / (1 + error / 2) gives, and an eye weighs its
// quality. The number of members decides first: single eyes of quality 0.9 and 0.6 in two fields
// still tie, and the score merely ranks them. Three lines at 0, 4 and 8 mm make clusters of two
// and one, so a cluster does not grow from neighbour to neighbour.
TEST(VoteEyes, Cases) {
  // Straight down the image. With the eyes' tips at y = 188, a line ending at y = 199 lies 11 px
  // beyond them and loses to the two eyes, while one ending at y = 200 lies 12 px beyond and
  // overrules them. The eyes must also lie within 5 px of the axis, and the line's weight must be
  // more than 0.5.
  const json down = {0.0, 1.0};
  // Worked numbers for the rows below. Of the two lines beyond the eyes, S11 reaches about 69 px
  // past them along its axis and S8 about 126 px, so S8 is taken in either order. For lines at 0,
  // 5 and 3 mm the sums of distances to the others are 8, 7 and 5, so the one at 3 mm is chosen,
  // and the spread of 3 mm is its distance to the farthest member. A lone line ties with an eye of
  // 0.9 once its pixel error of 1 lowers its weight to about 0.67.
  const Case cases[] = {
      {"nothing", view(json::array()), json::object(),
       {{"method", "UNRESOLVED"}, {"reason", "NO_VIEW_VOTES"}, {"eyes", {{"lines", 0}, {"candidates", 0}}},
        {"clusters", json::array()}}},
      {"abstaining line and weak, abstaining or unnamed eyes are not taken",
       view({{{"abstention", true}, {"point", {0, 0}}, {"field", "S1"}, {"pixel_error", 0.1}}}),
       {{"normal", eye(0.49, 0, 0, "S1")},
        {"front", {{"status", "ABSTAIN"}, {"quality", 0.9}, {"point", {0, 0}}, {"field", "S1"}}},
        {"detail", {{"status", "CANDIDATE"}, {"quality", 0.9}, {"point", {0, 0}}, {"field", nullptr}}},
        {"region", {{"pixels", 300}}},
        {"scale", 4}},
       {{"method", "UNRESOLVED"}, {"reason", "NO_VIEW_VOTES"}, {"eyes", {{"lines", 0}, {"candidates", 0}}}}},
      {"one eye of quality 0.5", view(json::array()), {{"normal", eye(0.5, 10.0, -50.0, "S20")}},
       {{"method", "MONO_SINGLE_VIEW"}, {"point", {10.0, -50.0}}, {"field", "S20"}, {"members", 1},
        {"line_in_cluster", false}, {"spread_mm", 0.0}, {"eyes", {{"lines", 0}, {"candidates", 1}}},
        {"clusters", {{{"field", "S20"}, {"members", {"normal"}}, {"score", 0.5}}}}}},
      {"two treble eyes outvote a line that stops short",
       view({line(1.0, -80.0, "S20", 0.5, {100, 199}, down)}), two_treble_eyes(),
       {{"method", "MONO_POINT_CONSENSUS"}, {"point", {0.0, -100.0}}, {"field", "T20"}, {"members", 2},
        {"line_in_cluster", false}, {"spread_mm", 4.0}, {"eyes", {{"lines", 1}, {"candidates", 2}}},
        {"clusters",
         {{{"field", "T20"}, {"members", {"detail", "front"}}, {"score", 1.25}},
          {{"field", "S20"}, {"members", {"line"}}, {"score", 0.8}}}}}},
      {"a line 12 px beyond the eyes overrules them",
       view({line(1.0, -80.0, "S20", 0.5, {100, 200}, down)}), two_treble_eyes(),
       {{"method", "MONO_LINE_BEYOND_GAP"}, {"point", {1.0, -80.0}}, {"field", "S20"}, {"members", 2},
        {"line_in_cluster", true}, {"spread_mm", 0.0}, {"overruled", "T20"},
        {"clusters",
         {{{"field", "T20"}, {"members", {"detail", "front"}}}, {{"field", "S20"}, {"members", {"line"}}}}}}},
      {"of two lines beyond the eyes the one reaching farther past them is taken",
       view({line(-40.0, -60.0, "S11", 0.0, {44.8, 229.4}, {-0.8, 0.6}),
             line(-30.0, -20.0, "S8", 0.0, {43.3, 300.5}, {-0.45, 0.893})}),
       two_treble_eyes(), {{"method", "MONO_LINE_BEYOND_GAP"}, {"point", {-30.0, -20.0}}, {"field", "S8"}}},
      {"the farther line is taken when it comes first too",
       view({line(-30.0, -20.0, "S8", 0.0, {43.3, 300.5}, {-0.45, 0.893}),
             line(-40.0, -60.0, "S11", 0.0, {44.8, 229.4}, {-0.8, 0.6})}),
       two_treble_eyes(), {{"method", "MONO_LINE_BEYOND_GAP"}, {"point", {-30.0, -20.0}}, {"field", "S8"}}},
      {"5 px across the axis still overrules",
       view({line(1.0, -80.0, "S20", 0.5, {100, 200}, down)}), two_treble_eyes({105, 188}, {95, 188}),
       {{"method", "MONO_LINE_BEYOND_GAP"}}},
      {"5.1 px across does not", view({line(1.0, -80.0, "S20", 0.5, {100, 200}, down)}),
       two_treble_eyes({105.1, 188}), {{"method", "MONO_POINT_CONSENSUS"}}},
      {"a line pointing up the image never overrules",
       view({line(1.0, -80.0, "S20", 0.5, {100, 176}, {0.0, -1.0})}), two_treble_eyes(),
       {{"method", "MONO_POINT_CONSENSUS"}}},
      {"an axis with d.y 0.31 overrules", view({line(1.0, -80.0, "S20", 0.5, beyond(0.95, 0.31), {0.95, 0.31})}),
       two_treble_eyes(), {{"method", "MONO_LINE_BEYOND_GAP"}}},
      {"an axis with d.y 0.28 does not", view({line(1.0, -80.0, "S20", 0.5, beyond(0.96, 0.28), {0.96, 0.28})}),
       two_treble_eyes(), {{"method", "MONO_POINT_CONSENSUS"}}},
      {"a line of pixel error 2 (weight 0.5) never overrules",
       view({line(1.0, -80.0, "S20", 2.0, {100, 200}, down)}), two_treble_eyes(),
       {{"method", "MONO_POINT_CONSENSUS"},
        {"clusters",
         {{{"field", "T20"}, {"members", {"detail", "front"}}, {"score", 1.25}},
          {{"field", "S20"}, {"members", {"line"}}, {"score", 0.5}}}}}},
      {"a direction of length 0.5 gives no geometry",
       view({line(1.0, -80.0, "S20", 0.5, {100, 200}, {0.0, 0.5})}), two_treble_eyes(),
       {{"method", "MONO_POINT_CONSENSUS"}}},
      {"an eye without an image point blocks the gap test",
       view({line(1.0, -80.0, "S20", 0.5, {100, 200}, down)}), two_treble_eyes({100, 188}, nullptr),
       {{"method", "MONO_POINT_CONSENSUS"}}},
      {"two single eyes in two fields tie, the better one ranked first", view(json::array()),
       {{"normal", eye(0.6, 0, -100, "T20")}, {"front", eye(0.9, 0, -80, "S20")}},
       {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"},
        {"clusters",
         {{{"field", "S20"}, {"members", {"front"}}, {"score", 0.9}},
          {{"field", "T20"}, {"members", {"normal"}}, {"score", 0.6}}}}}},
      {"single eyes tie, but two of three name one field: its first cluster stands", view(json::array()),
       {{"normal", eye(0.95, 0, -100, "T20")}, {"front", eye(0.9, 0, -80, "S20")},
        {"detail", eye(0.6, 0, -70, "S20")}},
       {{"method", "MONO_SINGLE_VIEW"}, {"field", "S20"}, {"point", {0.0, -80.0}}, {"tie_to_field", true}}},
      {"two fields with two votes each still tie", view(json::array()),
       {{"normal", eye(0.95, 0, -100, "T20")}, {"front", eye(0.9, 0, -80, "S20")},
        {"detail", eye(0.6, 0, -70, "S20")}, {"detail_front", eye(0.6, 8, -100, "T20")}},
       {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}}},
      {"single eyes tie: the one 6 px farther toward the tip on an abstaining line's axis stands",
       view({abstaining_axis()}),
       {{"normal", eye(0.9, 0, -80, "S20", {100, 182})}, {"front", eye(0.6, 0, -100, "T20", {100, 188})}},
       {{"method", "MONO_SINGLE_VIEW"}, {"field", "T20"}, {"point", {0.0, -100.0}}, {"tie_ahead_on_axis", true}}},
      {"3 px ahead still ties", view({abstaining_axis()}),
       {{"normal", eye(0.9, 0, -80, "S20", {100, 182})}, {"front", eye(0.6, 0, -100, "T20", {100, 185})}},
       {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}}},
      {"an eye 6 px across the axis leaves the tie", view({abstaining_axis()}),
       {{"normal", eye(0.9, 0, -80, "S20", {100, 182})}, {"front", eye(0.6, 0, -100, "T20", {106, 188})}},
       {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}}},
      {"a single line ranked first wins the tie against an eye", view({line(0, -80, "S20", 0.0)}),
       {{"normal", eye(0.9, 0, -100, "T20")}},
       {{"method", "MONO_SINGLE_VIEW"}, {"field", "S20"}, {"point", {0.0, -80.0}}, {"line_in_cluster", true}}},
      {"an eye ranked above a single line ties", view({line(0, -80, "S20", 1.0)}),
       {{"normal", eye(0.9, 0, -100, "T20")}}, {{"method", "UNRESOLVED"}, {"reason", "TIED_FIELDS"}}},
      {"8 mm apart in one field: a second cluster of the same field, no tie",
       view({line(0, 0, "S1", 0.0), line(4, 0, "S1", 0.0), line(8, 0, "S1", 0.0)}), json::object(),
       {{"method", "MONO_LINE_CONSENSUS"}, {"point", {0.0, 0.0}}, {"members", 2}, {"spread_mm", 4.0},
        {"clusters",
         {{{"field", "S1"}, {"members", {"line", "line"}}, {"score", 2.0}},
          {{"field", "S1"}, {"members", {"line"}}, {"score", 1.0}}}}}},
      {"the vote nearest to all others is chosen",
       view({line(0, 0, "S1", 0.0), line(5, 0, "S1", 0.0), line(3, 0, "S1", 0.0)}), json::object(),
       {{"method", "MONO_LINE_CONSENSUS"}, {"point", {3.0, 0.0}}, {"members", 3}, {"spread_mm", 3.0}}},
      {"eyes in key order after the lines",
       view({line(0, 0, "S1", 0.0)}),
       {{"normal", eye(0.5, 1, 0, "S1")}, {"front", eye(0.5, 0, 1, "S1")},
        {"detail_front", eye(0.5, 1, 1, "S1")}, {"detail", eye(0.5, 0, 0.5, "S1")}},
       {{"method", "MONO_LINE_CONSENSUS"}, {"point", {0.0, 0.5}}, {"members", 5},
        {"eyes", {{"lines", 1}, {"candidates", 4}}},
        {"clusters", {{{"field", "S1"}, {"members", {"line", "detail", "detail_front", "front", "normal"}},
                       {"score", 3.0}}}}}},
  };
  for (const Case& c : cases) {
    const json r = vote_eyes(c.view_observation, c.eyes);
    // A key missing from the answer is read as null, so it fails under the case's name instead of
    // throwing.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(r.value(key, json()), value) << c.name << ": " << key;
    // The shape of the answer goes with the method: an unresolved one has no point, a resolved one
    // has no reason, and the overruled field is named just when a line beat the eyes by the gap.
    if (r["method"] == "UNRESOLVED") {
      EXPECT_FALSE(r.contains("point")) << c.name;
    } else {
      EXPECT_FALSE(r.contains("reason")) << c.name;
      EXPECT_EQ(r.contains("overruled"), r["method"] == "MONO_LINE_BEYOND_GAP") << c.name;
    }
  }
}

TEST(VoteEyes, ALineWinsWithinAThousandthOfAMillimetre) {
  // Line at (0, 0), eyes at (e, 0) and (3, 0): the line's distance sum exceeds the near
  // eye's by e.
  for (auto [e, chosen] : {std::pair{0.0004, 0.0}, std::pair{0.002, 0.002}}) {
    // For e = 0.0004 the sums are 3.0004 for the line and 3 for the near eye, close enough for the
    // line to be chosen. For e = 0.002 the eye's point is taken. The method names the line
    // consensus both times, because the line is a member of the cluster either way.
    const json r = vote_eyes(view({line(0, 0, "S1", 0.0)}),
                             {{"detail", eye(0.9, e, 0, "S1")}, {"normal", eye(0.9, 3, 0, "S1")}});
    EXPECT_EQ(r["point"], json({chosen, 0.0})) << e;
    EXPECT_EQ(r["method"], "MONO_LINE_CONSENSUS");
  }
}

TEST(VoteEyes, MalformedTakenVoteIsAJsonError) {
  // The first vote lacks its pixel error and the second even the abstention flag. Neither may be
  // passed over in silence, since the answer would then look like a frame without votes.
  EXPECT_THROW(vote_eyes(view({{{"abstention", false}, {"point", {0, 0}}, {"field", "S1"}}}), nullptr),
               json::exception);
  EXPECT_THROW(vote_eyes(view({{{"point", {0, 0}}}}), nullptr), json::exception);
}

}  // namespace
}  // namespace arwk
