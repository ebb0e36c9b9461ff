/*
 * Turns four clicked image points into a board-to-image matrix and grades a finished calibration.
 * check_calibration_points tests the clicks, has solve_point_homography compute the matrix, then
 * tests that result by projecting the double ring. setup_check_report sends board circles through
 * a given matrix and compares the resulting sizes, margins and angles with fixed limits, adding
 * what the calibration report and the exposure say. setup_rating then reduces those items to one
 * verdict. Nothing is kept between calls, so results depend on the arguments alone. Lengths on the
 * board are millimetres from its centre, lengths in the image are pixels.
 */
#include "setup_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "text_format.h"

namespace arwk::setup_check {

using core::Matrix3;
using core::Point2;

namespace {

constexpr double kDoubleOuterMm = 170.0;
constexpr double kSectorCentreMm = 135.0;
constexpr double kNumberRingMm = 225.0;
constexpr double kPivotMin = 1e-12;
// Lower limit for the projective divisor w, which is 1 at the board centre because h22 is 1.
// Towards the vanishing line w falls to 0 and image coordinates grow without bound; beyond it they
// change sign.
constexpr double kHorizonMinW = 0.02;
// Smallest accepted ratio of the nearest to the farthest double-ring point, measured from the
// projected centre.
constexpr double kRoundnessMin = 0.3;
constexpr double kDeg = std::numbers::pi / 180.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Not-a-number stands for a missing or non-numeric value, because it fails every later ">=" and
// "<=" test. A report with rms_px but no inlier_fraction therefore can't reach green or yellow for
// the fit and ends at red.
double number_or_nan(const nlohmann::json& report, const char* key) {
  auto it = report.find(key);
  if (it == report.end() || !it->is_number()) return kNaN;
  return it->get<double>();
}

// The unsigned case must come first: the JSON library also answers true to is_number_integer for
// unsigned values. Values above the signed maximum give none instead of wrapping to a negative
// number, and a floating-point 8.0 gives none as well.
std::optional<std::int64_t> octants_of(const nlohmann::json& report) {
  auto it = report.find("octants");
  if (it == report.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

SetupCheckItem item(const char* key, const char* label, SetupLevel level, std::string detail, std::string hint = {}) {
  return SetupCheckItem{key, label, level, std::move(detail), std::move(hint)};
}

}  // namespace

// Each point lies on the outer double wire, 170 mm from the centre, and 9° clockwise of an axis:
// 170 · sin 9° = 26.59 and 170 · cos 9° = 167.91. y grows downwards as in the image, so the first
// point is at the top. The order must match the order of the clicks, since the solver pairs them
// by index.
const std::array<Point2, 4> kManualBoardPoints = {{{26.593859056839257, -167.90701790117342},
                                                   {167.90701790117342, 26.593859056839246},
                                                   {-26.59385905683924, 167.90701790117342},
                                                   {-167.90701790117342, -26.593859056839225}}};

const char* level_name(SetupLevel level) {
  switch (level) {
    case SetupLevel::Green: return "GREEN";
    case SetupLevel::Yellow: return "YELLOW";
    case SetupLevel::Red: return "RED";
  }
  return "YELLOW";
}

// The step is π/36, or 5°, so 0 to 72 goes once round without repeating the first point. An empty
// or reversed range gives no points.
std::vector<Point2> project_board_circle(const Matrix3& h, double radius_mm, std::int32_t first, std::int32_t end) {
  std::vector<Point2> pts;
  if (first >= end) return pts;
  // Widened before subtracting, because the difference of two 32-bit bounds may not fit in 32
  // bits.
  pts.reserve(static_cast<size_t>(static_cast<std::int64_t>(end) - first));
  for (std::int64_t k = first; k < end; ++k) {
    const double t = static_cast<double>(k) * std::numbers::pi / 36.0;
    pts.push_back(core::project(h, radius_mm * std::cos(t), radius_mm * std::sin(t)));
  }
  return pts;
}

// Each point pair gives two linear equations in the eight unknown entries. Multiplying u = (h0·X +
// h1·Y + h2) / (h6·X + h7·Y + 1) by its divisor and sorting the terms gives row r0; r1 does the
// same for v. Column 8 holds the right-hand side.
std::optional<Matrix3> solve_point_homography(const std::array<ManualPoint, 4>& p) {
  double m[8][9];
  for (int i = 0; i < 4; ++i) {
    const double X = kManualBoardPoints[i].x, Y = kManualBoardPoints[i].y, u = p[i].x, v = p[i].y;
    const double r0[9] = {X, Y, 1, 0, 0, 0, -X * u, -Y * u, u};
    const double r1[9] = {0, 0, 0, X, Y, 1, -X * v, -Y * v, v};
    std::copy(r0, r0 + 9, m[2 * i]);
    std::copy(r1, r1 + 9, m[2 * i + 1]);
  }
  // Each pass clears column c in all other rows, above as well as below, so at the end each
  // unknown is one division and no back substitution is needed.
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    double best = std::abs(m[c][c]);
    for (int r = c + 1; r < 8; ++r) {
      // ">=": the last of several equal candidates is the pivot.
      if (std::abs(m[r][c]) >= best) {
        best = std::abs(m[r][c]);
        pivot = r;
      }
    }
    if (pivot != c) std::swap(m[pivot], m[c]);
    // The negated test also refuses a pivot that is not a number. Degenerate points, such as three
    // on one line, show up here as a vanishing pivot.
    if (!(best >= kPivotMin)) return std::nullopt;
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      if (f == 0) continue;
      // Starting at c is enough: the columns to the left are already eliminated and are not read
      // again for this row pair.
      for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
    }
  }
  double hv[8];
  for (int i = 0; i < 8; ++i) {
    hv[i] = m[i][8] / m[i][i];
    if (!std::isfinite(hv[i])) return std::nullopt;
  }
  return Matrix3{{{hv[0], hv[1], hv[2]}, {hv[3], hv[4], hv[5]}, {hv[6], hv[7], 1.0}}};

}

// The tests run from cheap to costly, and each relies on those before it: the matrix is solved
// only for points that lie in the image, turn the right way and span enough area. The returned
// message is meant for display.
std::variant<Matrix3, std::string> check_calibration_points(const std::array<ManualPoint, 4>& p, std::uint32_t width,
                                                            std::uint32_t height) {
  const double W = width, H = height;
  for (const auto& q : p) {
    // Written as a negation so that a coordinate that is not a number is refused too. The right
    // and lower edges are exclusive: x = 1280 is outside a 1280 pixel wide image.
    if (!(q.x >= 0 && q.x < W && q.y >= 0 && q.y < H)) return std::string("Alle vier Punkte müssen im Bild liegen.");
  }
  // The cross product of the steps from a to b and from a to c is positive for a clockwise turn
  // when y points down: (0,0), (1,0), (1,1) gives 1 · 1 − 0 · 1 = 1. Demanding it at all four
  // corners refuses reversed orders, dents and three points in a line.
  for (int k = 0; k < 4; ++k) {
    const ManualPoint& a = p[k];
    const ManualPoint& b = p[(k + 1) % 4];
    const ManualPoint& c = p[(k + 2) % 4];
    const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    if (!(dx1 * dy2 - dy1 * dx2 > 0))
      return std::string("Reihenfolge stimmt nicht: 20/1, 6/10, 3/19, 11/14 im Uhrzeigersinn.");
  }
  // The sum is twice the signed area of the quadrilateral. At least 1 % of the image is required,
  // which is 9216 square pixels at 1280 × 720.
  double shoelace = 0;
  for (int k = 0; k < 4; ++k) shoelace += p[k].x * p[(k + 1) % 4].y - p[k].y * p[(k + 1) % 4].x;
  if (!(std::abs(shoelace) / 2.0 >= 0.01 * W * H)) return std::string("Die Punkte liegen zu dicht beieinander.");

  const std::string no_board = "Aus diesen Punkten lässt sich kein Board berechnen.";
  const auto solved = solve_point_homography(p);
  if (!solved) return no_board;
  const Matrix3& h = *solved;

  // Follows the double ring in 1° steps and looks at the divisor alone, before anything is
  // projected. With h20 = 0.005 and h21 = 0 the smallest w is 1 − 0.85 = 0.15 and passes; with h20
  // = 0.006 it is −0.02 and the points are refused.
  for (int deg = 0; deg < 360; ++deg) {
    const double t = deg * kDeg;
    const double w = kDoubleOuterMm * h[2][0] * std::cos(t) + kDoubleOuterMm * h[2][1] * std::sin(t) + 1.0;
    if (!(std::isfinite(w) && w > kHorizonMinW))
      return std::string("Board-Perspektive zu steil oder Punkte falsch angeordnet.");
  }

  // The board centre (0, 0) maps to the third column; no division is needed because the solver
  // fixes h22 at 1.
  const double cx = h[0][2], cy = h[1][2];
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  for (const Point2& q : project_board_circle(h, kDoubleOuterMm, 0, 72)) {
    const double d = std::hypot(q.x - cx, q.y - cy);
    if (std::isnan(d)) continue;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // If no distance was usable, this is infinity over minus infinity, which is not a number and so
  // fails. Otherwise 90 px against 400 px gives 0.225 and is refused.
  if (!(lo / hi >= kRoundnessMin))
    return std::string("Die Punkte ergeben kein rundes Board – bitte jeden Punkt genau auf seinen Draht setzen.");
  return h;
}

// Items are appended in a fixed order. A calibration without a "report" object is accepted: the
// fit is then yellow as not measured, and the orientation counts as chosen by hand.
std::vector<SetupCheckItem> setup_check_report(const nlohmann::json& calibration, const Matrix3& h,
                                               std::uint32_t width, std::uint32_t height, const ZoomControl& zoom,
                                               std::optional<std::int64_t> exposure) {
  // Static so that rp has something to point at when there is no report; otherwise rp points into
  // the caller's calibration without copying it.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json* rp = &kEmpty;
  if (calibration.is_object()) {
    auto it = calibration.find("report");
    if (it != calibration.end() && it->is_object()) rp = &*it;
  }
  const nlohmann::json& report = *rp;
  const double W = width, H = height;

  const auto p170 = project_board_circle(h, kDoubleOuterMm, 0, 72);
  auto extent = [&](auto coord) {
    // Values that are not numbers are skipped; none left gives not-a-number.
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& q : p170) {
      const double v = coord(q);
      if (std::isnan(v)) continue;
      any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return any ? hi - lo : kNaN;
  };
  const double x_extent = extent([](const Point2& q) { return q.x; });
  const double y_extent = extent([](const Point2& q) { return q.y; });
  // Mean of width and height of the projected double ring, an estimate of its diameter in pixels.
  const double D = (x_extent + y_extent) / 2.0;

  std::vector<SetupCheckItem> items;

  // 1. Fit error in board millimetres.
  {
    const double rms = number_or_nan(report, "rms_px");
    const double inliers = number_or_nan(report, "inlier_fraction");
    const auto octants = octants_of(report);
    // The double ring is 340 mm across, so D / 340 is pixels per millimetre. With D = 680 and an
    // rms of 1 px the error is 1 / 2 = 0.5 mm, within the green limit.
    const double e = rms / (D / 340.0);
    // Has to be tested first, since an unmeasured error fails all the comparisons below and would
    // be graded red.
    if (std::isnan(e)) {
      items.push_back(item("fit", "Kalibrierung", SetupLevel::Yellow, "nicht gemessen"));
    } else if (octants && *octants >= 8 && e <= 0.6 && inliers >= 0.6) {
      items.push_back(item("fit", "Kalibrierung", SetupLevel::Green, fmt("Ringe und Drähte auf {:.1} mm genau", e)));
    } else if (inliers >= 0.5 && e <= 0.9) {
      items.push_back(item("fit", "Kalibrierung", SetupLevel::Yellow, fmt("auf {:.1} mm genau", e),
                           "Für eine perfekte Kalibrierung: gleichmäßiges Licht aufs Board, keine Pfeile, Kamera ruhig."));
    } else {
      items.push_back(item("fit", "Kalibrierung", SetupLevel::Red, fmt("nur auf {:.1} mm genau", e),
                           "Kalibrierung ungenau – Licht verbessern, Board ganz ins Bild und neu kalibrieren."));
    }
  }

  // 2. Share of the image height that the board fills.
  {
    // Only the vertical extent counts: 540 px in a 720 px high image is 75 %, which is green.
    const double f = y_extent / H * 100.0;
    std::string detail = fmt("Board füllt {:.0} % der Bildhöhe", f);
    if (f >= 60 && f <= 90) {
      items.push_back(item("size", "Größe / Zoom", SetupLevel::Green, detail));
    } else if (f < 60) {
      // Zooming is suggested only while the control exists and has room left; otherwise the advice
      // is to move the webcam.
      const bool can_zoom = zoom.present && zoom.value < zoom.max;
      items.push_back(item("size", "Größe / Zoom", f >= 45 ? SetupLevel::Yellow : SetupLevel::Red, detail,
                           can_zoom ? "Näher heranzoomen (Zoom unter „Kamera“), bis das Board 60–90 % der Bildhöhe füllt."
                                    : "Webcam näher ans Board – das Board soll 60–90 % der Bildhöhe füllen."));
    } else {
      items.push_back(item("size", "Größe / Zoom", f <= 95 ? SetupLevel::Yellow : SetupLevel::Red, detail,
                           "Etwas herauszoomen oder die Webcam weiter weg stellen, damit Pfeile im Zahlenring sichtbar bleiben."));
    }
  }

  // 3. The number ring inside the image.
  {
    // Points within 1 % of the shorter side count as outside, 7.2 px at 1280 × 720. Up to 12 of
    // the 72 ring points, a sixth of the circle, may be outside before the item turns red.
    const double margin = 0.01 * std::min(W, H);
    int outside = 0;
    for (const auto& q : project_board_circle(h, kNumberRingMm, 0, 72)) {
      if (q.x < margin || q.x > W - margin || q.y < margin || q.y > H - margin) ++outside;
    }
    if (outside == 0) {
      items.push_back(item("frame", "Board im Bild", SetupLevel::Green, "komplett mit Zahlenring"));
    } else if (outside <= 12) {
      items.push_back(item("frame", "Board im Bild", SetupLevel::Yellow, "Zahlenring leicht angeschnitten",
                           "Webcam etwas mittiger ausrichten oder herauszoomen – Pfeile außerhalb des Doppels sollen sichtbar bleiben."));
    } else {
      items.push_back(item("frame", "Board im Bild", SetupLevel::Red, "Board deutlich angeschnitten",
                           "Webcam mittig auf das Board richten und herauszoomen."));
    }
  }

  // 4. Viewing angle: the narrowest sector and the roundness of the double ring.
  {
    // Divides by h22, unlike the click test, because this matrix comes from the caller and need
    // not be scaled to h22 = 1.
    const double cx = h[0][2] / h[2][2], cy = h[1][2] / h[2][2];
    double dir[20];
    for (int k = 0; k < 20; ++k) {
      // Sector centres are 18° apart on the board, with k = 0 straight up.
      const double t = (18.0 * k - 90.0) * kDeg;
      const Point2 q = core::project(h, kSectorCentreMm * std::cos(t), kSectorCentreMm * std::sin(t));
      dir[k] = std::atan2(q.y - cy, q.x - cx) / kDeg;
    }
    double g = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 20; ++k) {
      // Directions jump from 180° to −180°, so a large difference is folded back: 170° and −170°
      // differ by 340°, which becomes 20°. A frontal view gives 18° for every neighbouring pair.
      double gap = std::fmod(std::abs(dir[k] - dir[(k + 1) % 20]), 360.0);
      if (gap > 180.0) gap = 360.0 - gap;
      g = std::min(g, gap);
    }
    double rmin = std::numeric_limits<double>::infinity(), rmax = -std::numeric_limits<double>::infinity();
    for (const auto& q : p170) {
      const double d = std::hypot(q.x - cx, q.y - cy);
      rmin = std::min(rmin, d);
      rmax = std::max(rmax, d);
    }
    // Green needs both a round ring and wide sectors. A ratio of 0.7 with a narrowest sector of
    // 15° is only yellow.
    if (rmin / rmax >= 0.75 && g >= 14) {
      items.push_back(item("angle", "Blickwinkel", SetupLevel::Green, fmt("fast frontal (schmalstes Feld {:.0}°)", g)));
    } else if (g >= 12) {
      items.push_back(item("angle", "Blickwinkel", SetupLevel::Yellow, fmt("schräg (schmalstes Feld {:.0}°)", g),
                           "Webcam etwas weiter vor das Board stellen – schräge Sicht macht die Felder schmal."));
    } else {
      items.push_back(item("angle", "Blickwinkel", SetupLevel::Red, fmt("sehr schräg (schmalstes Feld {:.0}°)", g),
                           "Zu flacher Blick: Webcam deutlich weiter vor das Board, sonst werden Drahtfälle unsicher."));
    }
  }

  // 5. Orientation of the 20.
  {
    // The uncertainty flag takes precedence over a measured angle, so an error of 4° with the flag
    // set is still yellow.
    auto unc = report.find("orientation_uncertain");
    auto up = report.find("up_error_deg");
    if (unc != report.end() && unc->is_boolean() && unc->get<bool>()) {
      items.push_back(item("orientation", "Ausrichtung", SetupLevel::Yellow, "20 per Klick bestätigt",
                           "Die Webcam steht schief oder seitlich – die 20 wurde von Hand gewählt. Bei neuer Kalibrierung wieder prüfen."));
    } else if (up != report.end() && up->is_number()) {
      const double u = up->get<double>();
      if (u <= 6) {
        items.push_back(item("orientation", "Ausrichtung", SetupLevel::Green, fmt("20 oben (Abweichung {:.0}°)", u)));
      } else {
        items.push_back(item("orientation", "Ausrichtung", SetupLevel::Yellow, fmt("Board {:.0}° gedreht im Bild", u),
                             "Webcam gerade ausrichten, damit die 20 senkrecht oben steht."));
      }
    } else {
      items.push_back(item("orientation", "Ausrichtung", SetupLevel::Green, "20 von Hand gewählt"));
    }
  }

  // 6. Light, from the exposure time.
  if (exposure) {
    const std::int64_t p = *exposure;
    // The exposure is a power-of-two exponent in seconds: −6 is 1/64 s or 15.6 ms and yellow, −7
    // is 7.8 ms and green, −5 is 31.3 ms and red.
    const double ms = std::exp2(static_cast<double>(p)) * 1000.0;
    std::string detail = fmt("Belichtung {:.1} ms", ms);
    if (p < -6) {
      items.push_back(item("light", "Licht", SetupLevel::Green, detail));
    } else if (p == -6) {
      items.push_back(item("light", "Licht", SetupLevel::Yellow, detail,
                           "Mehr Licht aufs Board macht die Pfeile schärfer (kürzere Belichtung)."));
    } else {
      items.push_back(item("light", "Licht", SetupLevel::Red, detail,
                           "Zu dunkel – Board-Beleuchtung einschalten und neu kalibrieren."));
    }
  }
  return items;
}

// The worst item decides, which relies on the enum values rising from green to red. With no items
// at all the verdict is yellow, as nothing has been shown to be good.
nlohmann::json setup_rating(const std::vector<SetupCheckItem>& items) {
  SetupLevel top = SetupLevel::Green;
  for (const auto& i : items) top = std::max(top, i.level);
  if (items.empty()) top = SetupLevel::Yellow;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& i : items) {
    // Each inner pair begins with a string, which makes the JSON library build an object and not a
    // nested array.
    list.push_back({{"key", i.key}, {"title", i.label}, {"level", level_name(i.level)}, {"value", i.detail},
                    {"hint", i.hint}});
  }
  const char* title = top == SetupLevel::Green ? "Perfekt kalibriert" : top == SetupLevel::Yellow ? "Gut" : "Verbesserbar";
  return nlohmann::json{{"verdict", level_name(top)}, {"title", title}, {"items", std::move(list)}};
}

}  // namespace arwk::setup_check
