/*
 * Checks the small services the engines share: the millisecond clock and stage timer, the miss
 * radius, the list of switched-off paths, the smallest change size and the marking of an
 * unresolved position. Clock, miss radius and environment belong to the whole process, so the
 * tests that change them put them back or clear them at the end. The environment test also needs
 * to be the first in its process to ask for a path, because the list is read once.
 */
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/globals.h"
#include "engines/change_size.h"
#include "engines/engine_clock.h"
#include "engines/miss_radius.h"
#include "engines/path_switches.h"
#include "engines/position_unresolved.h"

namespace arwk {
namespace {

TEST(EngineClock, MillisecondsOfTheReplaceableClockWithFraction) {
  double t = 12.0;
  // The replacement clock counts in seconds and refers to the local t, so it has to be taken out
  // again before this test returns.
  set_steady_clock_for_test([&] { return t; });
  EXPECT_DOUBLE_EQ(now_ms(), 12000.0);
  StageTimer timer;
  t += 0.0025;
  timer.stage("a");
  t += 0.5;
  timer.stage("b");
  set_steady_clock_for_test({});
  EXPECT_NEAR(timer.stages["a"].get<double>(), 2.5, 1e-9);
  // A stage counts from the end of the stage before it: 500 ms here, not 502.5.
  EXPECT_NEAR(timer.stages["b"].get<double>(), 500.0, 1e-9);
  const double a = now_ms();
  EXPECT_GE(now_ms(), a);
}

TEST(MissRadius, AcceptedRangeElseDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    json request;
    double stored;
  } cases[] = {
      {json::object(), 240.0},
      {{{"miss_radius_mm", 600}}, 600.0},
      {{{"miss_radius_mm", 600.5}}, 240.0},
      {{{"miss_radius_mm", 170}}, 170.0},
      {{{"miss_radius_mm", 169.9}}, 240.0},
      {{{"miss_radius_mm", 500.0}}, 500.0},
      {{{"miss_radius_mm", nan}}, 240.0},  // a NaN number value (only reachable from C++)
      {{{"miss_radius_mm", inf}}, 240.0},
      {{{"miss_radius_mm", -inf}}, 240.0},
  };
  for (const auto& c : cases) {
    // 333 is neither the default nor a value of the table, so a call that stored nothing would
    // show. Both ends, 170 and 600, are accepted; a value outside them becomes 240 rather than the
    // nearest end, and so does a missing key.
    g_miss_radius_mm.store(333.0);
    set_miss_radius(c.request);
    EXPECT_DOUBLE_EQ(miss_radius_mm(), c.stored) << c.request.dump();
  }
  g_miss_radius_mm.store(333.0);
  // A text value throws before anything is stored, so the former radius stays.
  EXPECT_THROW(set_miss_radius({{"miss_radius_mm", "300"}}), json::type_error);
  EXPECT_DOUBLE_EQ(miss_radius_mm(), 333.0);
  g_miss_radius_mm.store(kMissRadiusDefaultMm);
}

TEST(PathSwitches, CommaListWithSpacesAnywhere) {
  EXPECT_EQ(parse_disabled_paths(" EARLY_TIP , FIELD_MAJORITY,,"),
            (std::set<std::string>{"EARLY_TIP", "FIELD_MAJORITY"}));
  // Spaces inside a name are dropped too, not just those around the commas.
  EXPECT_EQ(parse_disabled_paths("EARLY _TIP"), (std::set<std::string>{"EARLY_TIP"}));
  EXPECT_TRUE(parse_disabled_paths("").empty());
  EXPECT_TRUE(parse_disabled_paths(nullptr).empty());
  EXPECT_TRUE(parse_disabled_paths(" , ,").empty());
  // Exact, case-sensitive names: the lower-case spelling switches nothing off.
  const auto lower = parse_disabled_paths("early_tip");
  EXPECT_EQ(lower.count("EARLY_TIP"), 0u);
}

TEST(PathSwitches, EnvironmentReadOnceOnFirstUse) {
  setenv("ARWK_DISABLE_PATHS", " EARLY_TIP , FIELD_MAJORITY,,", 1);
  EXPECT_FALSE(path_enabled("EARLY_TIP"));
  EXPECT_FALSE(path_enabled("FIELD_MAJORITY"));
  EXPECT_TRUE(path_enabled("early_tip"));
  EXPECT_TRUE(path_enabled("TIE_BEST_CAMERA"));
  // The list was fixed by the first question above, so this change must have no effect.
  setenv("ARWK_DISABLE_PATHS", "TIE_BEST_CAMERA", 1);
  EXPECT_TRUE(path_enabled("TIE_BEST_CAMERA"));
  EXPECT_FALSE(path_enabled("EARLY_TIP"));
  unsetenv("ARWK_DISABLE_PATHS");
}

TEST(MinChangePixels, ScaledByTheBoardHeightTruncated) {
  // The expected counts follow 80 * height / 720, cut to a whole number and at least 80: 1439
  // gives 159.9 and so 159, while 10 gives about 1 and so 80.
  EXPECT_EQ(min_change_pixels_for_height(719.9), 80);
  EXPECT_EQ(min_change_pixels_for_height(720.0), 80);
  EXPECT_EQ(min_change_pixels_for_height(900.0), 100);
  EXPECT_EQ(min_change_pixels_for_height(1439.0), 159);
  EXPECT_EQ(min_change_pixels_for_height(1440.0), 160);
  EXPECT_EQ(min_change_pixels_for_height(10.0), 80);
  for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    try {
      min_change_pixels_for_height(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "INVALID_DETECTION_SCALE");
    }
  }
  // Through a camera: a 170-mm circle 680 px high (2 px/mm) needs 80 px, 3400 px high 377.
  Camera camera;
  camera.board_to_image = {{{{2, 0, 640}}, {{0, 2, 360}}, {{0, 0, 1}}}};
  EXPECT_EQ(min_change_pixels(camera), 80);
  camera.board_to_image = {{{{10, 0, 640}}, {{0, 10, 360}}, {{0, 0, 1}}}};
  // 80 * 3400 / 720 is 377.8, cut to 377.
  EXPECT_EQ(min_change_pixels(camera), 377);
}

TEST(PositionUnresolved, ReplacesStatusAndReasonKeepsTheRest) {
  json result = {{"status", "DART_CANDIDATE"}, {"reason", "X"}, {"point", {1.0, 2.0}}};
  const json copy = mark_position_unresolved(result, "WEAK_SINGLE_VIEW");
  // The argument is changed in place and also returned, so both must agree.
  EXPECT_EQ(result, copy);
  EXPECT_EQ(copy, (json{{"status", "POSITION_UNRESOLVED"}, {"reason", "WEAK_SINGLE_VIEW"},
                        {"point", {1.0, 2.0}}}));
}

}  // namespace
}  // namespace arwk
