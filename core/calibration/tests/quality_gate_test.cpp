#include <gtest/gtest.h>

#include "calibration/quality_gate.h"

namespace arwk {
namespace {

TEST(QualityGate, ThresholdsOfRmsFractionAndOctants) {
  struct Case {
    double rms, fraction;
    int octants;
    bool passes;
  };
  const Case cases[] = {
      {1.5, 0.5, 6, true},    // every bound exactly met
      {1.0, 0.4, 8, true},    // low fraction, but tight and all round
      {1.0, 0.45, 7, false},  // low fraction needs all eight octants
      {1.1, 0.45, 8, false},  // low fraction needs rms ≤ 1.0
      {1.0, 0.39, 8, false},
      {1.6, 0.9, 8, false},
      {0.5, 0.9, 5, false},
  };
  for (const Case& c : cases) {
    const nlohmann::json report{{"rms_px", c.rms}, {"inlier_fraction", c.fraction}, {"octants", c.octants}};
    EXPECT_EQ(calibration_quality_ok(report), c.passes) << report.dump();
  }
}

TEST(QualityGate, MissingKeysFail) {
  EXPECT_FALSE(calibration_quality_ok(nlohmann::json::object()));
  EXPECT_FALSE(calibration_quality_ok(nlohmann::json{{"inlier_fraction", 1.0}, {"octants", 8}}));
}

}  // namespace
}  // namespace arwk
