/*
 * Tests arwk_direct_mask, which compares two grey frames and writes 255 where they differ and 0
 * elsewhere. Squares on a flat background give pixel counts that can be worked out by hand, while
 * random frames are held against reference_mask, a plain chain of OpenCV steps. Further tests
 * cover padded rows, bad arguments, which must leave the output as it was, and an output that
 * overwrites one of its input frames.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "brisk_core.h"

namespace {

// diff is added to the background of 60 and the sum saturates at 255, so a diff of 200 amounts to
// a real difference of 195.
struct Square {
  int x, y, side, diff;
};

// A uniform background and the same frame with squares raised by their difference.
std::pair<cv::Mat, cv::Mat> frames(cv::Size size, const std::vector<Square>& squares) {
  cv::Mat before(size, CV_8UC1, cv::Scalar(60));
  cv::Mat after = before.clone();
  // A square has to lie inside the frame, or OpenCV throws. Where two overlap, the later one wins.
  for (const auto& s : squares)
    after(cv::Rect(s.x, s.y, s.side, s.side)).setTo(cv::Scalar(60 + s.diff));
  return {before, after};
}

struct MaskRun {
  int rc;
  cv::Mat out;
};

MaskRun run(const cv::Mat& before, const cv::Mat& after) {
  // 7 is not a mask value, so a pixel the function leaves unwritten shows up in only_0_and_255.
  cv::Mat out(before.size(), CV_8UC1, cv::Scalar(7));
  // The output has no stride argument and is written packed. That fits out, since a newly created
  // matrix is continuous.
  const int rc = arwk_direct_mask(before.data, after.data, out.data, before.cols, before.rows,
                                  static_cast<int>(before.step[0]),
                                  static_cast<int>(after.step[0]));
  return {rc, out};
}

bool only_0_and_255(const cv::Mat& m) {
  // The two counts add up to the total just when no third value occurs.
  return cv::countNonZero(m == 0) + cv::countNonZero(m == 255) == static_cast<int>(m.total());
}

struct PixelCase {
  std::string name;
  cv::Size size;
  std::vector<Square> squares;
  // A pixel survives the 5 x 5 median if at least 13 pixels of its window changed. A square's
  // corner sees 9 and its two neighbours along the edges see 12, so each corner loses 3 pixels and
  // a side of n, from 5 up, keeps n * n - 12. Side 6 keeps 24, just enough for the size filter;
  // side 5 keeps 13 and vanishes.
  int expected_pixels;
};

class DirectMaskPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(DirectMaskPixels, CountsChangedPixels) {
  const auto& c = GetParam();
  const auto [before, after] = frames(c.size, c.squares);
  const auto r = run(before, after);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(cv::countNonZero(r.out), c.expected_pixels);
  EXPECT_TRUE(only_0_and_255(r.out));
}

// A difference of 16 is no change and 17 is one. Two squares of side 5 do not help each other, as
// the size filter looks at each component. The border band is 8 pixels wide, so a 16 x 16 frame is
// all border and a 40 x 40 frame keeps 24 * 24 = 576.
INSTANTIATE_TEST_SUITE_P(
    Squares, DirectMaskPixels,
    ::testing::Values(
        PixelCase{"identical", {40, 40}, {}, 0},
        PixelCase{"single_pixel_255", {40, 40}, {{20, 20, 1, 195}}, 0},
        PixelCase{"square5_median_leaves_13", {40, 40}, {{18, 18, 5, 100}}, 0},
        PixelCase{"square6_keeps_24", {40, 40}, {{17, 17, 6, 100}}, 24},
        PixelCase{"square7_keeps_37", {40, 40}, {{17, 17, 7, 100}}, 37},
        PixelCase{"two_square5_components_of_13", {40, 40}, {{10, 10, 5, 100}, {24, 24, 5, 100}},
                  0},
        PixelCase{"square12_diff16_is_no_change", {40, 40}, {{14, 14, 12, 16}}, 0},
        PixelCase{"square12_diff17_rounded_corners", {40, 40}, {{14, 14, 12, 17}}, 132},
        PixelCase{"square7_plus_small_one_keeps_big", {40, 40}, {{10, 10, 7, 100}, {26, 26, 5, 90}},
                  37},
        PixelCase{"change_in_border_band", {40, 40}, {{0, 0, 8, 100}, {32, 10, 8, 100}}, 0},
        PixelCase{"whole_16x16_changed", {16, 16}, {{0, 0, 16, 200}}, 0},
        PixelCase{"whole_40x40_keeps_inner_24x24", {40, 40}, {{0, 0, 40, 200}}, 576},
        PixelCase{"tiny_3x2_image", {3, 2}, {{0, 0, 2, 200}}, 0},
        PixelCase{"one_pixel_image", {1, 1}, {{0, 0, 1, 200}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(DirectMask, StridedRowsIgnoreTheirPadding) {
  // 60 pixels of each 64-byte row belong to the frame; the padding differs wildly.
  const cv::Size size(60, 40);
  const auto [packed_before, packed_after] = frames(size, {{20, 15, 9, 80}});
  cv::Mat before_rows(size.height, 64, CV_8UC1, cv::Scalar(0));
  cv::Mat after_rows(size.height, 64, CV_8UC1, cv::Scalar(255));
  packed_before.copyTo(before_rows.colRange(0, 60));
  packed_after.copyTo(after_rows.colRange(0, 60));

  std::vector<uint8_t> expected(size.area(), 1);
  // A stride of 0 stands for packed rows, here 60 bytes.
  ASSERT_EQ(arwk_direct_mask(packed_before.data, packed_after.data, expected.data(), 60, 40, 0, 0),
            0);
  std::vector<uint8_t> out(size.area(), 1);
  ASSERT_EQ(arwk_direct_mask(before_rows.data, after_rows.data, out.data(), 60, 40, 64, 64), 0);
  EXPECT_EQ(out, expected);
  // Two outputs left unwritten would be equal too; the count of 69 rules that out.
  EXPECT_EQ(std::count(out.begin(), out.end(), 255), 9 * 9 - 12);
  // Mixed: one strided frame, one packed.
  ASSERT_EQ(arwk_direct_mask(before_rows.data, packed_after.data, out.data(), 60, 40, 64, 60), 0);
  EXPECT_EQ(out, expected);
}

// Each case breaks a single argument. The size cases use strides of 0, so the stride cannot be the
// reason for their refusal.
struct BadArgs {
  std::string name;
  bool null_before, null_after, null_out;
  int width, height, before_stride, after_stride;
};

class DirectMaskBadArgs : public ::testing::TestWithParam<BadArgs> {};

TEST_P(DirectMaskBadArgs, ReturnsErrorAndLeavesOutputAlone) {
  const auto& c = GetParam();
  // Buffers large enough for any size asked below, so a fault shows as a wrong answer.
  std::vector<uint8_t> before(64 * 64, 10), after(64 * 64, 200), out(64 * 64, 7);
  const int rc = arwk_direct_mask(c.null_before ? nullptr : before.data(),
                                  c.null_after ? nullptr : after.data(),
                                  c.null_out ? nullptr : out.data(), c.width, c.height,
                                  c.before_stride, c.after_stride);
  EXPECT_EQ(rc, 1);
  // With null_out this holds by itself, because the buffer was not handed over.
  EXPECT_EQ(std::count(out.begin(), out.end(), 7), static_cast<long>(out.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Refused, DirectMaskBadArgs,
    ::testing::Values(BadArgs{"null_before", true, false, false, 32, 32, 32, 32},
                      BadArgs{"null_after", false, true, false, 32, 32, 32, 32},
                      BadArgs{"null_out", false, false, true, 32, 32, 32, 32},
                      BadArgs{"zero_width", false, false, false, 0, 32, 0, 0},
                      BadArgs{"zero_height", false, false, false, 32, 0, 0, 0},
                      BadArgs{"negative_width", false, false, false, -5, 32, 0, 0},
                      BadArgs{"negative_height", false, false, false, 32, -1, 0, 0},
                      BadArgs{"before_stride_short", false, false, false, 32, 32, 31, 32},
                      BadArgs{"after_stride_short", false, false, false, 32, 32, 32, 31},
                      BadArgs{"negative_stride", false, false, false, 32, 32, -32, 32}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// The mask written out step by step: median of the difference, threshold, border, size
// filter of the components.
cv::Mat reference_mask(const cv::Mat& before, const cv::Mat& after) {
  cv::Mat d, m;
  cv::absdiff(after, before, d);
  // Median and threshold together act as a majority vote: a pixel passes when at least 13 of the
  // 25 differences in its window are above 16.
  cv::medianBlur(d, d, 5);
  cv::threshold(d, m, 16, 255, cv::THRESH_BINARY);
  // Limits the bands to the frame, so that frames under 8 pixels do not give ranges outside the
  // matrix.
  const int bh = std::min(m.rows, 8), bw = std::min(m.cols, 8);
  // The border is cleared before the components are measured, so a change reaching into the band
  // counts only with the part that is left.
  m.rowRange(0, bh).setTo(0);
  m.rowRange(m.rows - bh, m.rows).setTo(0);
  m.colRange(0, bw).setTo(0);
  m.colRange(m.cols - bw, m.cols).setTo(0);
  cv::Mat out = cv::Mat::zeros(m.size(), CV_8UC1);
  // Fewer than 24 pixels in all cannot hold a component of 24.
  if (cv::countNonZero(m) < 24) return out;
  cv::Mat labels, stats, centroids;
  // With 8-connectivity, pixels that touch only at a corner belong together. Label 0 is the
  // background, which is why the loop starts at 1.
  const int n = cv::connectedComponentsWithStats(m, labels, stats, centroids, 8, CV_32S);
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= 24) out.setTo(255, labels == i);
  return out;
}

TEST(DirectMask, MatchesStepByStepMaskOnNoisyFrames) {
  // Blotchy differences around the threshold, so many windows sit on the majority edge.
  cv::RNG rng(4);
  for (const cv::Size size : {cv::Size(17, 17), cv::Size(23, 40), cv::Size(97, 61),
                              cv::Size(320, 240)}) {
    for (int round = 0; round < 6; ++round) {
      cv::Mat before(size, CV_8UC1);
      rng.fill(before, cv::RNG::UNIFORM, 40, 200);
      cv::Mat blotches(size.height / 4 + 1, size.width / 4 + 1, CV_8UC1);
      // The upper bound is exclusive: 0 to 35 here and 0 to 7 from the speckle give differences of
      // 0 to 42, on both sides of the threshold.
      rng.fill(blotches, cv::RNG::UNIFORM, 0, 36);
      cv::Mat diff;
      cv::resize(blotches, diff, size, 0, 0, cv::INTER_NEAREST);
      cv::Mat speckle(size, CV_8UC1);
      rng.fill(speckle, cv::RNG::UNIFORM, 0, 8);
      diff += speckle;
      cv::Mat after;
      // Even rounds brighten the frame and odd ones darken it; the mask must not depend on the
      // direction of the change.
      if (round % 2 == 0) cv::add(before, diff, after); else cv::subtract(before, diff, after);
      const auto r = run(before, after);
      ASSERT_EQ(r.rc, 0);
      const cv::Mat expected = reference_mask(before, after);
      EXPECT_EQ(cv::countNonZero(r.out != expected), 0) << size << " round " << round;
      // Inside its border a 17 x 17 frame has one pixel left, so its mask is always empty. The
      // larger frames have to show some change, or two empty masks would agree and prove nothing.
      if (size.area() >= 97 * 61) {
        EXPECT_GT(cv::countNonZero(expected), 0) << size;
      }
    }
  }
}

}  // namespace

namespace {

TEST(DirectMask, OutputMayShareAFrameBuffer) {
  const auto [before, after] = frames({60, 50}, {{20, 20, 9, 80}});
  const cv::Mat expected = reference_mask(before, after);
  // The clone serves as input and output at once. The result must be as if the frame had been read
  // before any mask pixel replaced it, since the median needs the old values of the neighbours.
  cv::Mat in_place = after.clone();
  ASSERT_EQ(arwk_direct_mask(before.data, in_place.data, in_place.data, 60, 50, 0, 0), 0);
  EXPECT_EQ(cv::countNonZero(in_place != expected), 0);
  EXPECT_EQ(cv::countNonZero(in_place), 81 - 12);
}

}  // namespace
