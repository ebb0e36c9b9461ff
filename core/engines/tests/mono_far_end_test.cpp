// The far end of a dart's change from a point on it, along a given way or by distance.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engines/mono_far_end.h"

namespace arwk {
namespace {

// An L of change: a bar from (10, 50) to (60, 50), 3 px thick, and an arm from (60, 50) up
// to (60, 20). The point lies at the bar's left end.
cv::Mat l_change() {
  cv::Mat m = cv::Mat::zeros(80, 80, CV_8UC1);
  cv::line(m, {10, 50}, {60, 50}, 255, 3);
  cv::line(m, {60, 50}, {60, 20}, 255, 3);
  return m;
}

TEST(MonoFarEnd, TheEndIsTheChangesFarthestReachAlongTheWayOrByDistance) {
  struct Case {
    cv::Point2d way;
    cv::Point2d end;
  };
  const Case cases[] = {
      {{1.0, 0.0}, {61.0, 35.0}},   // along +x: the whole arm lies at the bar's far reach
      {{-1.0, 0.0}, {61.0, 35.0}},  // the way's sign does not matter: the longer side counts
      {{0.0, 1.0}, {60.0, 20.0}},   // across the bar: the arm's top, 30 px up against 1 px down
      {{0.0, 0.0}, {60.0, 20.0}},   // no way: the arm's top, farthest by distance
  };
  for (const Case& c : cases) {
    const FarEnd end = mono_far_end_of_change(l_change(), {10.0, 50.0}, c.way);
    ASSERT_TRUE(end.found);
    EXPECT_NEAR(end.px.x, c.end.x, 3.0) << c.way;
    EXPECT_NEAR(end.px.y, c.end.y, 3.0) << c.way;
  }
  EXPECT_FALSE(mono_far_end_of_change(cv::Mat::zeros(10, 10, CV_8UC1), {5.0, 5.0}).found);
}

}  // namespace
}  // namespace arwk
