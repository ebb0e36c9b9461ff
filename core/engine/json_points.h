#pragma once

#include <nlohmann/json.hpp>

#include "engine/geometry.h"

namespace arwk {

using json = nlohmann::json;

// Three rows of three numbers; the JSON library's type or range error otherwise.
Matrix3 matrix3_from_json(const json& value);
json matrix3_to_json(const Matrix3& m);

// [x, y]; elements after the second are ignored.
Point2d point_from_json(const json& value);
json point_to_json(const Point2d& p);

}  // namespace arwk
