#pragma once
// The digital zoom as the camera page shows it: round(z · 10) / 10 with halves away from
// zero, its shortest decimal form with "." as the separator, then "×" ("1×", "1.3×" for
// 1.25, "2×" for the float nearest 2.05, "4×").
#include <string>

namespace arwk::ui {

std::string digital_zoom_text(float zoom);

}  // namespace arwk::ui
