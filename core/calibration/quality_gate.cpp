/*
 * Decides from the figures of a refinement report whether its calibration is accepted.
 */
#include "calibration/quality_gate.h"

namespace arwk {

bool calibration_quality_ok(const nlohmann::json& report) {
  // Figures absent from the report default to failing values, so an empty report is refused.
  const double rms = report.contains("rms_px") ? report.at("rms_px").get<double>() : 9.0;
  const double frac = report.contains("inlier_fraction") ? report.at("inlier_fraction").get<double>() : 0.0;
  const int octants = report.contains("octants") ? report.at("octants").get<int>() : 0;
  if (rms > 1.5 || octants < 6) return false;
  return frac >= 0.5 || (frac >= 0.4 && rms <= 1.0 && octants == 8);
}

}  // namespace arwk
