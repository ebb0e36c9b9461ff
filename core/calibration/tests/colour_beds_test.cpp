#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/colour_beds.h"

namespace arwk {
namespace {

std::string failure_of(const cv::Mat& mask) {
  try {
    fit_bed_ellipse(mask);
  } catch (const CalibrationError& e) {
    return e.what();
  }
  return "";
}

TEST(ColouredBedMask, KeepsRedAndGreenBlobsFrom150Pixels) {
  cv::Mat image(120, 200, CV_8UC3, cv::Scalar(128, 128, 128));
  // 10 × 15 = 150 px of red, kept; the same less one corner pixel (149 px, survives the opening), removed.
  image(cv::Rect(10, 10, 10, 15)).setTo(cv::Scalar(0, 0, 255));
  image(cv::Rect(60, 10, 10, 15)).setTo(cv::Scalar(0, 180, 0));
  image(cv::Rect(110, 10, 10, 15)).setTo(cv::Scalar(0, 0, 255));
  image.at<cv::Vec3b>(10, 110) = cv::Vec3b(128, 128, 128);
  // Dark red is below the value threshold of the illuminated set only.
  image(cv::Rect(10, 60, 20, 20)).setTo(cv::Scalar(20, 20, 120));

  const cv::Mat plain = coloured_bed_mask(image, false);
  EXPECT_EQ(cv::countNonZero(plain(cv::Rect(10, 10, 10, 15))), 150);
  EXPECT_EQ(cv::countNonZero(plain(cv::Rect(60, 10, 10, 15))), 150);
  EXPECT_EQ(cv::countNonZero(plain(cv::Rect(110, 10, 10, 15))), 0);
  EXPECT_EQ(cv::countNonZero(plain(cv::Rect(10, 60, 20, 20))), 400);
  const cv::Mat lit = coloured_bed_mask(image, true);
  EXPECT_EQ(cv::countNonZero(lit(cv::Rect(10, 60, 20, 20))), 0);
  EXPECT_EQ(cv::countNonZero(lit(cv::Rect(10, 10, 10, 15))), 150);
}

// A ring of beds that alternate red and green below a larger red wall: the plain mask keeps the
// wall, the alternating mask keeps the ring alone and its ellipse is the ring's.
TEST(AlternatingBedMask, KeepsTheRingOfRedAndGreenBedsWithoutARedWall) {
  cv::Mat image(600, 700, CV_8UC3, cv::Scalar(128, 128, 128));
  image(cv::Rect(0, 0, 700, 200)).setTo(cv::Scalar(40, 60, 170));  // brick red
  const cv::RotatedRect outer(cv::Point2f(350.0f, 380.0f), cv::Size2f(360.0f, 260.0f), 10.0f);
  for (int k = 0; k < 20; ++k) {
    cv::Mat bed = cv::Mat::zeros(image.size(), CV_8UC1);
    cv::ellipse(bed, outer, cv::Scalar(255), cv::FILLED);
    cv::ellipse(bed, cv::RotatedRect(outer.center, outer.size * 0.9f, 10.0f), cv::Scalar(0), cv::FILLED);
    // One sector, a grey wire of 2–3 px from the next.
    cv::Mat sector = cv::Mat::zeros(image.size(), CV_8UC1);
    std::vector<cv::Point> wedge{cv::Point(350, 380)};
    for (double a = 18.0 * k + 0.5; a <= 18.0 * (k + 1) - 0.5; a += 0.5)
      wedge.emplace_back(350 + static_cast<int>(400 * std::cos(a * CV_PI / 180.0)), 380 + static_cast<int>(400 * std::sin(a * CV_PI / 180.0)));
    cv::fillConvexPoly(sector, wedge, cv::Scalar(255));
    image.setTo(k % 2 ? cv::Scalar(0, 170, 0) : cv::Scalar(0, 0, 200), bed & sector);
  }
  EXPECT_EQ(cv::countNonZero(coloured_bed_mask(image, false)(cv::Rect(0, 0, 700, 200))), 700 * 200);

  const cv::Mat alternating = alternating_bed_mask(image, false);
  EXPECT_EQ(cv::countNonZero(alternating(cv::Rect(0, 0, 700, 200))), 0);
  const cv::RotatedRect e = fit_bed_ellipse(alternating);
  EXPECT_NEAR(e.center.x, 350.0, 1.5);
  EXPECT_NEAR(e.center.y, 380.0, 1.5);
  EXPECT_NEAR(std::max(e.size.width, e.size.height), 360.0, 3.0);
  EXPECT_NEAR(std::min(e.size.width, e.size.height), 260.0, 3.0);
}

TEST(BedEllipse, FailuresOfEmptySmallAndImplausibleBoundaries) {
  EXPECT_EQ(failure_of(cv::Mat::zeros(400, 600, CV_8UC1)), "NO_COLOURED_BEDS");

  struct Case {
    cv::Size2f axes;
    const char* failure;
  };
  const Case cases[] = {
      {{60.0f, 300.0f}, "IMPLAUSIBLE_ELLIPSE"},   // smaller axis below 80 px
      {{100.0f, 450.0f}, "IMPLAUSIBLE_ELLIPSE"},  // axis ratio above 4
      {{100.0f, 380.0f}, ""},
      {{400.0f, 300.0f}, ""},
  };
  for (const Case& c : cases) {
    cv::Mat mask = cv::Mat::zeros(500, 600, CV_8UC1);
    // A ring of beds, outer and inner boundary, turned by 20°.
    const cv::RotatedRect outer(cv::Point2f(300.0f, 250.0f), c.axes, 20.0f);
    cv::ellipse(mask, outer, cv::Scalar(255), cv::FILLED);
    cv::ellipse(mask, cv::RotatedRect(outer.center, outer.size * 0.8f, 20.0f), cv::Scalar(0), cv::FILLED);
    EXPECT_EQ(failure_of(mask), c.failure) << c.axes;
    if (*c.failure == '\0') {
      const cv::RotatedRect e = fit_bed_ellipse(mask);
      EXPECT_NEAR(e.center.x, 300.0, 1.0);
      EXPECT_NEAR(e.center.y, 250.0, 1.0);
      EXPECT_NEAR(std::max(e.size.width, e.size.height), std::max(c.axes.width, c.axes.height), 2.0);
      EXPECT_NEAR(std::min(e.size.width, e.size.height), std::min(c.axes.width, c.axes.height), 2.0);
    }
  }
}

}  // namespace
}  // namespace arwk
