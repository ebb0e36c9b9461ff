/*
 * Maps numeric states to colours and words by comparing with a tolerance instead of rounding, so
 * 0.5 matches no level and takes the fallback.
 */
#include "ui/common/status_level.h"

#include <cmath>

namespace arwk::ui {

bool level_is(double value, double k) { return std::abs(value - k) < kLevelTolerance; }

Colour level_colour(double level) {
  if (level_is(level, 0)) return Colour::hex("#3DDC97");
  if (level_is(level, 1)) return Colour::hex("#E3BD7D");
  if (level_is(level, 2)) return Colour::hex("#E5484D");
  return Colour::hex("#5F6B7E");
}

Colour glow_colour(Colour colour) {
  // The incoming alpha is replaced, not scaled.
  colour.a = kGlowAlpha;
  return colour;
}

std::string connection_label(double state) {
  if (level_is(state, 0)) return "Web-Spiel verbunden";
  if (level_is(state, 1)) return "Angemeldet";
  return "Offline";
}

}  // namespace arwk::ui
