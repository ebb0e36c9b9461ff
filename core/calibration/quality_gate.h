#pragma once

#include <nlohmann/json.hpp>

namespace arwk {

// True when a refinement report is tight enough to accept its calibration: rms ≤ 1.5 px,
// inliers in at least six octants, and at least half the matches as inliers (or 40 % with
// rms ≤ 1.0 px in all eight octants).
bool calibration_quality_ok(const nlohmann::json& report);

}  // namespace arwk
