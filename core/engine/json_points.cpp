/*
 * Converts matrices and points between JSON arrays and the fixed-size geometry types, element by
 * element.
 */
#include "engine/json_points.h"

namespace arwk {

Matrix3 matrix3_from_json(const json& value) {
  Matrix3 m{};
  // A missing row or element makes at() throw, while a fourth row or column is ignored.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) m[i][j] = value.at(i).at(j).get<double>();
  return m;
}

json matrix3_to_json(const Matrix3& m) {
  json rows = json::array();
  for (const auto& row : m) rows.push_back(json::array({row[0], row[1], row[2]}));
  return rows;
}

Point2d point_from_json(const json& value) {
  return {value.at(0).get<double>(), value.at(1).get<double>()};
}

json point_to_json(const Point2d& p) { return json::array({p.first, p.second}); }

}  // namespace arwk
