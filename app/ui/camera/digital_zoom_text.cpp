/*
 * Rounds a zoom factor to tenths, then tries growing precision until the text parses back to the
 * same double.
 */
#include "ui/camera/digital_zoom_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace arwk::ui {

std::string digital_zoom_text(float zoom) {
  const double tenths = std::round(static_cast<double>(zoom) * 10.0);
  if (!std::isfinite(tenths)) return std::string(std::isnan(tenths) ? "NaN" : tenths > 0 ? "inf" : "-inf") + "\xC3\x97";
  const double z = tenths / 10.0;
  // Shortest form that reads back as the same double.
  char buf[32];
  for (int digits = 1; digits <= 17; ++digits) {
    // Negative zero becomes plain 0 here, so -0.04 gives "0×" and not "-0×".
    std::snprintf(buf, sizeof buf, "%.*g", digits, z == 0 ? 0.0 : z);
    if (std::strtod(buf, nullptr) == z) break;
  }
  return std::string(buf) + "\xC3\x97";
}

}  // namespace arwk::ui
