/*
 * Votes for darts on hand-drawn masks of 1280 x 720 pixels, where stroke ends, widths and areas
 * are known, so tips, fields and size limits follow by arithmetic. Most tests draw strokes into a
 * blank mask, pass it through vote() and compare the result's observations (the fitted axes) with
 * its votes (the tips chosen on them). Grey frames are left empty, so only the mask and the
 * geometry decide. The process-wide tip rule and miss radius are changed in two tests and put back
 * before those tests end.
 */
#include "observation/dart_votes.h"

#include <cmath>
#include <functional>
#include <set>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "engine/globals.h"
#include "observation/tip_mode.h"

using arwk::json;

namespace {

// Board mm to pixels: 1.5 px per mm, bull at the image centre; the board is 510 px high.
const arwk::Matrix3 kTopView{{{1.5, 0, 640}, {0, 1.5, 360}, {0, 0, 1}}};
// Stands for no known vanishing point, which leaves the choice of tip to the tip mode alone.
constexpr std::array<double, 3> kNoGeometry{0, 0, 0};
const cv::Size kFrame(1280, 720);

cv::Mat blank() { return cv::Mat::zeros(kFrame, CV_8UC1); }

// A straight shaft from a to b, `width` px thick.
void draw_shaft(cv::Mat& m, cv::Point2d a, cv::Point2d b, int width) {
  cv::line(m, cv::Point(cvRound(a.x), cvRound(a.y)), cv::Point(cvRound(b.x), cvRound(b.y)), cv::Scalar(255), width);
}

// Image y grows downwards, so positive angles turn clockwise on screen. For example, at(tip, 210,
// 160) lies up and to the left of the tip: cos and sin of 210 degrees are both negative.
cv::Point2d at(cv::Point2d from, double angle_deg, double length) {
  const double a = angle_deg * CV_PI / 180.0;
  return from + length * cv::Point2d(std::cos(a), std::sin(a));
}

// Hands the tip mode down explicitly, so the process-wide rule cannot influence tests that use
// this helper.
json vote(const cv::Mat& mask, int tip_mode = arwk::kTipModeLowestRow,
          const std::array<double, 3>& vp = kNoGeometry) {
  return arwk::vote_dart_in_view(mask, kTopView, cv::Mat(), cv::Mat(), vp, tip_mode);
}

// Comparing whole key sets catches an added key as well as a missing one.
std::set<std::string> keys(const json& object) {
  std::set<std::string> names;
  for (const auto& item : object.items()) names.insert(item.key());
  return names;
}

}  // namespace

TEST(DartVotes, EmptyMaskNeedsNoHomography) {
  const arwk::Matrix3 singular{};
  // An empty mask returns before the matrix is used; the same matrix throws once there is a shaft
  // to measure.
  const json empty = arwk::vote_dart_in_view(blank(), singular, cv::Mat(), cv::Mat(), kNoGeometry, 0);
  EXPECT_EQ(empty.dump(), R"({"observations":[],"votes":[]})");
  cv::Mat mask = blank();
  draw_shaft(mask, {600, 300}, {700, 420}, 5);
  EXPECT_THROW(arwk::vote_dart_in_view(mask, singular, cv::Mat(), cv::Mat(), kNoGeometry, 0), std::runtime_error);
  // A view that flattens the board to one row has no detection scale.
  const arwk::Matrix3 flat{{{1, 0, 640}, {0, 0, 360}, {0, 0, 1}}};
  // This matrix cannot be inverted either. The exact text shows that the scale is checked before
  // an inverse is needed.
  try {
    arwk::vote_dart_in_view(mask, flat, cv::Mat(), cv::Mat(), kNoGeometry, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "INVALID_DETECTION_SCALE");
  }
}

