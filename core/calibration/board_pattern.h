#pragma once

#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// How many of the board's beds, seen through a homography, show the colours a board has there:
// per sector the double and the treble red (sectors 20, 18, 13, …) or green (1, 4, 6, …), and
// the outer single darker (black) or brighter (cream) than its two neighbours.
struct BoardPatternCheck {
  int matched = 0;
  int checked = 0;  // beds whose samples all lie inside the image
  bool passes() const;
};

// turn 0 checks the board as h labels it; turn 1 as if it were turned by one sector.
BoardPatternCheck check_board_pattern(const cv::Mat& bgr, const Matrix3& h, int turn = 0);

}  // namespace arwk
