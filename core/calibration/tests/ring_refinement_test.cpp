/*
 * Checks the edge search on synthetic grey steps of known position, then the whole refinement on a
 * uniform image. A translation as homography puts board (0, 0) on a chosen pixel, and the search
 * runs from there along a given board direction, using the image and its Sobel gradients. Matched
 * pairs come back in EdgeMatches, which stays empty when no edge is found.
 */
#include <gtest/gtest.h>

#include <limits>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/ring_refinement.h"

namespace arwk {
namespace {

// A vertical step of 40 gray levels per pixel between x = 49 and x = 50.
struct StepImage {
  cv::Mat gray, gx, gy;
  explicit StepImage(int width = 100) : gray(60, width, CV_8UC1, cv::Scalar(50)) {
    gray.colRange(50, width).setTo(cv::Scalar(210));
    // The scale of 1/8 undoes the Sobel weights, 4 across the rows times 2 px between the columns,
    // so gradients are in gray levels per pixel.
    cv::Sobel(gray, gx, CV_32F, 1, 0, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
    cv::Sobel(gray, gy, CV_32F, 0, 1, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
  }
};

// Board mm = image px, shifted so that board x = 0 sits at image x.
Matrix3 translation(double x, double y) { return {{{1.0, 0.0, x}, {0.0, 1.0, y}, {0.0, 0.0, 1.0}}}; }

TEST(EdgeSample, FindsTheStepAtSubPixelPosition) {
  StepImage s;
  EdgeMatches m;
  // The search starts at x = 48.2, 1.3 px short of the step at 49.5.
  match_edge_sample(s.gray, translation(48.2, 30.0), s.gx, s.gy, {0.0, 0.0}, {1.0, 0.0}, m);
  ASSERT_EQ(m.image.size(), 1u);
  EXPECT_NEAR(m.image[0].x, 49.5, 0.3);
  EXPECT_FLOAT_EQ(m.image[0].y, 30.0f);
  EXPECT_FLOAT_EQ(m.board[0].x, 0.0f);

  // Searching along the edge instead of across it finds no step.
  EdgeMatches none;
  // Around x = 20 the segment covers only flat gray; the second call starts on the step but runs
  // along it.
  match_edge_sample(s.gray, translation(20.0, 30.0), s.gx, s.gy, {0.0, 0.0}, {1.0, 0.0}, none);
  match_edge_sample(s.gray, translation(49.5, 30.0), s.gx, s.gy, {0.0, 0.0}, {0.0, 1.0}, none);
  EXPECT_TRUE(none.image.empty());
}

TEST(EdgeSample, HomographyWithoutFiniteProjectionFindsNothing) {
  StepImage s;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // NaN compares false with every bound, so a check that only rejects values outside the limits
  // would let it through.
  for (const Matrix3& h : {Matrix3{{{nan, 0.0, 48.2}, {0.0, 1.0, 30.0}, {0.0, 0.0, 1.0}}},
                           Matrix3{{{1.0, 0.0, inf}, {0.0, 1.0, 30.0}, {0.0, 0.0, 1.0}}}}) {
    EdgeMatches m;
    match_edge_sample(s.gray, h, s.gx, s.gy, {0.0, 0.0}, {1.0, 0.0}, m);
    EXPECT_TRUE(m.image.empty());
  }
}

TEST(EdgeSample, SearchSegmentMustKeepItsMargin) {
  // The segment spans x − 4 … x + 4: from 2.0 up to width − 3 it is inside.
  struct Case {
    int width;
    double x;
    bool match;
  };
  const Case cases[] = {
      {100, 6.0, true}, {100, 5.9, false},  // smallest x 2.0 / 1.9
      {54, 47.0, true}, {54, 47.1, false},  // largest x width − 3 / beyond
  };
  for (const Case& c : cases) {
    cv::Mat gray(60, c.width, CV_8UC1, cv::Scalar(50));
    // Truncation keeps the step within 1.5 px of the start (5.9 gives 4.5, 47.1 gives 46.5), so
    // only the margin can prevent a match.
    const int edge = static_cast<int>(c.x);
    gray.colRange(edge, c.width).setTo(cv::Scalar(210));
    cv::Mat gx, gy;
    cv::Sobel(gray, gx, CV_32F, 1, 0, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
    cv::Sobel(gray, gy, CV_32F, 0, 1, 3, 0.125, 0.0, cv::BORDER_REFLECT_101);
    EdgeMatches m;
    match_edge_sample(gray, translation(c.x, 30.0), gx, gy, {0.0, 0.0}, {1.0, 0.0}, m);
    EXPECT_EQ(m.image.size(), c.match ? 1u : 0u) << c.width << " " << c.x;
  }
}

TEST(RingRefinement, BoardOutsideTheImageHasTooFewMatches) {
  const cv::Mat gray(480, 640, CV_8UC1, cv::Scalar(90));
  nlohmann::json report{{"kept", true}};
  try {
    // At 1 px per mm the board's centre lies thousands of pixels outside the 640 × 480 image.
    refine_on_ring_edges(gray, translation(5000.0, 5000.0), report);
    FAIL() << "expected a failure";
  } catch (const CalibrationError& e) {
    EXPECT_STREQ(e.what(), "TOO_FEW_EDGE_MATCHES");
  }
}

}  // namespace
}  // namespace arwk
