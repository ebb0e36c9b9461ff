#pragma once

#include <array>

#include "engine/json_points.h"

namespace arwk {

// Sector numbers clockwise from the top; sector k is centred on 18·k degrees.
inline constexpr std::array<int, 20> kSectorOrder{20, 1, 18, 4, 13, 6, 10, 15, 2, 17,
                                                  3, 19, 7, 16, 8, 11, 14, 9, 12, 5};
inline constexpr double kSectorWidthDeg = 18.0;

// The field of board point (x, y) mm and every field that a disc of radius_mm around it
// may touch, as the scored-field record ("nominal_field", "candidates", "label",
// "status", "suggested_points", ...). Reads the process-wide ring radii once.
json score_board_point(double x_mm, double y_mm, double radius_mm);

// The "ring_radii" option of an arm: an array of exactly six numbers replaces the
// process-wide radii in order, anything else restores the default profile. The six must
// be finite, positive and strictly ascending, else "INVALID_RING_RADII" is thrown; an
// element that is not a number throws the JSON type error. A refused value changes nothing.
void set_ring_radii(const json& value);

}  // namespace arwk
