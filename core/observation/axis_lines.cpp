/*
 * Turns an axis record into unit-normal line coefficients, in the image or, through the
 * homography, on the board.
 */
#include "observation/axis_lines.h"

#include <cmath>

namespace arwk {

Line3 axis_image_line(const json& axis) {
  const auto [ox, oy] = point_from_json(axis.at("origin_px"));
  const auto [dx, dy] = point_from_json(axis.at("direction_xy"));
  const double k = 1.0 / std::hypot(dx, dy);
  return {-dy * k, dx * k, (dy * ox - dx * oy) * k};
}

Line3 board_line_from_axis(const json& axis, const Matrix3& h) {
  const Line3 l = axis_image_line(axis);
  Line3 board{};
  // Lines map by the transposed matrix, since l · (H p) = (Hᵀ l) · p; no inverse is needed.
  for (int j = 0; j < 3; ++j) board[j] = h[0][j] * l[0] + h[1][j] * l[1] + h[2][j] * l[2];
  const double norm = std::hypot(board[0], board[1]);
  for (double& v : board) v /= norm;
  return board;
}

}  // namespace arwk
