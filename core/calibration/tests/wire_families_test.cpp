#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

#include "calibration/calibration_error.h"
#include "calibration/wire_families.h"

namespace arwk {
namespace {

const cv::Point2d kCentre(320.0, 240.0);
const cv::RotatedRect kEllipse(cv::Point2f(320.0f, 240.0f), cv::Size2f(400.0f, 400.0f), 0.0f);

// Dark image with n bright straight lines through the centre, 180°/n apart.
cv::Mat radial_lines(int n, double first_deg = 3.0) {
  cv::Mat gray(480, 640, CV_8UC1, cv::Scalar(20));
  for (int i = 0; i < n; ++i) {
    const double a = (first_deg + 180.0 * i / n) * CV_PI / 180.0;
    const cv::Point2d d(std::cos(a) * 190.0, std::sin(a) * 190.0);
    cv::line(gray, kCentre - d, kCentre + d, cv::Scalar(230), 3, cv::LINE_AA);
  }
  return gray;
}

std::string failure_of(const cv::Mat& gray, int max_lines = 120) {
  try {
    nlohmann::json details;
    fit_wire_homography(gray, kEllipse, details, max_lines);
  } catch (const CalibrationError& e) {
    return e.what();
  }
  return "";
}

TEST(WireFamilies, TenLinesGiveTheBullAndTwentyWireEnds) {
  const cv::Mat gray = radial_lines(10);
  const WireFamilies families = detect_wire_families(gray, kEllipse, 120);
  EXPECT_EQ(families.directions_rad.size(), 10u);
  EXPECT_NEAR(families.bull.first, kCentre.x, 2.5);  // Hough resolution: refinement does the rest
  EXPECT_NEAR(families.bull.second, kCentre.y, 2.5);

  nlohmann::json details;
  const Matrix3 h = fit_wire_homography(gray, kEllipse, details, 120);
  EXPECT_EQ(details["wire_families"], 10);
  EXPECT_LT(details["initial_fit_px"].get<double>(), 1.0);
  // The board centre lands on the bull and the 170 mm ring on the ellipse.
  const Point2d centre = project_point(h, 0.0, 0.0);
  EXPECT_NEAR(centre.first, kCentre.x, 2.5);
  EXPECT_NEAR(centre.second, kCentre.y, 2.5);
  const Point2d rim = project_point(h, 0.0, -170.0);
  EXPECT_NEAR(std::hypot(rim.first - kCentre.x, rim.second - kCentre.y), 200.0, 1.5);

  nlohmann::json again;
  fit_wire_homography(gray, kEllipse, again, 120);
  EXPECT_EQ(again, details);  // the random search is seeded
}

TEST(WireFamilies, FailuresOfTooFewLinesAndWrongWireCounts) {
  EXPECT_EQ(failure_of(cv::Mat(480, 640, CV_8UC1, cv::Scalar(20))), "TOO_FEW_WIRE_LINES");
  EXPECT_EQ(failure_of(radial_lines(9)), "WIRE_COUNT 18; expected 20");
  EXPECT_EQ(failure_of(radial_lines(6)), "WIRE_FAMILIES_INCOMPLETE (6)");
}

// Nine, eleven or twelve families (one missing, spare lines through the bull) leave no twenty
// wire ends; the ring, the bull and the families that agree on the turn still give the board.
TEST(WireFamilies, RingAndBullGiveTheBoardWhereFamiliesAreMissingOrSpare) {
  struct Case {
    int wires;         // of the ten, from the first
    int spare;         // lines through the bull off the wire angles
    std::string failure;
  };
  const Case cases[] = {{10, 0, ""}, {9, 0, ""}, {10, 1, ""}, {8, 2, ""}, {3, 0, "WIRE_FAMILIES_INCOMPLETE (3)"}};
  for (const Case& c : cases) {
    cv::Mat gray(480, 640, CV_8UC1, cv::Scalar(20));
    auto line_at = [&](double deg) {
      const cv::Point2d d(std::cos(deg * CV_PI / 180.0) * 190.0, std::sin(deg * CV_PI / 180.0) * 190.0);
      cv::line(gray, kCentre - d, kCentre + d, cv::Scalar(230), 3, cv::LINE_AA);
    };
    for (int i = 0; i < c.wires; ++i) line_at(9.0 + 18.0 * i);
    for (int i = 0; i < c.spare; ++i) line_at(9.0 + 18.0 * (2 * i + 1) + 8.0);
    nlohmann::json details;
    std::string failure;
    Matrix3 h{};
    try {
      h = conic_wire_homography(wire_hough_lines(gray, kEllipse, WireEdges::canny), kEllipse, details, 120);
    } catch (const CalibrationError& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, c.failure) << c.wires << " wires, " << c.spare << " spare";
    if (!failure.empty()) continue;
    const Point2d centre = project_point(h, 0.0, 0.0);
    EXPECT_NEAR(centre.first, kCentre.x, 2.5);
    EXPECT_NEAR(centre.second, kCentre.y, 2.5);
    // Every board wire lands on a drawn wire angle (modulo a sector, within the Hough step) and the 170 mm ring on the ellipse.
    for (int k = 0; k < 20; ++k) {
      const double a = (-81.0 + 18.0 * k) * CV_PI / 180.0;
      const Point2d p = project_point(h, 170.0 * std::cos(a), 170.0 * std::sin(a));
      EXPECT_NEAR(std::hypot(p.first - kCentre.x, p.second - kCentre.y), 200.0, 1.5);
      const double seen = std::atan2(p.second - kCentre.y, p.first - kCentre.x) * 180.0 / CV_PI;
      const double off = std::fmod(std::fmod(seen - 9.0, 18.0) + 18.0, 18.0);
      EXPECT_LT(std::min(off, 18.0 - off), 1.0) << c.wires << " wires, board wire " << k;
    }
  }
}

TEST(WireFamilies, FamilyAcrossTheWrapIsOne) {
  // Lines whose normals lie near 0° and 180° join one family.
  const cv::Mat gray = radial_lines(10, 90.5);
  const WireFamilies families = detect_wire_families(gray, kEllipse, 120);
  EXPECT_EQ(families.directions_rad.size(), 10u);
}

}  // namespace
}  // namespace arwk
