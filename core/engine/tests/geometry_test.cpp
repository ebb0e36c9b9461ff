/*
 * Checks the geometry helpers and the JSON point converters against values worked out by hand. The
 * mask tests compare with OpenCV's boundingRect over many generated masks instead, because
 * mask_bounds has to return the library's answer even where that differs from the true extent of
 * the set pixels. Refused input is pinned by exception type, so a change of type fails here too.
 */
#include "engine/geometry.h"
#include "engine/json_points.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using arwk::json;

TEST(ProjectPoint, MapsAndRefusesInfinity) {
  const arwk::Matrix3 h{{{2, 0, 10}, {0, 3, 20}, {0, 0, 1}}};
  // u = 2 * 1.5 + 10 = 13 and v = 3 * -2 + 20 = 14, with a divisor of 1.
  const auto p = arwk::project_point(h, 1.5, -2.0);
  EXPECT_DOUBLE_EQ(p.first, 13.0);
  EXPECT_DOUBLE_EQ(p.second, 14.0);
  const arwk::Matrix3 flat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  EXPECT_THROW(arwk::project_point(flat, 1, 1), std::runtime_error);
  // A NaN divisor compares false with any threshold, so a near-zero test alone would let it
  // through.
  const arwk::Matrix3 nan{{{1, 0, 0}, {0, 1, 0}, {0, 0, std::numeric_limits<double>::quiet_NaN()}}};
  EXPECT_THROW(arwk::project_point(nan, 1, 1), std::runtime_error);
}

TEST(Percentile, InterpolatesSortedCopy) {
  EXPECT_EQ(arwk::percentile({}, 50), 0.0);
  // Rank 0.5 * 3 = 1.5 in the sorted 1, 2, 3, 4 lies halfway between 2 and 3.
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 50), 2.5);
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 100), 4.0);
  EXPECT_DOUBLE_EQ(arwk::percentile({4, 1, 3, 2}, 0), 1.0);
  EXPECT_DOUBLE_EQ(arwk::percentile({10}, 80), 10.0);
}

TEST(MaskBounds, AgreesWithTheImageLibrary) {
  // Widths around the eight-pixel step, set pixels at the rims, sparse and empty masks, and
  // a window of a larger mask (rows not contiguous).
  cv::RNG rng(7);
  cv::Mat big(40, 61, CV_8UC1, cv::Scalar(0));
  // The window shares pixels with big, so the two pixels set after the loop show up in it, at x, y
  // = (1, 3) and (37, 18).
  std::vector<cv::Mat> masks = {cv::Mat::zeros(5, 5, CV_8UC1), cv::Mat::zeros(0, 0, CV_8UC1), big(cv::Rect(3, 2, 50, 30))};
  for (const int cols : {1, 7, 8, 9, 16, 17, 63}) {
    for (int round = 0; round < 6; ++round) {
      cv::Mat m = cv::Mat::zeros(9, cols, CV_8UC1);
      // Round 0 sets nothing and leaves an empty mask; the values run from 1 to 255, as the upper
      // bound is exclusive.
      for (int k = 0; k < round; ++k) m.at<uchar>(rng.uniform(0, 9), rng.uniform(0, cols)) = static_cast<uchar>(rng.uniform(1, 256));
      masks.push_back(m);
    }
    cv::Mat rims = cv::Mat::zeros(4, cols, CV_8UC1);
    rims.at<uchar>(0, 0) = 255;
    rims.at<uchar>(3, cols - 1) = 1;
    masks.push_back(rims);
  }
  big.at<uchar>(5, 4) = 255;
  big.at<uchar>(20, 40) = 255;
  for (const cv::Mat& m : masks) EXPECT_EQ(arwk::mask_bounds(m), cv::boundingRect(m)) << m.size();
}

TEST(MaskBounds, SetPixelBoundsHoldEveryPixelOfNarrowOffsetRows) {
  // Three pixels wide, rows of 12 bytes, the window one byte in: the library's scan takes
  // only the first column; the set-pixel bounds take all three.
  cv::Mat big = cv::Mat::zeros(3, 12, CV_8UC1);
  const cv::Mat window = big(cv::Rect(1, 0, 3, 1));
  big.at<uchar>(0, 1) = 255;
  big.at<uchar>(0, 3) = 255;
  EXPECT_EQ(arwk::set_pixel_bounds(window), cv::Rect(0, 0, 3, 1));
  EXPECT_EQ(arwk::mask_bounds(window), cv::boundingRect(window));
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
  // Numbers after the second are accepted and ignored.
  const auto p = arwk::point_from_json(json::parse("[1, 2.5, 7]"));
  EXPECT_DOUBLE_EQ(p.second, 2.5);
  EXPECT_THROW(arwk::point_from_json(json::parse("[1]")), json::out_of_range);
  EXPECT_THROW(arwk::point_from_json(json::parse("{}")), json::type_error);
}
