/*
 * Checks the distance from a board point to the nearest wire, the boundary probability derived
 * from it, and the setting of the ring radii both depend on. The radii are shared state that
 * outlives a test, so each test here holds a RingGuard and stores the profile it needs first.
 * Expected distances come from plane geometry: radial differences for rings, r * sin(angle) for
 * sector wires.
 */
#include "observation/wire_distance.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "calibration/scoring.h"
#include "engine/globals.h"

namespace arwk {
namespace {

// Angle 0 points up the board, towards negative y, and angles grow clockwise: 90 degrees gives
// (radius, 0). Sector wires lie at 9 degrees plus multiples of 18.
Point2d polar(double radius, double angle_deg) {
  const double a = angle_deg * M_PI / 180.0;
  return {radius * std::sin(a), -radius * std::cos(a)};
}

// Restores the default radii on leaving the test, also after a failed ASSERT or an exception, so
// that a changed profile does not leak into later tests.
struct RingGuard {
  ~RingGuard() { store_ring_radii(kDefaultRingRadiiMm); }
};

TEST(NearestWireDistance, RingsAndSectorWires) {
  RingGuard guard;
  store_ring_radii(kDefaultRingRadiiMm);
  struct Case {
    Point2d point;
    double mm;
  } cases[] = {
      {{0, 0}, 7.0},                       // bull ring; no sector wires inside the outer bull
      {{0, -100}, 3.0},                    // treble inner ring
      {{0, -30}, 30 * std::sin(M_PI / 20)},  // wire of the 20, nearer than the ring at 13 mm
      {polar(50, 9), 0.0},                 // on a sector wire
      {polar(17, 9), 0.0},                 // on the outer bull ring
      {polar(17, 3), 0.0},                 // sector wires do not count at exactly 17 mm
      {polar(12, 9), 5.0},                 // inside the outer bull, only rings count
      {polar(200, 1), 200 * std::sin(8 * M_PI / 180)},  // off the board, wires still count
      {polar(165, -171), 0.0},            // 189 deg is a wire
      {polar(102, 45), 0.0},             // 45 deg is a wire
      {polar(102, 36), 5.0},               // middle of the treble of the 18
  };
  for (const auto& c : cases) {
    // At (200, 1 degree) the wire 8 degrees away wins with 27.83 mm over the 170 mm ring, 30 mm
    // away. At (102, 36 degrees) the wires are about 16 mm off, so the treble rings at 5 mm win.
    EXPECT_NEAR(nearest_wire_distance_mm(c.point), c.mm, 1e-9)
        << c.point.first << "," << c.point.second;
  }
  // Literal values guard against an error shared by the formulas in the table and the code.
  EXPECT_NEAR(nearest_wire_distance_mm({0, -30}), 4.693, 5e-4);
  EXPECT_NEAR(nearest_wire_distance_mm(polar(200, 1)), 27.83, 5e-3);
}

TEST(NearestWireDistance, FollowsRingRadii) {
  RingGuard guard;
  store_ring_radii({6.35, 15.9, 99.0, 107.0, 162.0, 170.0});
  EXPECT_NEAR(nearest_wire_distance_mm({0, 0}), 6.35, 1e-12);
  // The changed inner treble ring at 99 mm is 2 mm away; the default one at 97 mm would give 4.
  EXPECT_NEAR(nearest_wire_distance_mm({0, -101}), 2.0, 1e-12);
}

// The probability is the one-sided Gaussian tail at distance / sigma: 0.5 on the wire, 0.1587 at
// one sigma, 0.0228 at two. The flag is set for the first two but not the third, unless the status
// is NEAR_BOUNDARY, which sets it even without a usable sigma.
TEST(WireBoundaryProbability, TailAndUncertainFlag) {
  RingGuard guard;
  store_ring_radii(kDefaultRingRadiiMm);
  struct Case {
    Point2d point;
    json sigma;
    std::string status;
    json probability;
    bool uncertain;
  } cases[] = {
      {polar(50, 9), 1.0, "EXPERIMENTAL_FIELD", 0.5, true},
      {{0, -98}, 1, "EXPERIMENTAL_FIELD", 0.158655, true},   // d = 1, integer sigma
      {{0, -99}, 1.0, "EXPERIMENTAL_FIELD", 0.0227501, false},  // d = 2
      {{0, -99}, 1u, "NEAR_BOUNDARY", 0.0227501, true},
      {{0, -99}, 0.0, "NEAR_BOUNDARY", nullptr, true},
      {{0, -99}, -1.0, "EXPERIMENTAL_FIELD", nullptr, false},
      {{0, -99}, "1.0", "EXPERIMENTAL_FIELD", nullptr, false},
      {{0, -99}, nullptr, "EXPERIMENTAL_FIELD", nullptr, false},
      {{0, -99}, nullptr, "", nullptr, false},  // no status at all
  };
  for (const auto& c : cases) {
    // The stale probability of 7 must be overwritten, with null where sigma is zero, negative or
    // not a number.
    json scored = {{"nominal_field", "S20"}, {"boundary_probability", 7}};
    if (!c.status.empty()) scored["status"] = c.status;
    wire_boundary_probability(scored, c.point, c.sigma);
    SCOPED_TRACE(scored.dump());
    EXPECT_EQ(scored["nominal_field"], "S20");
    EXPECT_NEAR(scored["nearest_wire_mm"].get<double>(), nearest_wire_distance_mm(c.point), 1e-12);
    EXPECT_EQ(scored["uncertain"], c.uncertain);
    if (c.probability.is_null()) {
      EXPECT_TRUE(scored["boundary_probability"].is_null());
      EXPECT_TRUE(scored["uncertainty_mm"].is_null());
      EXPECT_FALSE(scored.contains("uncertainty_model"));
    } else {
      EXPECT_NEAR(scored["boundary_probability"].get<double>(), c.probability.get<double>(), 1e-6);
      EXPECT_EQ(scored["uncertainty_mm"].get<double>(), c.sigma.get<double>());
      EXPECT_EQ(scored["uncertainty_model"],
                "ONE_SIDED_GAUSSIAN_TO_NEAREST_WIRE; sigma from image-line error");
    }
  }
}

// A value that is not an array of six selects the defaults without an error. Storing custom radii
// first makes the reset visible.
TEST(SetRingRadii, ResetsOnOtherShapes) {
  RingGuard guard;
  const RingRadii custom{6.0, 16.0, 99.0, 108.0, 162.0, 171.0};
  for (const json& value : {json(nullptr), json("x"), json(12), json::object(),
                            json::array({7, 17, 97, 107, 160}),
                            json::array({7, 17, 97, 107, 160, 170, 180})}) {
    store_ring_radii(custom);
    set_ring_radii(value);
    EXPECT_EQ(ring_radii(), kDefaultRingRadiiMm) << value.dump();
  }
}

TEST(SetRingRadii, TakesSixAscendingNumbers) {
  RingGuard guard;
  set_ring_radii(json::array({6.35, 16, 99u, 107.0, 160, 170}));
  EXPECT_EQ(ring_radii(), (RingRadii{6.35, 16.0, 99.0, 107.0, 160.0, 170.0}));
}

// Six numbers in an invalid profile are an error, unlike a wrong shape, and the profile in force
// must survive it.
TEST(SetRingRadii, RefusesBadValuesAndKeepsProfile) {
  RingGuard guard;
  const RingRadii custom{6.0, 16.0, 99.0, 108.0, 162.0, 171.0};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const json& value : {json::array({7, 17, 97, 107, 170, 160}),   // not ascending
                            json::array({7, 17, 97, 97, 160, 170}),    // equal
                            json::array({0, 17, 97, 107, 160, 170}),   // not positive
                            json::array({-7, 17, 97, 107, 160, 170}),
                            json::array({7, 17, 97, 107, 160, inf}),
                            json::array({nan, 17, 97, 107, 160, 170})}) {
    store_ring_radii(custom);
    try {
      set_ring_radii(value);
      ADD_FAILURE() << "accepted " << value.dump();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "INVALID_RING_RADII");
    }
    EXPECT_EQ(ring_radii(), custom) << value.dump();
  }
  store_ring_radii(custom);
  // A text entry fails in the JSON conversion, so the exception type differs, but the stored radii
  // must again stay as they were.
  EXPECT_THROW(set_ring_radii(json::array({7, 17, "97", 107, 160, 170})), json::type_error);
  EXPECT_EQ(ring_radii(), custom);
}

}  // namespace
}  // namespace arwk
