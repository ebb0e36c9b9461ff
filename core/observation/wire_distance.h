#pragma once

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// Distance in mm from a board point to the nearest ring wire or sector wire. Sector
// wires run radially from the outer bull ring outwards without end.
double nearest_wire_distance_mm(const Point2d& point);

// Adds "nearest_wire_mm", "uncertainty_mm", "boundary_probability", "uncertain" and,
// when sigma is a positive number, "uncertainty_model" to the point's scored field.
void wire_boundary_probability(json& scored, const Point2d& point, const json& sigma);

}  // namespace arwk
