#pragma once

#include <string>

#include "engine/geometry.h"

namespace arwk {

// (r·cos a, r·sin a) for the polar angle a in degrees (from +x towards +y, y down).
Point2d board_circle_point(double radius_mm, double angle_deg);

// H × rotation by 18°·k: the board's labelling turns by k sectors.
Matrix3 rotate_by_sectors(const Matrix3& h, int k);

// Angular distance in degrees of the click's board point from the centre of sector 20.
double click_angle_from_20_deg(const Matrix3& h, const Point2d& click);

// Smallest distance between two directions in degrees, 0 … 180.
double angle_diff_deg(double a, double b);

// v as printf "%f" writes it.
std::string format_double(double v);

}  // namespace arwk
