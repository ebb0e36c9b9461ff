#include "observation/tip_orientation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "observation/tip_mode.h"

namespace {

// A wedge along direction `d` through (400, 300): 6 px wide at the parameter s = -60 end,
// 1 px at s = +60.
std::vector<cv::Point2d> wedge(cv::Point2d d) {
  d *= 1.0 / std::hypot(d.x, d.y);
  const cv::Point2d n(-d.y, d.x);
  std::vector<cv::Point2d> pts;
  for (double s = -60; s <= 60; s += 1) {
    const double half = 3.0 - 2.5 * (s + 60) / 120;
    for (double w = -half; w <= half + 1e-9; w += 0.5) pts.push_back(cv::Point2d(400, 300) + s * d + w * n);
  }
  return pts;
}

constexpr std::array<double, 3> kNoGeometry{0, 0, 0};

void expect_dir(cv::Point2d got, cv::Point2d want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
}

}  // namespace

TEST(TipOrientation, CameraGeometryDecides) {
  const cv::Point2d d(0.6, 0.8);
  const auto pts = wedge(d);
  // The normal's image runs from the vanishing point through the points: towards +d here.
  const std::array<double, 3> behind{400 - 600 * 0.6, 300 - 600 * 0.8, 1};
  expect_dir(arwk::orient_axis_to_tip(pts, d, behind, arwk::kTipModeLowestRow), d);
  expect_dir(arwk::orient_axis_to_tip(pts, -d * 3.0, behind, arwk::kTipModeThinEnd), d);
  // A vanishing point at infinity (W = 0) towards -d: the tip runs towards +d.
  expect_dir(arwk::orient_axis_to_tip(pts, d, {-0.6, -0.8, 0}, arwk::kTipModeLowestRow), d);
  // An axis almost across the normal's image (|cos| < 0.2) falls back to the tip rule.
  const cv::Point2d across(0.8, -0.6);
  const std::array<double, 3> side{400 - 600 * (0.19 * 0.8 + 0.98 * 0.6), 300 - 600 * (0.19 * -0.6 + 0.98 * 0.8), 1};
  expect_dir(arwk::orient_axis_to_tip(wedge(across), across, side, arwk::kTipModeLowestRow), {0, 1});
}

TEST(TipOrientation, TipRulesWithoutGeometry) {
  const cv::Point2d d(0.6, 0.8);
  // The wedge is thin at +d.
  expect_dir(arwk::orient_axis_to_tip(wedge(d), d, kNoGeometry, arwk::kTipModeThinEnd), d);
  expect_dir(arwk::orient_axis_to_tip(wedge(-d), d, kNoGeometry, arwk::kTipModeThinEnd), -d);
  expect_dir(arwk::orient_axis_to_tip(wedge(d), d, kNoGeometry, arwk::kTipModeLowestRow), {0, 1});
  expect_dir(arwk::orient_axis_to_tip(wedge(d), d, kNoGeometry, 7), {0, 1});
  // Under 4 px of span, no points or no direction: straight down.
  std::vector<cv::Point2d> stub;
  for (double s = 0; s < 3.9; s += 0.1) stub.emplace_back(100 + s, 100 + (s < 1 ? 3 : 0));
  expect_dir(arwk::orient_axis_to_tip(stub, {1, 0}, kNoGeometry, arwk::kTipModeThinEnd), {0, 1});
  expect_dir(arwk::orient_axis_to_tip({}, d, kNoGeometry, arwk::kTipModeThinEnd), {0, 1});
  expect_dir(arwk::orient_axis_to_tip(wedge(d), {0, 0}, {1, 2, 1}, arwk::kTipModeThinEnd), {0, 1});
  // Equal end widths keep the given direction.
  std::vector<cv::Point2d> bar;
  for (int s = 0; s < 50; ++s)
    for (int w = -2; w <= 2; ++w) bar.emplace_back(200 + s, 200 + w);
  expect_dir(arwk::orient_axis_to_tip(bar, {-2, 0}, kNoGeometry, arwk::kTipModeThinEnd), {-1, 0});
}

TEST(TipOrientation, ProcessRuleAndItsScope) {
  const cv::Point2d d(0.6, 0.8);
  const auto pts = wedge(-d);  // thin end at -d
  ASSERT_EQ(arwk::g_tip_mode.load(), arwk::kTipModeLowestRow);
  {
    arwk::ScopedTipMode step(arwk::kTipModeThinEnd, arwk::kTipModeLowestRow);
    expect_dir(arwk::orient_axis_to_tip(pts, d, kNoGeometry), -d);
    {
      arwk::ScopedTipMode nested(5);
      EXPECT_EQ(nested.mode(), 5);
      expect_dir(arwk::orient_axis_to_tip(pts, d, kNoGeometry), {0, 1});
    }
    EXPECT_EQ(arwk::g_tip_mode.load(), arwk::kTipModeThinEnd);
  }
  EXPECT_EQ(arwk::g_tip_mode.load(), arwk::kTipModeLowestRow);
  try {
    arwk::ScopedTipMode step(arwk::kTipModeThinEnd);
    throw std::runtime_error("leaves the step");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(arwk::g_tip_mode.load(), arwk::kTipModeLowestRow);
}

// A tilted dart seen from near the board's axis leans against the normal's image: under the
// thin-end rule a clearly thinner end overrules the geometry; an even bar does not.
TEST(TipOrientation, AClearlyThinnerEndOverrulesTheNormal) {
  const cv::Point2d d(0.6, 0.8);
  const auto pts = wedge(d);  // thin at +d
  const std::array<double, 3> ahead{400 + 600 * 0.6, 300 + 600 * 0.8, 1};  // geometry says -d
  expect_dir(arwk::orient_axis_to_tip(pts, d, ahead, arwk::kTipModeLowestRow), -d);
  expect_dir(arwk::orient_axis_to_tip(pts, d, ahead, arwk::kTipModeThinEnd), d);
  std::vector<cv::Point2d> bar;
  const cv::Point2d n(-d.y, d.x);
  for (double s = -60; s <= 60; s += 1)
    for (double w = -2.0; w <= 2.0 + 1e-9; w += 0.5) bar.push_back(cv::Point2d(400, 300) + s * d + w * n);
  expect_dir(arwk::orient_axis_to_tip(bar, d, ahead, arwk::kTipModeThinEnd), -d);
}

// A dart tilted by t leans against the normal's image only where the board is seen less
// than t off its axis: beyond the largest tilt the normal holds under every rule.
TEST(TipOrientation, SeenFarOffTheAxisTheNormalHolds) {
  const cv::Point2d d(0.6, 0.8);
  const auto pts = wedge(d);                                                // thin at +d
  const std::array<double, 3> ahead{400 + 600 * 0.6, 300 + 600 * 0.8, 1};  // geometry says -d
  const struct {
    double view_deg;
    cv::Point2d want;
  } cases[] = {{arwk::kMaxDartLeanDeg + 15.0, -d}, {arwk::kMaxDartLeanDeg + 0.5, -d},
               {arwk::kMaxDartLeanDeg - 10.0, d}, {std::nan(""), d}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view_deg);
    expect_dir(arwk::orient_axis_to_tip(pts, d, ahead, arwk::kTipModeThinEnd, c.view_deg), c.want);
  }
  // Without geometry the thinner end decides at any angle.
  expect_dir(arwk::orient_axis_to_tip(pts, d, kNoGeometry, arwk::kTipModeThinEnd, 60.0), d);
}