TEST(DartVotes, ShaftsAtKnownAnglesVoteWithTheirKeys) {
  const std::set<std::string> vote_keys = {"axis_index", "point",       "image_point", "error_mm",
                                           "pixel_error", "pixels",     "line",        "method",
                                           "tip_alternatives", "field", "axis_valid",  "tip_valid",
                                           "abstention", "box",         "tip_refinement"};
  const std::set<std::string> alternative_keys = {"chosen",           "direction_xy",    "rows",
                                                  "lowest_row",       "lowest_rows_mean", "start_spread_px",
                                                  "refined_vs_start_px"};
  // All angles lie between 0 and 180 degrees, so the tail at angle + 180 is above the tip and the
  // lowest-row rule has to pick the tip's end. At 10 degrees the tail is only 150 · sin 10° = 26
  // px higher.
  for (double angle : {10.0, 35.0, 60.0, 90.0, 120.0, 155.0}) {
    SCOPED_TRACE(angle);
    cv::Mat mask = blank();
    const cv::Point2d tip(700, 420);
    draw_shaft(mask, at(tip, angle + 180, 150), tip, 6);
    const json result = vote(mask);
    // ASSERT stops the test here if the lists are empty, because the lines below index element 0.
    ASSERT_EQ(result["votes"].size(), 1u);
    ASSERT_EQ(result["observations"].size(), 1u);
    const json& v = result["votes"][0];
    const json& axis = result["observations"][0];
    EXPECT_EQ(keys(v), vote_keys);
    EXPECT_EQ(keys(v["tip_alternatives"]), alternative_keys);
    EXPECT_EQ(v["method"], "SHAFT_SECTIONS");
    EXPECT_EQ(axis["status"], "AXIS_CANDIDATE");
    EXPECT_EQ(axis.size(), 17u);
    EXPECT_EQ(axis["axis_valid"], true);
    EXPECT_GT(axis["axis_support_pixels"].get<int>(), 500);
    EXPECT_GT(axis["axis_support_sections"].get<unsigned>(), 100u);
    EXPECT_EQ(v["axis_index"], 0);
    EXPECT_EQ(v["tip_valid"], true);
    EXPECT_EQ(v["abstention"], false);
    EXPECT_TRUE(v["tip_refinement"].is_null());
    EXPECT_EQ(v["tip_alternatives"]["chosen"], "LOWEST_ROW");
    EXPECT_EQ(v["tip_alternatives"]["direction_xy"], json::array({0.0, 1.0}));
    EXPECT_EQ(v["tip_alternatives"]["rows"], 4);  // 510 px board: round(3.825)
    EXPECT_EQ(v["tip_alternatives"]["refined_vs_start_px"], 0.0);
    // The lowest row is the tip's end of the stroke: its round cap reaches 3 px below.
    const double tx = v["image_point"][0], ty = v["image_point"][1];
    EXPECT_NEAR(ty, tip.y + 3, 0.6);
    EXPECT_NEAR(tx, tip.x, 1.5);
    // The whole stroke counts, not just the pixels that support the axis.
    EXPECT_EQ(v["pixels"].get<unsigned>(), static_cast<unsigned>(cv::countNonZero(mask)));
    // The board point is the image point through the inverse view; the field is scored there.
    EXPECT_NEAR(v["point"][0].get<double>(), (tx - 640) / 1.5, 1e-9);
    EXPECT_NEAR(v["point"][1].get<double>(), (ty - 360) / 1.5, 1e-9);
    EXPECT_EQ(v["field"], "S2");  // (40, 42) mm: 136 degrees clockwise from the 20
    const auto& line = v["line"];
    EXPECT_NEAR(std::hypot(line[0].get<double>(), line[1].get<double>()), 1.0, 1e-12);
    EXPECT_LE(v["error_mm"].get<double>(), 3.0);
    EXPECT_LE(v["pixel_error"].get<double>(), 4.0);
    const cv::Rect box = cv::boundingRect(mask);
    // The reported box is the stroke's bounding box grown by 3 px on each side. The size cases in
    // the next test depend on this margin.
    EXPECT_EQ(v["box"], json::array({box.x - 3, box.y - 3, box.width + 6, box.height + 6}));
  }
}

