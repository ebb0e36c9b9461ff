#include "observation/axis_fit.h"

#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

using arwk::json;

namespace {

// Pixels of a straight shaft of the given length and width through `centre` at `angle_deg`
// (image axes: x right, y down), sampled on a 0.5-px grid and rounded to whole pixels.
std::vector<cv::Point2d> shaft_pixels(cv::Point2d centre, double angle_deg, double length, double width) {
  const double a = angle_deg * CV_PI / 180.0;
  const cv::Point2d d(std::cos(a), std::sin(a)), n(-d.y, d.x);
  std::vector<cv::Point2d> pts;
  cv::Mat seen = cv::Mat::zeros(1200, 1200, CV_8U);
  for (double s = -length / 2; s <= length / 2; s += 0.5)
    for (double w = -width / 2; w <= width / 2; w += 0.5) {
      const cv::Point p(static_cast<int>(std::lround(centre.x + s * d.x + w * n.x)),
                        static_cast<int>(std::lround(centre.y + s * d.y + w * n.y)));
      if (seen.at<uchar>(p.y, p.x)) continue;
      seen.at<uchar>(p.y, p.x) = 1;
      pts.emplace_back(p.x, p.y);
    }
  return pts;
}

// A vertical chain of sections: section k holds 25 points at row `rows[k]` (inside slot
// [4k, 4k + 4)), columns cx-2 … cx+2 with cx = 10 + offset[k]; a missing row means a gap.
// Single anchor points at rows 0 and 4·slots fix the section grid whichever way it runs.
std::vector<cv::Point2d> section_chain(const std::vector<double>& rows, const std::vector<double>& offsets = {}) {
  std::vector<cv::Point2d> pts;
  int slots = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (std::isnan(rows[k])) continue;
    slots = static_cast<int>(k) + 1;
    const double cx = 10.0 + (offsets.empty() ? 0.0 : offsets[k]);
    for (int rep = 0; rep < 5; ++rep)
      for (int dx = -2; dx <= 2; ++dx) pts.emplace_back(cx + dx, rows[k]);
  }
  pts.emplace_back(10.0, 0.0);
  pts.emplace_back(10.0, 4.0 * slots);
  return pts;
}

std::vector<double> slots_rows(const std::vector<int>& keys) {
  int last = 0;
  for (int k : keys) last = std::max(last, k);
  std::vector<double> rows(static_cast<size_t>(last) + 1, std::nan(""));
  for (int k : keys) rows[static_cast<size_t>(k)] = 4.0 * k + 2.0;
  return rows;
}

