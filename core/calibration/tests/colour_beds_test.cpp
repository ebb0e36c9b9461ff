#include <gtest/gtest.h>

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
