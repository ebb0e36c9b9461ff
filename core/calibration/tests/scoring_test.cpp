/*
 * Pins what score_board_point returns for points given in board millimetres: the nominal field,
 * the candidate fields that an uncertainty radius can reach, and the label, status and points that
 * go with them. Two tables of ScoreCase go through expect_case, while other tests compare a whole
 * record or feed in non-finite numbers. The ring radii are shared by the whole process, so tests
 * that change them must put the defaults back.
 */
#include "calibration/scoring.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/globals.h"

namespace {

using arwk::json;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The board point at distance rho in the direction deg clockwise from the 20.
std::pair<double, double> polar(double rho, double deg) {
  // The y axis points down, so the 20 lies at negative y: polar(130, 8) gives about (18.1,
  // -128.7).
  return {rho * std::sin(deg * kPi / 180.0), -rho * std::cos(deg * kPi / 180.0)};
}

struct ScoreCase {
  const char* name;
  double x, y, r;
  std::string nominal;
  // Listed in string order, as the comparison is exact: "S12" stands before "S9" and "25" before
  // "BULL".
  std::vector<std::string> candidates;
};

class Scoring : public ::testing::Test {
 protected:
  void TearDown() override { arwk::store_ring_radii(arwk::kDefaultRingRadiiMm); }
};

// Label and status are checked against the candidates alone: {"25", "BULL"} must give the label
// "25 / BULL", NEAR_BOUNDARY and null points, even though a nominal field is named.
void expect_case(const ScoreCase& c) {
  SCOPED_TRACE(c.name);
  const json s = arwk::score_board_point(c.x, c.y, c.r);
  EXPECT_EQ(s["nominal_field"], c.nominal);
  EXPECT_EQ(s["candidates"], json(c.candidates));
  std::string label;
  for (const auto& field : c.candidates) label += (label.empty() ? "" : " / ") + field;
  EXPECT_EQ(s["label"], label);
  EXPECT_EQ(s["status"], c.candidates.size() == 1 ? "EXPERIMENTAL_FIELD" : "NEAR_BOUNDARY");
  if (c.candidates.size() != 1) {
    EXPECT_TRUE(s["suggested_points"].is_null());
  }
}

TEST_F(Scoring, RingBoundariesBelongToTheOuterRingExceptTheDoubleEdge) {
  // Straight up towards the 20, no uncertainty: exactly on each boundary and just inside it.
  const ScoreCase cases[] = {
      {"centre", 0, 0, 0, "BULL", {"BULL"}},
      {"6.999", 0, -6.999, 0, "BULL", {"BULL"}},
      {"7", 0, -7, 0, "25", {"25", "BULL"}},
      {"16.999", 0, -16.999, 0, "25", {"25"}},
      {"17", 0, -17, 0, "S20", {"25", "S20"}},
      {"96.999", 0, -96.999, 0, "S20", {"S20"}},
      {"97", 0, -97, 0, "T20", {"S20", "T20"}},
      {"106.999", 0, -106.999, 0, "T20", {"T20"}},
      {"107", 0, -107, 0, "S20", {"S20", "T20"}},
      {"159.999", 0, -159.999, 0, "S20", {"S20"}},
      {"160", 0, -160, 0, "D20", {"D20", "S20"}},
      {"169.999", 0, -169.999, 0, "D20", {"D20"}},
      {"170", 0, -170, 0, "D20", {"D20", "MISS"}},
      {"170.001", 0, -170.001, 0, "MISS", {"MISS"}},
  };
  for (const ScoreCase& c : cases) expect_case(c);
}

TEST_F(Scoring, SectorsWiresAndUncertaintyDiscs) {
  // One degree short of the wire at 9 degrees, which at 130 mm is about 2.3 mm, so a disc of 5 mm
  // reaches S1 but no ring.
  const auto [x8, y8] = polar(130, 8);
  // Half a degree from the same wire is about 1.4 mm, within the 3 mm disc; the ring edges at 160
  // and 170 are 5 mm off, so only D1 joins.
  const auto [xd, yd] = polar(165, 8.5);
  // In the last case the disc covers the centre and widens the sectors by 90 degrees either way:
  // the 20 and five neighbours on each side, eleven in all.
  const ScoreCase cases[] = {
      {"right T6", 100, 0, 0, "T6", {"T6"}},
      {"bottom T3", 0, 100, 0, "T3", {"T3"}},
      {"left T11", -100, 0, 0, "T11", {"T11"}},
      // On the wire at 45 degrees between 18 and 4: the clockwise neighbour, both listed.
      {"wire 18|4", 100, -100, 0, "S4", {"S18", "S4"}},
      {"wire 9|12", -100, -100, 0, "S12", {"S12", "S9"}},
      {"wire 15|2", 100, 100, 0, "S2", {"S15", "S2"}},
      {"8 deg r5", x8, y8, 5, "S20", {"S1", "S20"}},
      {"double near wire r3", xd, yd, 3, "D20", {"D1", "D20"}},
      {"treble edge r2", 0, -98, 2, "T20", {"S20", "T20"}},
      {"bull edge r2", 0, -8, 2, "25", {"25", "BULL"}},
      {"centre r2", 0, 0, 2, "BULL", {"BULL"}},
      {"outside r5", 0, -200, 5, "MISS", {"MISS"}},
      {"half-width 90", 0, -20, 40, "S20",
       {"25", "BULL", "S1", "S11", "S12", "S13", "S14", "S18", "S20", "S4", "S5", "S6", "S9"}},
  };
  for (const ScoreCase& c : cases) expect_case(c);
}

TEST_F(Scoring, RecordOfASingleField) {
  const json s = arwk::score_board_point(0, -100, 2);
  // The whole record is compared, so an added or renamed key fails here too. The margin of 2.0
  // equals the third argument, not the 3 mm from radius 100 to the ring at 97.
  EXPECT_EQ(s, (json{{"nominal_field", "T20"},
                     {"candidates", {"T20"}},
                     {"label", "T20"},
                     {"status", "EXPERIMENTAL_FIELD"},
                     {"suggested_points", 60},
                     {"radius_nominal_mm", 100.0},
                     {"boundary_margin_nominal_mm", 2.0},
                     {"margin_is_measured_accuracy", false},
                     {"scoring_enabled", false},
                     {"profile", "LEGACY_ENGINE_RINGS_7_17_97_107_160_170"},
                     {"ring_radii_mm", {7.0, 17.0, 97.0, 107.0, 160.0, 170.0}}}));
  EXPECT_EQ(arwk::score_board_point(0, 0, 2)["suggested_points"], 50);
  // A clear miss scores 0, unlike an uncertain field, whose points are null.
  EXPECT_EQ(arwk::score_board_point(0, -200, 5)["suggested_points"], 0);
  EXPECT_EQ(arwk::score_board_point(0, -165, 0)["suggested_points"], 40);
  EXPECT_EQ(arwk::score_board_point(-130, 0, 0)["suggested_points"], 11);
}

TEST_F(Scoring, NotANumberGivesNoCandidates) {
  for (const auto& [x, y, r] : std::vector<std::array<double, 3>>{{kNaN, -100, 1}, {0, kNaN, 0}, {0, -100, kNaN}}) {
    const json s = arwk::score_board_point(x, y, r);
    EXPECT_EQ(s["candidates"], json::array());
    EXPECT_EQ(s["label"], "");
    EXPECT_EQ(s["status"], "NEAR_BOUNDARY");
    EXPECT_TRUE(s["suggested_points"].is_null());
    // With only r not a number the point itself is valid, so its nominal field is left unchecked.
    if (std::isnan(x) || std::isnan(y)) {
      EXPECT_EQ(s["nominal_field"], "MISS");
    }
    EXPECT_NO_THROW((void)s.dump());
  }
  const json far = arwk::score_board_point(std::numeric_limits<double>::infinity(), 0, 1);
  EXPECT_EQ(far["nominal_field"], "MISS");
  EXPECT_EQ(far["candidates"], json::array());
}

TEST_F(Scoring, ChangedRadiiKeepTheProfileName) {
  arwk::set_ring_radii(json{8, 18u, 98.0, 108, 161, 171});
  // 170.5 mm lies outside the default double edge at 170 but inside the new one at 171, so D20
  // shows that the new radii are in use.
  const json s = arwk::score_board_point(0, -170.5, 0);
  EXPECT_EQ(s["nominal_field"], "D20");
  EXPECT_EQ(s["candidates"], json({"D20"}));
  EXPECT_EQ(s["ring_radii_mm"], json({8.0, 18.0, 98.0, 108.0, 161.0, 171.0}));
  EXPECT_EQ(s["profile"], "LEGACY_ENGINE_RINGS_7_17_97_107_160_170");
}

TEST_F(Scoring, SetRingRadii) {
  const arwk::RingRadii custom{8, 18, 98, 108, 161, 171};
  for (const json& restoring : {json(nullptr), json({1, 2, 3, 4, 5}), json({1, 2, 3, 4, 5, 6, 7}), json("x"),
                                json::object()}) {
    // Custom radii go in before each restoring value; otherwise the defaults would already be
    // there and the check would prove nothing.
    arwk::store_ring_radii(custom);
    arwk::set_ring_radii(restoring);
    EXPECT_EQ(arwk::ring_radii(), arwk::kDefaultRingRadiiMm) << restoring.dump();
  }
  // A non-number element fails with the JSON library's own type error and changes nothing.
  try {
    arwk::set_ring_radii(json{1, 2, 3, "4", 5, 6});
    FAIL() << "no error";
  } catch (const json::type_error& error) {
    EXPECT_EQ(error.id, 302);
    EXPECT_NE(std::string(error.what()).find("type must be number, but is string"), std::string::npos);
  }
  EXPECT_EQ(arwk::ring_radii(), arwk::kDefaultRingRadiiMm);
}

}  // namespace

namespace {

// Arms of other engines may replace the radii while a point is scored: every score sees
// one whole set, never a mix.
TEST(ScoringConcurrency, RadiiAreReadAsAWhole) {
  const json defaults = json(arwk::kDefaultRingRadiiMm);
  const json other = json({8.0, 18.0, 98.0, 108.0, 161.0, 171.0});
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000 && !stop; ++i) arwk::set_ring_radii(i % 2 ? other : json(nullptr));
  });
  int mixed = 0;
  for (int i = 0; i < 20000; ++i) {
    const json radii = arwk::score_board_point(0, -100, 1)["ring_radii_mm"];
    if (radii != defaults && radii != other) ++mixed;
  }
  stop = true;
  writer.join();
  // This test does not use the Scoring fixture, so it restores the defaults itself, after the
  // writer has ended.
  arwk::set_ring_radii(nullptr);
  EXPECT_EQ(mixed, 0);
}

}  // namespace
