/*
 * Runs change_mask on synthetic grey frames: a gradient background is copied, one rectangle is
 * brightened by a fixed step, and the nonzero mask pixels are counted. The counts pin down how the
 * rules combine: a difference must exceed 16, a median filter trims corners, small remains are
 * dropped, and an 8 px border stays empty. Further tests cover views into larger images, frames
 * that must be refused, and the two filter helpers on their own.
 */
#include "observation/change_mask.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// Values run from 40 to 89, so a step of up to 166 adds without saturating. The isolated pixel at
// (40, 30) is 60; adding 200 clips it to 255, still a difference of 195.
cv::Mat background(cv::Size size) {
  // A gentle gradient, so the frames are not trivially uniform.
  cv::Mat m(size, CV_8UC1);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) m.at<uint8_t>(y, x) = static_cast<uint8_t>(40 + (x + y) % 50);
  return m;
}

cv::Mat raised(const cv::Mat& frame, cv::Rect r, int diff) {
  cv::Mat out = frame.clone();
  out(r) += cv::Scalar(diff);
  return out;
}

// Catches std::runtime_error only. A cv::Exception derives from std::exception and passes through,
// so the cube case needs EXPECT_THROW instead.
std::string error_of(const cv::Mat& a, const cv::Mat& b) {
  try {
    arwk::change_mask(a, b);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(ChangeMask, QuietPairsGiveZeroMaskOfFrameSize) {
  const cv::Mat before = background({64, 48});
  for (const int diff : {0, 16}) {
    // The whole frame changes by `diff`: at most 16 is noise.
    const cv::Mat after = before + cv::Scalar(diff);
    const cv::Mat mask = arwk::change_mask(before, after);
    ASSERT_EQ(mask.size(), before.size());
    EXPECT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(mask), 0) << diff;
  }
}

struct ChangeCase {
  std::string name;
  cv::Rect region;
  int diff;
  // Pixels left after filtering. The numbers fit a 5 x 5 median, where a pixel needs 13 of 25 set:
  // each corner loses its own pixel (9 set) and that pixel's two edge neighbours (12 set). So 12 x
  // 12 leaves 144 - 12 = 132, 6 x 6 leaves 24, and 5 x 5 leaves 13, which is dropped.
  int expected_pixels;
};

class ChangeMaskRegions : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeMaskRegions, MarksFilteredChange) {
  const auto& c = GetParam();
  const cv::Mat before = background({80, 60});
  const cv::Mat mask = arwk::change_mask(before, raised(before, c.region, c.diff));
  EXPECT_EQ(cv::countNonZero(mask), c.expected_pixels);
  EXPECT_EQ(cv::countNonZero(mask == 255) + cv::countNonZero(mask == 0),
            static_cast<int>(mask.total()));
  if (c.expected_pixels > 0) {
    EXPECT_EQ(cv::countNonZero(mask(c.region)), c.expected_pixels);
  }
}

// In the last case the bar keeps columns 8 to 39, 32 by 10 rows, and loses 3 pixels at each right
// corner. Its left end loses none, which holds only if the border is cleared after the median.
INSTANTIATE_TEST_SUITE_P(
    Regions, ChangeMaskRegions,
    ::testing::Values(ChangeCase{"isolated_pixel", {40, 30, 1, 1}, 200, 0},
                      ChangeCase{"below_24_after_median", {30, 25, 5, 5}, 100, 0},
                      ChangeCase{"exactly_24_after_median", {30, 25, 6, 6}, 100, 24},
                      ChangeCase{"diff_16_block", {20, 20, 30, 20}, 16, 0},
                      ChangeCase{"diff_17_block", {20, 20, 12, 12}, 17, 132},
                      ChangeCase{"only_in_left_border", {0, 10, 8, 40}, 150, 0},
                      ChangeCase{"only_in_bottom_border", {10, 52, 60, 8}, 150, 0},
                      // A bar that reaches into the border keeps only its inner part.
                      ChangeCase{"bar_into_border", {0, 20, 40, 10}, 120, 10 * 32 - 6}),
    [](const auto& info) { return info.param.name; });

TEST(ChangeMask, NarrowFramesNeverChange) {
  // The 8 px border on both sides uses up 16 px, so none of these sizes has an inner pixel.
  for (const cv::Size size : {cv::Size(8, 100), cv::Size(100, 8), cv::Size(16, 16)}) {
    const cv::Mat before(size, CV_8UC1, cv::Scalar(10));
    const cv::Mat after(size, CV_8UC1, cv::Scalar(250));
    EXPECT_EQ(cv::countNonZero(arwk::change_mask(before, after)), 0) << size;
  }
}

TEST(ChangeMask, RegionsOfLargerImagesUseTheirStrides) {
  const cv::Mat big_before = background({200, 120});
  const cv::Mat big_after = raised(big_before, {90, 50, 9, 9}, 90);
  const cv::Rect roi(37, 11, 101, 87);
  const cv::Mat expected = arwk::change_mask(big_before(roi).clone(), big_after(roi).clone());
  // These views keep the row step of the 200 px wide image, while the clones are packed. Equal
  // masks show that rows are not read as if they were contiguous.
  const cv::Mat mask = arwk::change_mask(big_before(roi), big_after(roi));
  EXPECT_TRUE(mask.isContinuous());
  EXPECT_EQ(cv::countNonZero(mask != expected), 0);
  EXPECT_EQ(cv::countNonZero(mask), 81 - 12);
}

TEST(ChangeMask, RefusesMismatchedFrames) {
  const cv::Mat gray = background({64, 48});
  cv::Mat colour;
  cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);
  cv::Mat wide16;
  gray.convertTo(wide16, CV_16UC1);
  const std::string kChanged = "Camera resolution changed";
  EXPECT_EQ(error_of(gray, background({64, 49})), kChanged);
  EXPECT_EQ(error_of(gray, background({65, 48})), kChanged);
  EXPECT_EQ(error_of(gray, colour), kChanged);
  // Matching size and type is not enough: both frames must also be single-channel 8-bit.
  EXPECT_EQ(error_of(colour, colour), kChanged);
  EXPECT_EQ(error_of(wide16, wide16), kChanged);
  EXPECT_EQ(error_of(gray, cv::Mat()), kChanged);
  const int dims[] = {4, 4, 4};
  const cv::Mat cube(3, dims, CV_8UC1, cv::Scalar(0));
  EXPECT_THROW(arwk::change_mask(cube, cube), cv::Exception);
}

TEST(ChangeMask, FilterWrappers) {
  cv::Mat m(1, 4, CV_8UC1);
  m.at<uint8_t>(0, 0) = 0;
  m.at<uint8_t>(0, 1) = 16;
  m.at<uint8_t>(0, 2) = 17;
  m.at<uint8_t>(0, 3) = 255;
  const cv::Mat t = arwk::binary_threshold(m, 16);
  EXPECT_EQ(t.at<uint8_t>(0, 1), 0);
  EXPECT_EQ(t.at<uint8_t>(0, 2), 255);
  EXPECT_EQ(t.at<uint8_t>(0, 3), 255);

  cv::Mat speck(20, 20, CV_8UC1, cv::Scalar(0));
  speck.at<uint8_t>(10, 10) = 255;
  EXPECT_EQ(cv::countNonZero(arwk::median_blur(speck, 5)), 0);
  EXPECT_EQ(cv::countNonZero(speck), 1);  // the input is left alone
}

}  // namespace
