/*
 * Checks whether a proposed board point is backed by something new in the image near it. The point
 * is projected into the frame and put to three tests: its distance to an image axis ("original"),
 * change near it in a board-aligned view ("board"), and change plus new edges in an image crop
 * ("detail"). Each case here moves one input across a limit and reads the matching part of the
 * returned JSON.
 */
#include "observation/local_support.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace arwk {
namespace {

// 2 px per mm, the bull at pixel (200, 200) of a 400 × 400 frame.
const Matrix3 kBoard{{{2, 0, 200}, {0, 2, 200}, {0, 0, 1}}};

struct View {
  cv::Mat reference = cv::Mat(400, 400, CV_8UC3, cv::Scalar(100, 100, 100));
  cv::Mat current = reference.clone();
  cv::Mat change = cv::Mat::zeros(400, 400, CV_8UC1);
  json axes = json::array();

  json check(const Point2d& p, const Matrix3& h = kBoard) const {
    return check_local_new_support(reference, current, change, h, axes, p);
  }
};

// A horizontal image axis through row y (the board line y_mm = (y − 200) / 2).
json horizontal_axis(double y) {
  return {{"origin_px", {0.0, y}}, {"direction_xy", {1.0, 0.0}}};
}

TEST(CheckLocalNewSupport, AxisTestNeedsALineWithinThreeMm) {
  View v;
  json r = v.check({0, 0});
  EXPECT_TRUE(r["original"]["line_error_mm"].is_null());
  EXPECT_FALSE(r["original"]["ok"].get<bool>());
  EXPECT_FALSE(r["supported"].get<bool>());
  // The count is 1 even here, where there is no axis and no change, so it does not tell how many
  // tests passed.
  EXPECT_EQ(r["independent_votes"], 1);
  EXPECT_EQ(r["image_point"], json({200.0, 200.0}));

  // At 2 px per mm, row 300 is 100 / 2 = 50 mm from the bull and row 206.2 is 3.1 mm. The nearest
  // axis counts, whatever its place in the list, and the limit of 3 mm is inclusive.
  v.axes = {horizontal_axis(300), horizontal_axis(206.2)};  // 50 mm and 3.1 mm away
  r = v.check({0, 0});
  EXPECT_NEAR(r["original"]["line_error_mm"].get<double>(), 3.1, 1e-9);
  EXPECT_FALSE(r["original"]["ok"].get<bool>());
  v.axes.push_back(horizontal_axis(194));  // 3.0 mm
  r = v.check({0, 0});
  EXPECT_DOUBLE_EQ(r["original"]["line_error_mm"].get<double>(), 3.0);
  EXPECT_TRUE(r["original"]["ok"].get<bool>());
  v.axes = {json{{"origin_px", {0, 0}}}};
  EXPECT_ANY_THROW(v.check({0, 0}));
}

TEST(CheckLocalNewSupport, BoardViewFindsChangeWithinFourMm) {
  struct Case {
    // Offsets are in pixels while the limit is in mm: 8 px / 2 = 4.0 mm still passes and 9 px / 2
    // = 4.5 mm does not.
    int dx_px;
    bool ok;
    double mm;
  } cases[] = {{8, true, 4.0}, {9, false, 4.5}, {0, true, 0.0}};
  for (const auto& c : cases) {
    View v;
    v.change.at<uchar>(200, 200 + c.dx_px) = 255;
    const json board = v.check({0, 0})["board"];
    SCOPED_TRACE(board.dump());
    EXPECT_EQ(board["ok"], c.ok);
    EXPECT_DOUBLE_EQ(board["nearest_new_support_mm"].get<double>(), c.mm);
    EXPECT_DOUBLE_EQ(board["valid_fraction"].get<double>(), 1.0);
    EXPECT_EQ(board["center_board_mm"], json({0.0, 0.0}));
    // The view keeps the frame's scale and only shifts it: the bull's pixel 200 goes to 200 − 168
    // = 32.
    EXPECT_EQ(board["transform"], json({{1.0, 0.0, -168.0}, {0.0, 1.0, -168.0}, {0.0, 0.0, 1.0}}));
  }
  View empty;
  const json board = empty.check({0, 0})["board"];
  EXPECT_TRUE(board["nearest_new_support_mm"].is_null());
  EXPECT_FALSE(board["ok"].get<bool>());

  // The board view's centre just outside the image: change nearby does not help.
  View edge;
  edge.change(cv::Rect(0, 190, 4, 20)).setTo(255);
  // The centre projects to x = 200 − 2 · 100.5 = −1, one pixel left of the image. Change at column
  // 0 is then well within 4 mm, yet the view is refused.
  const json outside = edge.check({-100.5, 0})["board"];
  EXPECT_FALSE(outside["ok"].get<bool>());
  EXPECT_LE(outside["nearest_new_support_mm"].get<double>(), 4.0);
  EXPECT_LT(outside["valid_fraction"].get<double>(), 1.0);
}

TEST(CheckLocalNewSupport, ImagePointRoundingAndCropBox) {
  View v;
  struct Case {
    Point2d image_px;
    json box;
  } cases[] = {
      {{-0.4, 10}, {0, 0, 25, 35}},
      {{-0.6, 10}, nullptr},
      {{2, 5}, {0, 0, 27, 30}},
      {{200, 200}, {176, 176, 49, 49}},
      {{399.4, 399.5}, {375, 376, 25, 24}},  // 399.5 rounds to 400: outside
      {{399.4, 398.5}, {375, 374, 25, 26}},  // 398.5 rounds to 398
  };
  for (auto& c : cases) {
    // Inverts the board matrix so that the check projects back to image_px. The half-pixel cases
    // survive this exactly: 399.5 becomes 99.75 mm and returns as 399.5, so the test really meets
    // a tie.
    const Point2d p{(c.image_px.first - 200) / 2, (c.image_px.second - 200) / 2};
    const json detail = v.check(p)["detail"];
    SCOPED_TRACE(detail.dump());
    if (c.image_px.second == 399.5) c.box = nullptr;
    EXPECT_EQ(detail["box"], c.box);
    // A box reaches 24 px to each side of the rounded pixel and is cut at the frame: (2, 5) gives
    // columns 0 .. 26 and rows 0 .. 29.
    if (c.box.is_null()) {
      EXPECT_EQ(detail, json({{"ok", false}, {"reason", "POINT_OUTSIDE_IMAGE"}, {"box", nullptr},
                              {"nearest_new_support_px", nullptr}, {"new_edge_pixels", 0}}));
    }
  }
}

TEST(CheckLocalNewSupport, NewEdgesAtTheChangeNearThePoint) {
  // A new bright block whose left edge gives a Canny column 22 px right of the point; one
  // change pixel at the point and one on the edge, whose 3 × 3 neighbourhood reaches edge
  // pixels just within 24 px (row offsets up to 9) and beyond.
  struct Case {
    // For offset 8 the neighbourhood holds edge rows 7, 8 and 9, the farthest √(22² + 9²) ≈ 23.8
    // px away, so all three count. For offset 9, row 10 is √(22² + 10²) ≈ 24.2 px away and drops
    // out, leaving two, which is too few.
    int edge_row_offset;
    int edges;
    bool ok;
  } cases[] = {{8, 3, true}, {9, 2, false}};
  for (const auto& c : cases) {
    View v;
    v.current(cv::Rect(223, 150, 30, 100)).setTo(cv::Scalar(200, 200, 200));
    // The axis runs through the point and the change pixel below sits on it, so the other two
    // tests pass and "supported" depends on the detail crop alone.
    v.axes = {horizontal_axis(200)};
    v.change.at<uchar>(200, 200) = 255;
    cv::Mat edges;
    cv::Mat gray;
    cv::cvtColor(v.current(cv::Rect(176, 176, 49, 49)), gray, cv::COLOR_BGR2GRAY);
    // Column 46 of the crop is image column 176 + 46 = 222. If Canny put the edge elsewhere, the
    // distances worked out above would no longer hold, so the test stops here.
    cv::Canny(gray, edges, 40, 100, 3, false);
    ASSERT_EQ(edges.at<uchar>(24, 46), 255) << "edge column moved";
    ASSERT_EQ(edges.at<uchar>(24, 47), 0) << "edge column moved";
    v.change.at<uchar>(200 + c.edge_row_offset, 222) = 255;
    const json r = v.check({0, 0});
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["detail"]["new_edge_pixels"], c.edges);
    EXPECT_EQ(r["detail"]["nearest_new_support_px"], 0.0);
    EXPECT_EQ(r["detail"]["ok"], c.ok);
    EXPECT_EQ(r["detail"]["reason"], c.ok ? "LOCAL_NEW_SUPPORT_AND_EDGES" : "INSUFFICIENT_LOCAL_EVIDENCE");
    EXPECT_EQ(r["supported"], c.ok);
  }
  // Edges that were there before are not new.
  View old;
  old.current(cv::Rect(223, 150, 30, 100)).setTo(cv::Scalar(200, 200, 200));
  old.reference = old.current.clone();
  old.change.at<uchar>(200, 200) = 255;
  old.change.at<uchar>(205, 222) = 255;
  EXPECT_EQ(old.check({0, 0})["detail"]["new_edge_pixels"], 0);
}

}  // namespace
}  // namespace arwk
