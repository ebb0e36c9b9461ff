/*
 * Measures where a newly appeared shape ends, using 60 x 60 grey crops in which a bar is drawn
 * over a flat background. Each test builds an Eye, changes one or two inputs, calls measure() and
 * reads the reason, status, quality and evidence from the returned JSON. The limits are tested
 * from both sides, with bars whose pixel counts and distances can be worked out by hand. Two
 * pieces of state outlive a call: the global miss radius, which its test sets back, and a search
 * counter kept per thread.
 */
#include "observation/component_candidates.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "engine/globals.h"

namespace arwk {
namespace {

const Matrix3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const std::array<double, 3> kNoVanishingPoint{0, 0, 0};

Matrix3 translation(double tx, double ty) { return {{{1, 0, tx}, {0, 1, ty}, {0, 0, 1}}}; }

struct Eye {
  cv::Mat reference = cv::Mat(60, 60, CV_8UC1, cv::Scalar(100));
  // Cloned so that bars drawn into current leave reference alone. Members initialise in
  // declaration order, so reference has to stay above this line.
  cv::Mat current = reference.clone();
  cv::Mat mask = cv::Mat(60, 60, CV_8UC1, cv::Scalar(255));
  Matrix3 view_to_image = kIdentity;
  Matrix3 image_to_board = kIdentity;
  // An aperture of 1 leaves the difference unfiltered, so 1 px bars survive and pixel counts are
  // exact.
  int aperture = 1;
  int threshold = 16;
  double offset = 0.0;
  json line = nullptr;

