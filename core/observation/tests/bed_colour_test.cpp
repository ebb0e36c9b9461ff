/*
 * Checks how board pixels are sorted into black, white, red, green or no colour, how a square
 * patch votes on one colour, and which colour a field label should show. An empty string stands
 * for no colour in all three. Pixels are given in OpenCV's B, G, R order.
 */
#include "observation/bed_colour.h"

#include <vector>

#include <gtest/gtest.h>

namespace arwk {
namespace {

// Hue is in OpenCV's 8-bit scale of half degrees, 0 to 179, so red lies at both ends of it. The
// cases sit close to the limits: (0, 92, 255) has a hue of 60·92/255 = 21.6 degrees, stored as 11,
// and is red, while 105 in place of 92 gives 12 and no colour. At the other end 167 is red and 165
// is not.
TEST(ClassifyBedPixel, HsvRules) {
  struct Case {
    int b, g, r;
    const char* colour;
  } cases[] = {
      {0, 0, 0, "black"},
      {255, 255, 255, "white"},
      {0, 0, 255, "red"},        // H 0
      {0, 255, 0, "green"},      // H 60
      {255, 0, 0, ""},           // H 120, saturated blue
      {60, 20, 0, "black"},      // dark blue, V 60, H 110
      {0, 0, 70, "red"},         // dark but saturated red
      {0, 70, 0, "green"},       // dark saturated green
      {100, 100, 100, ""},       // mid gray: neither white nor a colour
      {140, 140, 140, "white"},  // light gray
      {89, 120, 89, "green"},    // S 66, V 120: weak colour goes to the green test
      {110, 150, 110, "white"},  // S 68, V 150
      {141, 141, 200, ""},       // S 75 goes to the green test only: pale red is no colour
      {100, 100, 200, "red"},    // S 128
      {0, 92, 255, "red"},       // H 11
      {0, 105, 255, ""},         // H 12: orange
      {110, 0, 255, "red"},      // H 167
      {130, 0, 255, ""},         // H 165: magenta
      {0, 180, 255, ""},         // H 21: yellow
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_bed_pixel(c.b, c.g, c.r), c.colour) << c.b << "," << c.g << "," << c.r;
}

// Fills the 5 × 5 patch row by row from the runs. Their lengths must not add up to more than 25,
// or the writes leave the image; pixels not covered stay black.
cv::Mat patch_of(const std::vector<std::pair<cv::Vec3b, int>>& runs) {
  cv::Mat image(5, 5, CV_8UC3, cv::Scalar(0, 0, 0));
  int i = 0;
  for (const auto& [pixel, n] : runs)
    for (int k = 0; k < n; ++k, ++i) image.at<cv::Vec3b>(i / 5, i % 5) = pixel;
  return image;
}

// Seventy percent of 25 pixels is 17.5, so 18 votes win and 17 do not. Pixels without a colour
// count towards the total as "none", but a majority of them still gives an empty result.
TEST(SampleBedColour, DominantColourNeedsSeventyPercent) {
  const cv::Vec3b black(0, 0, 0), white(255, 255, 255), red(0, 0, 255), gray(100, 100, 100);
  struct Case {
    std::vector<std::pair<cv::Vec3b, int>> runs;
    const char* colour;
    json counts;
  } cases[] = {
      {{{black, 25}}, "black", {{"black", 25}}},
      {{{black, 17}, {white, 8}}, "", {{"black", 17}, {"white", 8}}},
      {{{black, 18}, {white, 7}}, "black", {{"black", 18}, {"white", 7}}},
      {{{gray, 13}, {red, 12}}, "", {{"none", 13}, {"red", 12}}},
      {{{red, 12}, {black, 12}, {white, 1}}, "", {{"black", 12}, {"red", 12}, {"white", 1}}},
      {{{gray, 7}, {red, 18}}, "red", {{"none", 7}, {"red", 18}}},
      {{{gray, 18}, {red, 7}}, "", {{"none", 18}, {"red", 7}}},
  };
  for (const auto& c : cases) {
    const auto [colour, counts] = sample_bed_colour(patch_of(c.runs), 2.0, 2.0, 2);
    EXPECT_EQ(colour, c.colour) << counts.dump();
    EXPECT_EQ(counts, c.counts);
  }
}

// With radius 2 the rounded centre must lie between 2 and 7 in a 10-pixel image. 7.49 rounds to 7
// and the square ends at column 9; 7.5 rounds to 8 and would need column 10.
TEST(SampleBedColour, RoundsCentreAndStaysInsideImage) {
  cv::Mat image(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
  struct Case {
    double x, y;
    const char* colour;
  } cases[] = {
      {2.0, 2.0, "black"},  {1.49, 2.0, ""},    {1.5, 2.0, "black"},  // 1.5 rounds to 2
      {7.49, 7.0, "black"}, {7.5, 7.0, ""},     {7.0, 7.5, ""},
      {-2.0, 5.0, ""},
  };
  for (const auto& c : cases) {
    const auto [colour, counts] = sample_bed_colour(image, c.x, c.y, 2);
    EXPECT_EQ(colour, c.colour) << c.x << "," << c.y;
    // Empty counts mark a square that leaves the image, whereas an undecided patch returns its
    // counts with the empty colour.
    if (*c.colour == '\0') {
      EXPECT_TRUE(counts.empty()) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(counts["black"], 25);
    }
  }
  // The 5 × 5 square at (7, 5) reaches column 9.
  image.col(9).setTo(cv::Scalar(255, 255, 255));
  EXPECT_EQ(sample_bed_colour(image, 7.0, 5.0, 2).second, json({{"black", 20}, {"white", 5}}));
}

// Singles are black or white and the other rings red or green, with 20 black and red, 1 white and
// green. A first letter other than S is treated like D or T, as X3 and Q19 show, while a missing
// or malformed number after S gives no colour.
TEST(ExpectedBedColour, FieldLabels) {
  struct Case {
    const char* label;
    const char* colour;
  } cases[] = {
      {"BULL", "red"}, {"25", "green"}, {"MISS", ""},  {"S20", "black"}, {"S1", "white"},
      {"S12", "black"}, {"S5", "white"}, {"D20", "red"}, {"T20", "red"},  {"T1", "green"},
      {"T18", "red"},  {"D11", "green"}, {"S", ""},     {"", ""},         {"Sx", ""},
      {"S20x", ""},    {"X3", "red"},    {"Q19", "green"},
  };
  for (const auto& c : cases) EXPECT_EQ(expected_bed_colour(c.label), c.colour) << c.label;
}

}  // namespace
}  // namespace arwk
