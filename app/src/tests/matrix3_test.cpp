/*
 * Checks JSON parsing, multiplication and the ring shift of 3×3 matrices against values worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "matrix3.h"

using namespace arwk::core;
using nlohmann::json;

TEST(Matrix3, FromJson) {
  const Matrix3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Extra elements are ignored: the 7 in the third row and the whole fourth row. Too few, or a
  // non-number in a needed place, makes the parse fail, as the list below shows.
  EXPECT_EQ(matrix3_from_json(json::parse("[[1,0,0],[0,1,0],[0,0,1,7],[5]]")), identity);
  EXPECT_EQ(matrix3_from_json(json::parse("[[1.0,0,0],[0,1,0],[0,0,1]]")), identity);
  for (const char* bad : {"[[1,0],[0,1,0],[0,0,1]]", R"([[1,0,0],[0,1,0],[0,0,"1"]])", "null", "[[1,0,0],[0,1,0]]",
                          R"({"a":1})", "[[1,0,0],[0,1,0],[0,0,null]]"}) {
    EXPECT_FALSE(matrix3_from_json(json::parse(bad))) << bad;
  }
}

TEST(Matrix3, ProductAndRingShift) {
  const Matrix3 a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  const Matrix3 b{{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}};
  const Matrix3 want{{{30, 24, 18}, {84, 69, 54}, {138, 114, 90}}};
  // First entry: 1·9 + 2·6 + 3·3 = 30.
  EXPECT_EQ(matrix3_mul(a, b), want);
  const Matrix3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Matrix3 shifted = identity;
  shifted[0][2] = 3;
  shifted[1][2] = 4;
  // Moving by (3, 4) shifts every ring point by √(9 + 16) = 5.
  EXPECT_NEAR(ring_shift_px(identity, shifted), 5.0, 1e-12);
  EXPECT_EQ(ring_shift_px(a, a), 0.0);
  // A ring point on the horizon (w = 0 at x = 170·cos(-81°)) gives no finite shift.
  Matrix3 horizon = identity;
  horizon[2][0] = -1.0 / (170.0 * std::cos(-81.0 * M_PI / 180.0));
  EXPECT_FALSE(std::isfinite(ring_shift_px(identity, horizon)));
}
