/*
 * Pins the JSON form of an observation that abstains, both when built from nothing and when an
 * existing candidate is turned into one in place.
 */
#include "observation/view_observation.h"

#include <gtest/gtest.h>

using arwk::json;

// Comparing the dumped text fixes the key set, the explicit nulls and the integer 0 at once.
TEST(ViewObservation, MakeAbstentionHasSixKeys) {
  EXPECT_EQ(arwk::make_abstention("front", "NO_NEW_COMPONENT").dump(),
            R"({"image_point":null,"kind":"front","point":null,"quality":0,"reason":"NO_NEW_COMPONENT","status":"ABSTAIN"})");
}

TEST(ViewObservation, AbstainKeepsUnnamedKeys) {
  json candidate = {{"kind", "normal"},          {"status", "CANDIDATE"},
                    {"reason", "MEASURED_DIFFERENCE_TERMINAL"},
                    {"point", {1.5, -2.0}},      {"image_point", {300.0, 200.0}},
                    {"view_point", {30.0, 20.0}}, {"field", "S20"},
                    {"quality", 0.812},          {"evidence", {{"contrast", 40.0}}},
                    {"view_to_image", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  // Copied before the call, because abstain_observation changes its argument.
  const json evidence = candidate["evidence"], view_to_image = candidate["view_to_image"];
  arwk::abstain_observation(candidate, "INVALID_TIP_AXIS");
  EXPECT_EQ(candidate["status"], "ABSTAIN");
  EXPECT_EQ(candidate["reason"], "INVALID_TIP_AXIS");
  for (const char* key : {"point", "image_point", "view_point", "field"}) EXPECT_TRUE(candidate[key].is_null()) << key;
  // The former 0.812 must become an integer 0, as in make_abstention, not 0.0.
  EXPECT_TRUE(candidate["quality"].is_number_integer());
  EXPECT_EQ(candidate["quality"], 0);
  EXPECT_EQ(candidate["kind"], "normal");
  EXPECT_EQ(candidate["evidence"], evidence);
  EXPECT_EQ(candidate["view_to_image"], view_to_image);
  EXPECT_EQ(candidate.size(), 10u);

  json empty = json::object();
  arwk::abstain_observation(empty, "NO_INDEPENDENT_SHAFT_TIP_SUPPORT");
  // Status, reason, quality and the four nulled keys are created even when they were absent.
  EXPECT_EQ(empty.size(), 7u);
}
