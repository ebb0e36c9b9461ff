/*
 * Checks the easing curves at their ends, between them and outside 0 to 1, then drives an eased
 * binding on a fake clock until its 150 ms have passed.
 */
#include <gtest/gtest.h>

#include "ui/runtime/clock.h"
#include "ui/runtime/easing.h"

namespace arwk::ui {
namespace {

TEST(Easing, EaseOutIsTheCssCurve) {
  // cubic-bezier(0, 0, 0.58, 1): ahead of linear, ends at the ends.
  EXPECT_DOUBLE_EQ(ease(Easing::EaseOut, 0), 0);
  EXPECT_DOUBLE_EQ(ease(Easing::EaseOut, 1), 1);
  EXPECT_NEAR(ease(Easing::EaseOut, 0.5), 0.6846, 1e-3);
  EXPECT_NEAR(ease(Easing::EaseOut, 0.25), 0.3781, 1e-3);
  EXPECT_DOUBLE_EQ(ease(Easing::Linear, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(ease(Easing::EaseOut, -1), 0);
  EXPECT_DOUBLE_EQ(ease(Easing::EaseOut, 7), 1);
}

TEST(Easing, AnEasedBindingMovesAlongTheCurveOnTheUiClock) {
  double ms = 5e9;
  set_ui_clock_for_test([&] { return ms; });
  Property<bool> wide{false};
  Property<float> thickness;
  set_eased_binding<float>(thickness, [&] { return wide.get() ? 6.f : 2.f; }, 150, Easing::EaseOut);
  EXPECT_FLOAT_EQ(thickness.get(), 2);  // the first value without animation
  wide.set(true);
  EXPECT_FLOAT_EQ(thickness.get(), 2);
  ms += 75;
  update_animations();
  // 75 of 150 ms is half way: 2 + 4 * 0.6846 is about 4.74.
  EXPECT_NEAR(thickness.get(), 2 + 4 * ease(Easing::EaseOut, 0.5), 1e-4);
  ms += 100;
  update_animations();
  EXPECT_FLOAT_EQ(thickness.get(), 6);
  // The fake clock refers to the local ms, so it must be replaced before the test returns.
  set_ui_clock_for_test({});
}

}  // namespace
}  // namespace arwk::ui
