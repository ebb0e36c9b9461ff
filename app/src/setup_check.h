#pragma once
// The setup check: graded items on how well the webcam sees the board and how good a
// calibration is, with German value texts and hints; pure functions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "matrix3.h"

namespace arwk::setup_check {

enum class SetupLevel : std::uint8_t { Green = 0, Yellow = 1, Red = 2 };
using SetupCheckLevel = SetupLevel;

// "GREEN", "YELLOW", "RED"
const char* level_name(SetupLevel level);

struct SetupCheckItem {
  std::string key;    // "fit", "size", "frame", "angle", "orientation", "light"
  std::string label;  // German heading
  SetupLevel level = SetupLevel::Green;
  std::string detail;
  std::string hint;  // empty when nothing needs doing
};

struct ManualPoint {
  double x = 0;
  double y = 0;
};

// The board points (mm) of the four manual points 20/1, 6/10, 3/19, 11/14.
extern const std::array<core::Point2, 4> kManualBoardPoints;

// The matrix (h22 = 1) that maps the four manual board points onto the points, solved by
// Gauss–Jordan elimination with partial pivoting; none for a pivot below 1e-12 or a
// result that is not finite.
std::optional<core::Matrix3> solve_point_homography(const std::array<ManualPoint, 4>& points);

// The board-to-image matrix (h22 = 1) through the four points, or the German message of
// the first test they fail.
std::variant<core::Matrix3, std::string> check_calibration_points(const std::array<ManualPoint, 4>& points,
                                                                   std::uint32_t width, std::uint32_t height);

struct ZoomControl {
  bool present = false;
  std::int64_t value = 0;
  std::int64_t max = 0;
};

// Five or six items: fit, size, frame, angle, orientation and, with an exposure, light.
std::vector<SetupCheckItem> setup_check_report(const nlohmann::json& calibration, const core::Matrix3& h,
                                               std::uint32_t width, std::uint32_t height, const ZoomControl& zoom,
                                               std::optional<std::int64_t> exposure);

// {"items": [...], "title": ..., "verdict": ...}
nlohmann::json setup_rating(const std::vector<SetupCheckItem>& items);

// Image points of the board circle of radius r at the angles k · 5° for first ≤ k < end.
std::vector<core::Point2> project_board_circle(const core::Matrix3& h, double radius_mm, std::int32_t first,
                                               std::int32_t end);

}  // namespace arwk::setup_check
