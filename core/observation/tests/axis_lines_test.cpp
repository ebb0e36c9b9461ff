/*
 * Checks that an axis given by an origin and a direction in image pixels becomes a line (a, b, c)
 * with a·x + b·y + c = 0 and a² + b² = 1. One test stays in the image; the other carries the line
 * to the board through a homography that maps board to image.
 */
#include "observation/axis_lines.h"

#include <cmath>

#include <gtest/gtest.h>

using arwk::json;

namespace {

json axis(double ox, double oy, double dx, double dy) {
  return {{"origin_px", {ox, oy}}, {"direction_xy", {dx, dy}}};
}

void expect_line(const arwk::Line3& got, const arwk::Line3& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

}  // namespace

TEST(AxisLines, ImageLineIsNormalisedWhateverTheDirectionLength) {
  expect_line(arwk::axis_image_line(axis(100, 50, 2, 0)), {0, 1, -50});
  // Signs count in this comparison: (-dy, dx) / 3 is (1, 0), and c = -100 puts the origin on the
  // line.
  expect_line(arwk::axis_image_line(axis(100, 50, 0, -3)), {1, 0, -100});
  const auto l = arwk::axis_image_line(axis(10, 20, 3, 4));
  EXPECT_NEAR(l[0] * l[0] + l[1] * l[1], 1.0, 1e-12);
  EXPECT_NEAR(l[0] * 13 + l[1] * 24 + l[2], 0.0, 1e-12);  // origin + direction lies on it
  EXPECT_NEAR(l[0] * 10 + l[1] * 20 + l[2], 0.0, 1e-12);
  EXPECT_THROW(arwk::axis_image_line(json{{"origin_px", {"a", 1}}, {"direction_xy", {1, 0}}}),
               json::type_error);
}

TEST(AxisLines, BoardLineMapsThroughTheHomography) {
  const arwk::Matrix3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  expect_line(arwk::board_line_from_axis(axis(100, 50, 2, 0), identity), {0, 1, -50});
  const arwk::Matrix3 twice{{{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}};
  // The transposed matrix turns (0, 1, -50) into (0, 2, -50), which is rescaled to a unit normal.
  expect_line(arwk::board_line_from_axis(axis(100, 50, 2, 0), twice), {0, 1, -25});

  // A perspective view: board points on the line map onto the image line.
  const arwk::Matrix3 h{{{2.1, 0.3, 640}, {-0.2, 1.7, 360}, {0.0004, 0.0011, 1}}};
  const auto p = arwk::project_point(h, 30, -40), q = arwk::project_point(h, -55, 70);
  const json a = axis(p.first, p.second, q.first - p.first, q.second - p.second);
  const auto b = arwk::board_line_from_axis(a, h);
  EXPECT_NEAR(b[0] * b[0] + b[1] * b[1], 1.0, 1e-12);
  EXPECT_NEAR(b[0] * 30 + b[1] * -40 + b[2], 0.0, 1e-9);
  EXPECT_NEAR(b[0] * -55 + b[1] * 70 + b[2], 0.0, 1e-9);
  // (30, -30) is 10 mm along y from a point on the line, so its distance is 10·|b[1]|, about 6.1.
  EXPECT_NEAR(std::abs(b[0] * 30 + b[1] * -30 + b[2]), 10 * std::abs(b[1]), 1e-9);  // distances in mm
}
