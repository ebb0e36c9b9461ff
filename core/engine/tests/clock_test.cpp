/*
 * Checks that steady_seconds is not negative, does not run backwards between two reads, and
 * follows a replacement clock until an empty function removes it.
 */
#include "engine/clock.h"

#include <gtest/gtest.h>

TEST(SteadyClock, MonotonicAndReplaceable) {
  const double a = arwk::steady_seconds();
  const double b = arwk::steady_seconds();
  EXPECT_GE(a, 0.0);
  EXPECT_GE(b, a);

  double fake = 42.5;
  // The lambda refers to the local variable, so it has to be removed before the test ends.
  arwk::set_steady_clock_for_test([&] { return fake; });
  EXPECT_DOUBLE_EQ(arwk::steady_seconds(), 42.5);
  fake = 43.0;
  EXPECT_DOUBLE_EQ(arwk::steady_seconds(), 43.0);
  arwk::set_steady_clock_for_test({});
  EXPECT_LT(arwk::steady_seconds(), 42.0);
}