std::vector<int> key_range(int first, int last, int step = 1) {
  std::vector<int> keys;
  for (int k = first; k <= last; k += step) keys.push_back(k);
  return keys;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(AxisFit, RecordOfACleanShaft) {
  const json axis = arwk::fit_axis_candidate(shaft_pixels({400, 300}, 70, 160, 5));
  ASSERT_TRUE(axis.is_object());
  EXPECT_EQ(axis.size(), 14u);
  EXPECT_EQ(axis["status"], "AXIS_CANDIDATE");
  EXPECT_EQ(axis["direction_resolved"], false);
  for (const char* key : {"tip", "score", "position_uncertainty_mm", "angular_uncertainty_deg"})
    EXPECT_TRUE(axis[key].is_null()) << key;
  EXPECT_EQ(axis["warning"], "FIT_RESIDUAL_IS_NOT_MEASUREMENT_UNCERTAINTY");
  EXPECT_GE(axis["narrow_sections"].get<unsigned>(), 6u);
  EXPECT_GE(axis["component_elongation"].get<double>(), 1.6);
  EXPECT_LE(axis["center_residual_rms_px"].get<double>(), 0.5);
  const double span = axis["support_span_px"];
  EXPECT_NEAR(span, 158, 3);  // end sections centre about 1 px inside the ends
  const auto& ends = axis["support_endpoints_px"];
  EXPECT_NEAR(std::hypot(ends[1][0].get<double>() - ends[0][0].get<double>(),
                         ends[1][1].get<double>() - ends[0][1].get<double>()),
              span, 1e-3);
}

TEST(AxisFit, DirectionAtKnownAnglesPointsDownOrRight) {
  for (double angle : {0.0, 10.0, 33.0, 45.0, 90.0, 117.0, 135.0, 161.0, 180.0, 233.13, 300.0}) {
    SCOPED_TRACE(angle);
    const cv::Point2d centre(500, 400);
    const json axis = arwk::fit_axis_candidate(shaft_pixels(centre, angle, 200, 6));
    ASSERT_TRUE(axis.is_object());
    const double dx = axis["direction_xy"][0], dy = axis["direction_xy"][1];
    EXPECT_NEAR(std::hypot(dx, dy), 1.0, 1e-6);
    EXPECT_TRUE(dy > 0 || (dy == 0 && dx >= 0));
    const double a = angle * CV_PI / 180.0;
    EXPECT_NEAR(std::abs(dx * std::cos(a) + dy * std::sin(a)), 1.0, 1e-3);
    // The shaft's centre lies on the fitted line.
    const double ox = axis["origin_px"][0], oy = axis["origin_px"][1];
    EXPECT_NEAR(std::abs((centre.x - ox) * -dy + (centre.y - oy) * dx), 0.0, 0.6);
  }
  // Along (0.6, -0.8) the axis is reported as (-0.6, 0.8).
  const json up = arwk::fit_axis_candidate(shaft_pixels({500, 400}, std::atan2(-0.8, 0.6) * 180 / CV_PI, 200, 5));
  ASSERT_TRUE(up.is_object());
  EXPECT_NEAR(up["direction_xy"][0].get<double>(), -0.6, 2e-3);
  EXPECT_NEAR(up["direction_xy"][1].get<double>(), 0.8, 2e-3);
}

TEST(AxisFit, RejectsSmallRoundWideOrCrookedComponents) {
  // 80 points fit; 79 do not.
  std::vector<cv::Point2d> strip;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 2; ++x) strip.emplace_back(100 + x, 100 + y);
  EXPECT_TRUE(arwk::fit_axis_candidate(strip).is_object());
  strip.pop_back();
  EXPECT_TRUE(arwk::fit_axis_candidate(strip).is_null());

  std::vector<cv::Point2d> blob;
  for (int y = -20; y <= 20; ++y)
    for (int x = -20; x <= 20; ++x)
      if (x * x + y * y <= 400) blob.emplace_back(300 + x, 300 + y);
  EXPECT_TRUE(arwk::fit_axis_candidate(blob).is_null());

  // Slices 16.0 px wide are still narrow; 16.01 px are not.
  auto band = [](double far_row) {
    std::vector<cv::Point2d> pts;
    for (int x = 0; x < 200; ++x)
      for (double y : {0.0, 8.0, far_row}) pts.emplace_back(100 + x, 200 + y);
    return pts;
  };
  const json wide16 = arwk::fit_axis_candidate(band(16.0));
  ASSERT_TRUE(wide16.is_object());
  EXPECT_NEAR(wide16["direction_xy"][0].get<double>(), 1.0, 1e-6);
  EXPECT_NEAR(wide16["direction_xy"][1].get<double>(), 0.0, 1e-6);
  EXPECT_TRUE(arwk::fit_axis_candidate(band(16.01)).is_null());

  // Centre residual: a bowed chain of centres with an rms near 2.5 px fits, near 3.5 px not.
  auto bowed = [](double amplitude) {
    std::vector<double> offsets;
    for (int k = 0; k < 21; ++k) offsets.push_back(amplitude * std::cos(CV_PI * k / 10.0));
    return section_chain(slots_rows(key_range(0, 20)), offsets);
  };
  const json bent = arwk::fit_axis_candidate(bowed(3.5));
  ASSERT_TRUE(bent.is_object());
  EXPECT_NEAR(bent["center_residual_rms_px"].get<double>(), 2.5, 0.3);
  EXPECT_TRUE(arwk::fit_axis_candidate(bowed(5.0)).is_null());
}

TEST(AxisFit, RunsOfNarrowSections) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool fits;
    unsigned sections;   // of the chosen run
    double span_px;      // of its centres
  };
  const std::vector<Case> cases = {
      {"three missing sections split the shaft", join(key_range(0, 9), key_range(13, 22)), true, 10, 36},
      {"two missing sections keep one run", join(key_range(0, 9), key_range(12, 21)), true, 20, 84},
      {"extent wins over count", join(key_range(0, 18, 3), key_range(25, 35)), true, 7, 72},
      {"longest extent with five sections fails", join(key_range(0, 12, 3), key_range(20, 28)), false, 0, 0},
      {"five sections over 36 px", {0, 1, 3, 6, 9}, false, 0, 0},
      {"six sections over 36 px", {0, 2, 4, 5, 7, 9}, true, 6, 36},
      {"ten sections over 36 px", key_range(0, 9), true, 10, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json axis = arwk::fit_axis_candidate(section_chain(slots_rows(c.keys)));
    ASSERT_EQ(axis.is_object(), c.fits);
    if (!c.fits) continue;
    EXPECT_EQ(axis["narrow_sections"].get<unsigned>(), c.sections);
    EXPECT_NEAR(axis["support_span_px"].get<double>(), c.span_px, 1e-3);
    EXPECT_NEAR(axis["direction_xy"][1].get<double>(), 1.0, 1e-6);
  }
}

TEST(AxisFit, SpanLimitOfTheChosenRun) {
  // Ten sections whose outer centres are 34.9 px apart fail; 35.1 px pass.
  for (const auto& [first, last, fits] : {std::tuple{2.05, 36.95, false}, std::tuple{1.95, 37.05, true}}) {
    auto rows = slots_rows(key_range(0, 9));
    rows.front() = first;
    rows.back() = last;
    EXPECT_EQ(arwk::fit_axis_candidate(section_chain(rows)).is_object(), fits) << first;
  }
}
