#include "ui/runtime/easing.h"

namespace arwk::ui {

double ease(Easing easing, double t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  if (easing == Easing::Linear) return t;
  // Cubic Bézier with P1 = (0, 0) and P2 = (0.58, 1): find s with x(s) = t, answer y(s).
  constexpr double x2 = 0.58, y2 = 1.0;
  auto x = [](double s) { return 3 * (1 - s) * s * s * x2 + s * s * s; };
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    (x(s) < t ? lo : hi) = s;
  }
  return 3 * (1 - s) * s * s * y2 + s * s * s;
}

}  // namespace arwk::ui
