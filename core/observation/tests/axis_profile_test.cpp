/*
 * Checks the refinement that slides a tip along its axis to where the difference between two
 * frames falls halfway from the dart level to the background level. The synthetic frames differ by
 * one constant above a chosen row and by another below it, so the crossing can be worked out by
 * hand. The tests cover the pixel samplers, a successful move with its shift limit, and the
 * outcomes that leave the tip unchanged.
 */
#include "observation/axis_profile.h"

#include <gtest/gtest.h>

using arwk::json;

namespace {

const json kDown = {{"origin_px", {50.0, 20.0}}, {"direction_xy", {0.0, 1.0}}};

// Reference 100 everywhere; the current frame differs by `dart` up to row `last_dart_row`
// and by `beyond` below it.
struct Frames {
  cv::Mat first, second;
};
Frames step_frames(int dart, int beyond, int last_dart_row) {
  Frames f{cv::Mat(120, 100, CV_8UC1, cv::Scalar(100)), cv::Mat(120, 100, CV_8UC1, cv::Scalar(100 + beyond))};
  // rowRange excludes its end row, so the + 1 keeps last_dart_row itself at the dart level.
  f.second.rowRange(0, last_dart_row + 1).setTo(100 + dart);
  return f;
}

}  // namespace

TEST(AxisProfile, SamplersClampAtTheBorder) {
  cv::Mat img(6, 5, CV_8UC1);
  for (int r = 0; r < img.rows; ++r)
    for (int c = 0; c < img.cols; ++c) img.at<uchar>(r, c) = static_cast<uchar>(10 * r + c);
  // pixel_at_clamped takes row then column, while sample_bilinear takes a point as x, y. With
  // levels 10·row + column, (-3, 2) clamps to row 0, column 2 and reads 2.
  EXPECT_EQ(arwk::pixel_at_clamped(img, -3, 2), 2.0);
  EXPECT_EQ(arwk::pixel_at_clamped(img, 9, 9), 54.0);
  EXPECT_EQ(arwk::sample_bilinear(img, {-0.5, 3.0}), 30.0);
  EXPECT_EQ(arwk::sample_bilinear(img, {2.0, 4.0}), 42.0);
  // Halfway between rows 2 and 3 and a quarter past column 1: 10·2.5 + 1.25 = 26.25.
  EXPECT_DOUBLE_EQ(arwk::sample_bilinear(img, {1.25, 2.5}), 26.25);
  EXPECT_EQ(arwk::pixel_at_clamped(cv::Mat(), 3, 4), 0.0);
}

TEST(AxisProfile, MovesTheTipToTheHalfMaximum) {
  const Frames f = step_frames(60, 10, 51);  // the step ramps between rows 51 and 52
  // The tip is first projected onto the axis, from (52, 50) to (50, 50), which is the lateral 2
  // px. The half level is (60 + 10) / 2 = 35, reached midway between row 51 (60) and row 52 (10),
  // so the tip moves a further 1.5 px to row 51.5. The total shift, 2.5 px, stays under the limit
  // of 3.
  const auto r = arwk::refine_tip_half_maximum(f.first, f.second, kDown, {52.0, 50.0}, 3.0);
  EXPECT_EQ(r.report["reason"], "HALF_MAXIMUM_ALONG_AXIS");
  EXPECT_EQ(r.report["applied"], true);
  EXPECT_EQ(r.report["method"], "AXIS_PROJECTED_HALF_MAXIMUM");
  EXPECT_DOUBLE_EQ(r.report["plateau"].get<double>(), 60.0);
  EXPECT_DOUBLE_EQ(r.report["background"].get<double>(), 10.0);
  EXPECT_DOUBLE_EQ(r.report["lateral_px"].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(r.report["along_axis_px"].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(r.tip.x, 50.0);
  EXPECT_DOUBLE_EQ(r.tip.y, 51.5);
  EXPECT_DOUBLE_EQ(r.report["shift_px"].get<double>(), std::hypot(2.0, 1.5));
  EXPECT_EQ(r.report.size(), 8u);

  // A direction pointing away from the tip is turned towards it.
  const json up = {{"origin_px", {50.0, 20.0}}, {"direction_xy", {0.0, -2.0}}};
  const auto turned = arwk::refine_tip_half_maximum(f.first, f.second, up, {50.0, 50.0}, 3.0);
  EXPECT_EQ(turned.report["reason"], "HALF_MAXIMUM_ALONG_AXIS");
  EXPECT_DOUBLE_EQ(turned.tip.y, 51.5);

  // The shift limit holds exactly at the limit.
  EXPECT_EQ(arwk::refine_tip_half_maximum(f.first, f.second, kDown, {50.0, 50.0}, 1.5).report["applied"], true);
  // A rejected shift is still reported at its measured size, although the returned tip is the one
  // passed in.
  const auto far = arwk::refine_tip_half_maximum(f.first, f.second, kDown, {50.0, 50.0}, 1.49);
  EXPECT_EQ(far.report["reason"], "SHIFT_EXCEEDS_LIMIT");
  EXPECT_EQ(far.report["applied"], false);
  EXPECT_DOUBLE_EQ(far.report["shift_px"].get<double>(), 1.5);
  EXPECT_EQ(far.tip, cv::Point2d(50.0, 50.0));
  EXPECT_FALSE(far.report.contains("along_axis_px"));
}

TEST(AxisProfile, OutcomesThatKeepTheGivenTip) {
  struct Case {
    const char* name;
    Frames frames;
    json axis;
    cv::Point2d tip;
    const char* reason;
    bool sampled;
  };
  const json still = {{"origin_px", {50.0, 20.0}}, {"direction_xy", {0.0, 0.0}}};
  const std::vector<Case> cases = {
      {"zero direction", step_frames(60, 10, 51), still, {50, 50}, "INVALID_AXIS", false},
      {"near the top border", step_frames(60, 10, 51), kDown, {50, 10.5}, "PROFILE_OUTSIDE_IMAGE", false},
      {"step of 11", step_frames(40, 29, 51), kDown, {50, 50}, "NO_CONTRAST_STEP", true},
      {"fade before the dart side ends", step_frames(60, 10, 45), kDown, {50, 50}, "NO_HALF_MAXIMUM_CROSSING", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = arwk::refine_tip_half_maximum(c.frames.first, c.frames.second, c.axis, c.tip, 3.0);
    EXPECT_EQ(r.report["reason"], c.reason);
    EXPECT_EQ(r.report["applied"], false);
    EXPECT_EQ(r.report["shift_px"], 0);
    EXPECT_EQ(r.tip, c.tip);
    // The levels appear in the report only once the profile has been sampled, while the lateral
    // offset needs just a valid axis and is present even when the profile leaves the image.
    EXPECT_EQ(r.report.contains("plateau"), c.sampled);
    EXPECT_EQ(r.report.contains("lateral_px"), std::string(c.reason) != "INVALID_AXIS");
  }
  // A missing current frame reads as no difference instead of reading outside memory.
  const Frames f = step_frames(60, 10, 51);
  EXPECT_EQ(arwk::refine_tip_half_maximum(f.first, cv::Mat(), kDown, {50, 50}, 3.0).report["reason"],
            "NO_CONTRAST_STEP");
  // A step of exactly 12 proceeds.
  const Frames twelve = step_frames(40, 28, 51);
  EXPECT_EQ(arwk::refine_tip_half_maximum(twelve.first, twelve.second, kDown, {50, 50}, 3.0).report["reason"],
            "HALF_MAXIMUM_ALONG_AXIS");
}