TEST(DartVotes, FragmentsSpecksAndSizeLimits) {
  // 0.3 px per mm: a 102-px board, so specks are only those under 8.16 px² of contour area.
  const arwk::Matrix3 small_view{{{0.3, 0, 640}, {0, 0.3, 360}, {0, 0, 1}}};
  struct Case {
    const char* name;
    std::function<void(cv::Mat&)> draw;
    size_t votes;
    const char* method;
  };
  // The gap is the number of empty rows between dashes. At 7 each dash stays alone, and its box is
  // only 20 + 6 = 26 px high.
  auto dashed = [](int gap) {
    return [gap](cv::Mat& m) {
      for (int y = 200; y < 400; y += 20 + gap) m(cv::Rect(600, y, 5, 20)).setTo(255);
    };
  };
  auto block = [](int w, int h) {
    return [w, h](cv::Mat& m) { m(cv::Rect(400, 150, w, h)).setTo(255); };
  };
  // A 54-px row with a second row under its first `under` pixels.
  auto ledge = [](int under) {
    return [under](cv::Mat& m) {
      m(cv::Rect(600, 350, 54, 1)).setTo(255);
      m(cv::Rect(600, 351, under, 1)).setTo(255);
    };
  };
  // Boxes include the 3 px margin: 54 + 6 = 60 passes and 53 + 6 = 59 does not, and one side of 60
  // is enough. The ledge has 54 + 26 = 80 pixels against 79. The frame has 921600 pixels, so 8 %
  // is 73728, between the two blocks. The thin line has 200 pixels but a contour area of 0, so it
  // fails as a speck before its length matters.
  const std::vector<Case> cases = {
      {"dashes 6 px apart join into one shaft", dashed(6), 1, "SHAFT_SECTIONS"},
      {"dashes 7 px apart stay too short", dashed(7), 0, nullptr},
      {"80 pixels in a 60-px box", ledge(26), 1, "SHAFT_SECTIONS"},
      {"79 pixels", ledge(25), 0, nullptr},
      {"a box 60 px high", block(5, 54), 1, "SHAFT_SECTIONS"},
      {"a box 59 px high never votes", block(5, 53), 0, nullptr},
      {"a 59 x 59 box never votes", block(53, 53), 0, nullptr},
      {"73500 pixels, under 8 % of the frame", block(300, 245), 1, "SKELETON_HOUGH"},
      {"73800 pixels, over 8 % of the frame", block(300, 246), 0, nullptr},
      {"a thin line is a speck", [](cv::Mat& m) { m(cv::Rect(300, 300, 200, 1)).setTo(255); }, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat mask = blank();
    c.draw(mask);
    const json result = arwk::vote_dart_in_view(mask, small_view, cv::Mat(), cv::Mat(), kNoGeometry, 0);
    ASSERT_EQ(result["votes"].size(), c.votes);
    ASSERT_EQ(result["observations"].size(), c.votes);
    // Cases without a vote end here, since there is no element 0 to read and their method is null.
    if (!c.votes) continue;
    EXPECT_EQ(result["votes"][0]["method"], c.method);
    // Pixels are counted in the original mask, not in the joined shape: the 6 px gaps give 8
    // dashes of 100 pixels, so 800, with no filled rows added.
    EXPECT_EQ(result["votes"][0]["pixels"].get<int>(), cv::countNonZero(mask));
  }
}

TEST(DartVotes, WideShaftFallsBackToTheSkeletonAxis) {
  cv::Mat mask = blank();
  const cv::Point2d tip(700, 450);
  draw_shaft(mask, at(tip, 210, 160), tip, 24);  // 24-px slices are too wide for sections
  const json result = vote(mask);
  ASSERT_EQ(result["votes"].size(), 1u);
  const json& v = result["votes"][0];
  const json& axis = result["observations"][0];
  EXPECT_EQ(v["method"], "SKELETON_HOUGH");
  // This axis carries 7 keys, against 17 for one found from sections, so readers of an observation
  // cannot rely on the longer set.
  EXPECT_EQ(keys(axis), (std::set<std::string>{"origin_px", "direction_xy", "support_endpoints_px", "support_span_px",
                                               "axis_valid", "axis_support_pixels", "axis_support_sections"}));
  const double dx = axis["direction_xy"][0], dy = axis["direction_xy"][1];
  // The axis may point either way along the shaft, so only the size of the dot product with 30
  // degrees counts. A tolerance of 0.002 allows about 3.6 degrees.
  EXPECT_NEAR(std::abs(dx * std::cos(CV_PI / 6) + dy * std::sin(CV_PI / 6)), 1.0, 2e-3);
  EXPECT_GT(axis["support_span_px"].get<double>(), 160.0);
  EXPECT_EQ(axis["axis_valid"], true);
  EXPECT_EQ(v["axis_valid"], true);
  EXPECT_GE(axis["axis_support_sections"].get<unsigned>(), 21u);  // max(16, 510·16/400 = 20.4)
  // The support line runs through the stroke's middle.
  const double ox = axis["origin_px"][0], oy = axis["origin_px"][1];
  // The cross product with the unit direction is the tip's perpendicular distance from the axis,
  // in pixels.
  EXPECT_NEAR(std::abs((tip.x - ox) * -dy + (tip.y - oy) * dx), 0.0, 1.5);
}

TEST(DartVotes, TipRulesChooseTheEnd) {
  // A tapered shaft: 14 px wide at the top (y = 250), 3 px at the bottom (y = 450).
  cv::Mat thin_low = blank();
  const std::vector<cv::Point> taper = {{593, 250}, {607, 250}, {601, 450}, {599, 450}};
  cv::fillConvexPoly(thin_low, taper, cv::Scalar(255));
  cv::Mat thin_high;
  // Flipping maps row y to 719 - y, so the wide end moves from 250 to 469 and becomes the lowest
  // row. Thin end and lowest row then disagree, which lets one mask tell the two rules apart.
  cv::flip(thin_low, thin_high, 0);  // thin end at the top: y = 720 - 1 - 450 = 269

  struct Case {
    const char* name;
    const cv::Mat* mask;
    int tip_mode;
    std::array<double, 3> vp;
    const char* chosen;
    double tip_y;
  };
  // A vanishing point with third component 0 is a direction, not a position. For the one at (600,
  // -5000) the tip is the end farther away, 469 rather than 269. That is also the lowest row, so
  // the label is what shows that the geometry was used. In the last case the geometry alone would
  // give 250, as above, but the thin end at 450 wins.
  const std::vector<Case> cases = {
      {"lowest row", &thin_high, arwk::kTipModeLowestRow, kNoGeometry, "LOWEST_ROW", 719 - 250},
      {"thin end at the top", &thin_high, arwk::kTipModeThinEnd, kNoGeometry, "THIN_END", 269},
      {"thin end at the bottom", &thin_low, arwk::kTipModeThinEnd, kNoGeometry, "THIN_END", 450},
      // A normal image running up the frame puts the tip at the top under the lowest-row rule.
      {"camera geometry", &thin_low, arwk::kTipModeLowestRow, {0, 1, 0}, "CAMERA_GEOMETRY_WITH_FALLBACK", 250},
      {"camera geometry, vanishing point above", &thin_high, arwk::kTipModeLowestRow, {600, -5000, 1},
       "CAMERA_GEOMETRY_WITH_FALLBACK", 719 - 250},
      // Under the thin-end rule a clearly thinner end overrules it (a dart leaning against
      // the normal).
      {"camera geometry overruled by the thin end", &thin_low, arwk::kTipModeThinEnd, {0, 1, 0},
       "CAMERA_GEOMETRY_WITH_FALLBACK", 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json result = vote(*c.mask, c.tip_mode, c.vp);
    ASSERT_EQ(result["votes"].size(), 1u);
    const json& v = result["votes"][0];
    EXPECT_EQ(v["tip_alternatives"]["chosen"], c.chosen);
    EXPECT_NEAR(v["image_point"][1].get<double>(), c.tip_y, 1.0);
    EXPECT_NEAR(v["image_point"][0].get<double>(), 600, 1.5);
  }

  // An axis across the normal's image falls back to the tip rule but keeps the label.
  cv::Mat across = blank();
  // The shaft runs along x, at right angles to the direction (0, 1), so neither end lies further
  // along it and the geometry cannot choose.
  draw_shaft(across, {500, 400}, {700, 400}, 6);
  const json flat = vote(across, arwk::kTipModeLowestRow, {0, 1, 0});
  ASSERT_EQ(flat["votes"].size(), 1u);
  EXPECT_EQ(flat["votes"][0]["tip_alternatives"]["chosen"], "CAMERA_GEOMETRY_WITH_FALLBACK");
  EXPECT_EQ(flat["votes"][0]["tip_alternatives"]["direction_xy"], json::array({0.0, 1.0}));

  // The process-wide rule applies when none is handed down.
  {
    // Holds only inside these braces. The same call after them must report the lowest row again,
    // so the scope has to end first.
    arwk::ScopedTipMode step(arwk::kTipModeThinEnd, arwk::kTipModeLowestRow);
    const json under_rule = arwk::vote_dart_in_view(thin_high, kTopView, cv::Mat(), cv::Mat(), kNoGeometry);
    EXPECT_EQ(under_rule["votes"][0]["tip_alternatives"]["chosen"], "THIN_END");
  }
  const json after = arwk::vote_dart_in_view(thin_high, kTopView, cv::Mat(), cv::Mat(), kNoGeometry);
  EXPECT_EQ(after["votes"][0]["tip_alternatives"]["chosen"], "LOWEST_ROW");
}

TEST(DartVotes, TipOutsideTheDetectionRadiusAbstains) {
  cv::Mat mask = blank();
  // The tip is hypot(306.7, 26.7) = 307.8 mm from the bull: too far under the default miss radius,
  // but inside a radius of 400 mm. Only the tip is rejected; the axis stays valid.
  draw_shaft(mask, {1100, 250}, {1100, 397}, 6);  // lowest row 400: board (306.7, 26.7) mm
  const json far = vote(mask);
  ASSERT_EQ(far["votes"].size(), 1u);
  EXPECT_EQ(far["votes"][0]["tip_valid"], false);
  EXPECT_EQ(far["votes"][0]["abstention"], true);
  EXPECT_EQ(far["votes"][0]["axis_valid"], true);
  EXPECT_EQ(far["votes"][0]["field"], "MISS");
  const double before = arwk::g_miss_radius_mm.exchange(400.0);
  const json wide = vote(mask);
  // Restored before the checks, so a failed expectation cannot leave the wider radius to later
  // tests.
  arwk::g_miss_radius_mm.store(before);
  EXPECT_EQ(wide["votes"][0]["tip_valid"], true);
  EXPECT_EQ(wide["votes"][0]["abstention"], false);
}

TEST(DartVotes, VotesFollowLabelOrderWithTheirAxisIndex) {
  cv::Mat mask = blank();
  draw_shaft(mask, {300, 200}, {340, 400}, 6);
  // Drawn second but starts highest, at y = 150 against 200 and 500, so it must come first. Votes
  // in drawing order would fail the box comparison below.
  draw_shaft(mask, {800, 150}, {760, 380}, 6);
  draw_shaft(mask, {550, 500}, {600, 700}, 6);
  const json result = vote(mask);
  ASSERT_EQ(result["votes"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(result["votes"][i]["axis_index"], i);
  // Labels run in scan order: the top-most component first.
  EXPECT_LT(result["votes"][0]["box"][1].get<int>(), result["votes"][1]["box"][1].get<int>());
}