  // Both y0 and y1 are included: bar(30, 10, 25) sets 16 pixels. The default level of 200 is 100
  // above the reference.
  void bar(int x, int y0, int y1, int width = 1, int level = 200) {
    current(cv::Rect(x, y0, width, y1 - y0 + 1)).setTo(level);
  }
  json measure(const std::string& kind = "detail") const {
    return measure_component_terminal(reference, current, mask, view_to_image, image_to_board,
                                      kind, aperture, threshold, offset, line, kNoVanishingPoint);
  }
};

// The complete result when nothing was measured. Comparing it whole also proves that no evidence,
// view point or field was added.
json abstention(const std::string& kind, const std::string& reason) {
  return {{"kind", kind},       {"status", "ABSTAIN"}, {"reason", reason},
          {"quality", 0},       {"point", nullptr},    {"image_point", nullptr}};
}

TEST(MeasureComponentTerminal, ComponentAndSupportLimits) {
  struct Case {
    const char* name;
    void (*draw)(Eye&);
    const char* reason;
  } cases[] = {
      {"equal crops", [](Eye&) {}, "NO_NEW_COMPONENT"},
      {"one pixel", [](Eye& e) { e.current.at<uchar>(30, 30) = 200; }, "NO_NEW_COMPONENT"},
      {"two pixels", [](Eye& e) { e.bar(30, 30, 30, 2); }, "INSUFFICIENT_COMPONENT_SUPPORT"},
      {"15 pixels", [](Eye& e) { e.bar(30, 10, 24); }, "INSUFFICIENT_COMPONENT_SUPPORT"},
      {"16 pixels", [](Eye& e) { e.bar(30, 10, 25); }, "MEASURED_DIFFERENCE_TERMINAL"},
      {"masked out", [](Eye& e) { e.bar(30, 10, 40); e.mask.setTo(0); }, "NO_NEW_COMPONENT"},
      {"below threshold", [](Eye& e) { e.bar(30, 10, 40, 1, 116); }, "NO_NEW_COMPONENT"},
  };
  // 15 pixels are too few and 16 are enough. The level of 116 differs by exactly 16, and a
  // difference has to be above the threshold to count.
  for (const auto& c : cases) {
    Eye eye;
    c.draw(eye);
    measured_search_counter().store(0);
    const json r = eye.measure("front");
    SCOPED_TRACE(std::string(c.name) + " " + r.dump());
    EXPECT_EQ(r["reason"], c.reason);
    // The search counts even when it ends in an abstention.
    EXPECT_EQ(measured_search_counter().load(), 1);
    if (r["reason"] != "MEASURED_DIFFERENCE_TERMINAL") {
      EXPECT_EQ(r, abstention("front", c.reason));
    }
  }
}

TEST(MeasureComponentTerminal, BarGivesCandidateAtItsLowerEnd) {
  Eye eye;
  eye.aperture = 3;
  eye.bar(29, 10, 40, 3);
  // Moves the bar's end from view (30, 40) to image (0, -70), which the identity board matrix
  // keeps as millimetres.
  eye.view_to_image = translation(-30, -110);
  const json r = eye.measure();
  SCOPED_TRACE(r.dump());
  EXPECT_EQ(r["status"], "CANDIDATE");
  EXPECT_EQ(r["reason"], "MEASURED_DIFFERENCE_TERMINAL");
  const auto& ev = r["evidence"];
  EXPECT_EQ(r["quality"], 1.0);
  EXPECT_EQ(ev["contrast"], 100.0);
  EXPECT_FALSE(ev["terminal_clipped"].get<bool>());
  EXPECT_FALSE(ev["on_axis"].get<bool>());
  EXPECT_GE(ev["new_edge_pixels"].get<int>(), 20);
  EXPECT_NEAR(ev["span_px"].get<double>(), 29.0, 1.5);
  EXPECT_LT(ev["line_residual_px"].get<double>(), 1.0);
  // The median filter rounds the bar's corners: the terminal is its lowest row's middle.
  const Point2d view = point_from_json(r["view_point"]);
  EXPECT_NEAR(view.first, 30.0, 1e-9);
  EXPECT_GE(view.second, 39.0);
  EXPECT_EQ(r["image_point"], json({view.first - 30, view.second - 110}));
  EXPECT_EQ(r["point"], r["image_point"]);
  EXPECT_EQ(r["field"], "S20");  // about 70 mm above the bull
  EXPECT_EQ(r["view_to_image"], matrix3_to_json(translation(-30, -110)));
  EXPECT_EQ(r.size(), 10u);
}

TEST(MeasureComponentTerminal, QualityTermsAndLowQualityAbstains) {
  Eye faint;  // a step of 20 makes no Canny edge: only the shape and contrast terms count
  faint.bar(30, 10, 40, 1, 120);
  json r = faint.measure();
  EXPECT_EQ(r["evidence"]["new_edge_pixels"], 0);
  EXPECT_EQ(r["evidence"]["contrast"], 20.0);
  EXPECT_EQ(r["quality"], 0.4875);  // 0.40 + 0.35 · 20 / 80
  EXPECT_EQ(r["status"], "CANDIDATE");

  Eye blob;  // a small square that left: no new edges, a short span
  // The reference is darkened to 83 against 100 in current, so the difference is 17, just over the
  // threshold. Low quality changes only the status: reason, point and field stay filled in.
  blob.reference(cv::Rect(27, 27, 6, 6)).setTo(83);
  r = blob.measure();
  SCOPED_TRACE(r.dump());
  EXPECT_EQ(r["evidence"]["new_edge_pixels"], 0);
  EXPECT_LT(r["quality"].get<double>(), 0.25);
  EXPECT_EQ(r["status"], "ABSTAIN");
  EXPECT_EQ(r["reason"], "MEASURED_DIFFERENCE_TERMINAL");
  EXPECT_FALSE(r["point"].is_null());
  EXPECT_FALSE(r["field"].is_null());
}

TEST(MeasureComponentTerminal, TerminalAtTheBorderIsClipped) {
  Eye eye;
  // Row 59 is the last row of the crop, so the bar's real end may lie beyond it. The view point is
  // still reported, but with limited quality.
  eye.bar(30, 20, 59);
  const json r = eye.measure();
  EXPECT_EQ(r["status"], "ABSTAIN");
  EXPECT_EQ(r["reason"], "TERMINAL_CLIPPED");
  EXPECT_TRUE(r["evidence"]["terminal_clipped"].get<bool>());
  EXPECT_LE(r["quality"].get<double>(), 0.4);
  EXPECT_EQ(r["view_point"], json({30.0, 59.0}));
}

TEST(MeasureComponentTerminal, EqualAreasTakeTheFirstLabel) {
  Eye eye;
  // Both bars have 31 pixels. This one starts at row 5, so a row-by-row scan meets it first; the
  // other ends lower, which must not decide the choice.
  eye.bar(45, 5, 35);
  eye.bar(15, 10, 40);
  const json r = eye.measure();
  EXPECT_EQ(r["view_point"], json({45.0, 35.0}));
}

TEST(MeasureComponentTerminal, BoardLineNeedsEightPointsToSnap) {
  // A 1-px bar at x = 30 crossed by a line that keeps |y − y0| ≤ 3.9 within 2 mm.
  const double b = 2.0 / 3.9, a = std::sqrt(1 - b * b);
  struct Case {
    double y0;
    bool on_axis;
  } cases[] = {{20.0, false}, {20.5, true}};
  // Rows within 3.9 of y0 lie within 2 mm of the line. For y0 = 20 these are rows 17 to 23, seven
  // points and no snap; for 20.5 they are 17 to 24, eight points, and the terminal is projected
  // onto the line.
  for (const auto& c : cases) {
    Eye eye;
    eye.bar(30, 10, 40);
    eye.line = {a, b, -a * 30 - b * c.y0};
    const json r = eye.measure();
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["evidence"]["on_axis"], c.on_axis);
    const Point2d p = point_from_json(r["point"]);
    if (c.on_axis) {
      EXPECT_NEAR(a * p.first + b * p.second + eye.line[2].get<double>(), 0.0, 1e-9);
      EXPECT_LT(p.second, 25.0);  // terminal among the flagged rows 17..24
      EXPECT_EQ(r["image_point"], r["point"]);
    } else {
      EXPECT_EQ(r["point"], json({30.0, 40.0}));
    }
  }
  Eye eye;
  eye.bar(30, 10, 40);
  eye.line = {0, 1, "x"};
  EXPECT_THROW(eye.measure(), json::type_error);
  eye.line = {0, 0, 5};  // no direction: no line
  EXPECT_FALSE(eye.measure()["evidence"]["on_axis"].get<bool>());
}

TEST(MeasureComponentTerminal, SearchRegionFollowsMissRadius) {
  struct Case {
    double miss_mm, y_mm;
    bool measured;
  } cases[] = {{240, 300.0, true}, {240, 300.1, false}, {400, 400.0, true}, {400, 400.1, false}};
  for (const auto& c : cases) {
    g_miss_radius_mm.store(c.miss_mm);
    Eye eye;
    eye.bar(30, 10, 40);
    // Puts the terminal at (0, y_mm), so its distance from the bull is y_mm itself. The limit is
    // inclusive and stays at 300 mm for a miss radius of 240, but follows a radius of 400.
    eye.view_to_image = translation(-30, c.y_mm - 40);
    const json r = eye.measure();
    EXPECT_EQ(r["reason"] != "OUTSIDE_BOARD_SEARCH_REGION", c.measured) << r.dump();
  }
  g_miss_radius_mm.store(kMissRadiusDefaultMm);
}

TEST(MeasureComponentTerminal, BrightnessOffsetAndSaturation) {
  Eye darker;
  darker.current.setTo(70);
  // The offset is taken off the difference: 70 - 100 + 30 = 0.
  darker.offset = -30;  // the whole eye went 30 levels darker: no change
  EXPECT_EQ(darker.measure()["reason"], "NO_NEW_COMPONENT");
  darker.offset = 0;
  EXPECT_EQ(darker.measure()["evidence"]["contrast"], 30.0);

  // The background went 45 levels darker, the bar from 0 to 255: 300 is limited to 255.
  Eye bright;
  bright.current.setTo(55);
  bright.bar(30, 10, 40, 1, 255);
  // Background: 55 - 100 + 45 = 0, so only the bar remains. Bar: 255 - 0 + 45 = 300 before the
  // limit.
  bright.reference(cv::Rect(30, 10, 1, 31)).setTo(0);
  bright.offset = -45;
  EXPECT_EQ(bright.measure()["evidence"]["contrast"], 255.0);

  // Differences are truncated: 13 − 0.3 = 12.7 counts as 12, not above a threshold of 12.
  Eye step;
  step.threshold = 12;
  step.bar(30, 10, 40, 1, 113);
  step.offset = 0.3;
  EXPECT_EQ(step.measure()["reason"], "NO_NEW_COMPONENT");
  step.offset = -0.3;
  EXPECT_EQ(step.measure()["evidence"]["contrast"], 13.0);
}

TEST(MeasureComponentTerminal, ProjectionAtInfinityStillCounts) {
  Eye eye;
  eye.bar(30, 10, 40);
  // The zero bottom row gives every point a homogeneous weight of 0, so projecting fails. The
  // counter still reads 1, so the search is counted before that step.
  eye.view_to_image = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
  measured_search_counter().store(0);
  EXPECT_THROW(eye.measure(), std::runtime_error);
  EXPECT_EQ(measured_search_counter().load(), 1);
}

TEST(MeasuredSearchCounter, CountsPerCallingThread) {
  Eye eye;
  g_measured_searches.store(0);
  // The address of this thread's own counter. The camera thread writes through it, which is valid
  // because this thread outlives the join.
  std::atomic<int>* mine = &measured_search_counter();
  EXPECT_EQ(mine, &g_measured_searches);
  std::thread other_engine([&] {
    g_measured_searches.store(0);
    eye.measure();
    eye.measure();
    EXPECT_EQ(g_measured_searches.load(), 2);
  });
  other_engine.join();
  EXPECT_EQ(g_measured_searches.load(), 0);
  std::thread camera_task([&] {
    // While the scope lives, searches on this thread count towards the engine's counter and the
    // thread's own stays at 0.
    MeasuredSearchScope scope(mine);
    eye.measure();
    EXPECT_EQ(g_measured_searches.load(), 0);
  });
  camera_task.join();
  EXPECT_EQ(g_measured_searches.load(), 1);
  EXPECT_EQ(&measured_search_counter(), &g_measured_searches);
}

}  // namespace
}  // namespace arwk
