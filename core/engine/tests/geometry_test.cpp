#include "engine/geometry.h"
#include "engine/json_points.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using arwk::json;

TEST(ProjectPoint, MapsAndRefusesInfinity) {
  const arwk::Matrix3 h{{{2, 0, 10}, {0, 3, 20}, {0, 0, 1}}};
  const auto p = arwk::project_point(h, 1.5, -2.0);
  EXPECT_DOUBLE_EQ(p.first, 13.0);
  EXPECT_DOUBLE_EQ(p.second, 14.0);
  const arwk::Matrix3 flat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  EXPECT_THROW(arwk::project_point(flat, 1, 1), std::runtime_error);
  const arwk::Matrix3 nan{{{1, 0, 0}, {0, 1, 0}, {0, 0, std::numeric_limits<double>::quiet_NaN()}}};
  EXPECT_THROW(arwk::project_point(nan, 1, 1), std::runtime_error);
}

TEST(Percentile, InterpolatesSortedCopy) {
  EXPECT_EQ(arwk::percentile({}, 50), 0.0);
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 50), 2.5);
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 100), 4.0);
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 0), 1.0);
  EXPECT_DOUBLE_EQ(arwk::percentile({10}, 80), 10.0);
}

TEST(CirclePoints, CountsAndRadius) {
  EXPECT_TRUE(arwk::circle_points(10, 0).empty());
  const auto pts = arwk::circle_points(10, 4);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts[1].first, 0.0, 1e-12);
  EXPECT_NEAR(pts[1].second, 10.0, 1e-12);
}

TEST(JsonPoints, RoundTripAndTypeErrors) {
  const json h = json::parse("[[1,2,3],[4,5,6],[7,8,9.5]]");
  const auto m = arwk::matrix3_from_json(h);
  EXPECT_DOUBLE_EQ(m[2][2], 9.5);
  EXPECT_EQ(arwk::matrix3_to_json(m), h);
  EXPECT_THROW(arwk::matrix3_from_json(json::parse("[[1,2,\"x\"],[4,5,6],[7,8,9]]")), json::type_error);
  EXPECT_THROW(arwk::matrix3_from_json(json::parse("[[1,2,3],[4,5,6]]")), json::out_of_range);
  const auto p = arwk::point_from_json(json::parse("[1, 2.5, 7]"));
  EXPECT_DOUBLE_EQ(p.second, 2.5);
  EXPECT_THROW(arwk::point_from_json(json::parse("[1]")), json::out_of_range);
  EXPECT_THROW(arwk::point_from_json(json::parse("{}")), json::type_error);
}
