#pragma once
// The one colour rule of status levels (camera, calibration, setup check, connection):
// compared as real numbers within 1e-6, tested in the order 0, 1, 2.
#include <string>

#include "ui/runtime/items.h"

namespace arwk::ui {

inline constexpr double kLevelTolerance = 1e-6;
inline constexpr std::uint8_t kGlowAlpha = 153;  // 0.6 of full, rounded

// True when `value` lies within 1e-6 of `k`.
bool level_is(double value, double k);
// 0 #3DDC97, 1 #E3BD7D, 2 #E5484D, any other value #5F6B7E.
Colour level_colour(double level);
// The same colour with alpha 153, for the soft halo around a status dot.
Colour glow_colour(Colour colour);
// The connection pill's word: 0 "Web-Spiel verbunden", 1 "Angemeldet", else "Offline".
std::string connection_label(double state);

}  // namespace arwk::ui
