/*
 * Checks the path from four hand-placed points to a board-to-image matrix, and from such a matrix
 * to the rating shown to the user. The first tests feed image points to check_calibration_points,
 * which returns either a Matrix3 or a German refusal text. The report tests skip that step and
 * build frontal matrices directly, so that the expected share, angle and accuracy can be worked
 * out by hand. setup_check_report turns matrix, fit report, zoom and exposure into a list of
 * items, and setup_rating condenses such a list into a verdict in JSON.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "setup_check.h"

using namespace arwk;
using namespace arwk::setup_check;
using core::Matrix3;

namespace {

// A frontal view: b pixels per mm, board centre at (cx, cy).
Matrix3 frontal(double b, double cx, double cy) { return Matrix3{{{b, 0, cx}, {0, b, cy}, {0, 0, 1}}}; }

// Returns a reference into the given vector, so the vector must outlive it. A missing key records
// a failure and yields an empty static item, which lets the test run on without a dangling
// reference.
const SetupCheckItem& find(const std::vector<SetupCheckItem>& items, const std::string& key) {
  for (const auto& i : items)
    if (i.key == key) return i;
  static SetupCheckItem none;
  ADD_FAILURE() << "no item " << key;
  return none;
}

// The base for a green fit: with 8 octants the level is Green, and a test below lowers that single
// value to 7.
const nlohmann::json kGoodReport = {{"report", {{"rms_px", 0.5}, {"inlier_fraction", 0.8}, {"octants", 8}}}};

}  // namespace

TEST(SetupCheckPoints, SquareGivesASimilarity) {
  // The points run clockwise from the upper right, in the order 20/1, 6/10, 3/19, 11/14.
  const std::array<ManualPoint, 4> pts = {{{790, 210}, {790, 510}, {490, 510}, {490, 210}}};
  auto r = check_calibration_points(pts, 1280, 720);
  // The streamed text is evaluated only if the assertion fails, so std::get<std::string> isn't
  // reached while r holds a matrix.
  ASSERT_TRUE(std::holds_alternative<Matrix3>(r)) << std::get<std::string>(r);
  const Matrix3 h = std::get<Matrix3>(r);
  // Zeros in the first two places of the bottom row mean no perspective, as expected for an exact
  // square.
  EXPECT_NEAR(h[2][0], 0.0, 1e-12);
  EXPECT_NEAR(h[2][1], 0.0, 1e-12);
  EXPECT_EQ(h[2][2], 1.0);
  for (int i = 0; i < 4; ++i) {
    // Projecting the board points must land on the clicked pixels again, which also ties the order
    // of kManualBoardPoints to the order of the clicks.
    const auto q = core::project(h, kManualBoardPoints[i].x, kManualBoardPoints[i].y);
    EXPECT_NEAR(q.x, pts[i].x, 1e-9);
    EXPECT_NEAR(q.y, pts[i].y, 1e-9);
  }
  // Rotation and scale only: equal column norms, orthogonal columns, centre in the middle.
  EXPECT_NEAR(std::hypot(h[0][0], h[1][0]), std::hypot(h[0][1], h[1][1]), 1e-12);
  EXPECT_NEAR(h[0][0] * h[0][1] + h[1][0] * h[1][1], 0.0, 1e-12);
  // The centre is the middle of the square: (790 + 490) / 2 = 640 and (210 + 510) / 2 = 360.
  EXPECT_NEAR(h[0][2], 640.0, 1e-9);
  EXPECT_NEAR(h[1][2], 360.0, 1e-9);
}

// The first failed check decides the text. Each case is built to pass the checks before the one it
// aims at; the flat one, for instance, covers 1000 × 60 = 60000 px² and so isn't refused as too
// dense.
TEST(SetupCheckPoints, RefusalsInOrder) {
  struct Case {
    std::array<ManualPoint, 4> pts;
    const char* want;
  } cases[] = {
      // A point at x = W lies outside, even with the order wrong as well.
      {{{{1280, 210}, {490, 510}, {790, 510}, {490, 210}}}, "Alle vier Punkte müssen im Bild liegen."},
      {{{{790, 210}, {std::nan(""), 510}, {490, 510}, {490, 210}}}, "Alle vier Punkte müssen im Bild liegen."},
      // Counter-clockwise: 20/1, 11/14, 3/19, 6/10.
      {{{{790, 210}, {490, 210}, {490, 510}, {790, 510}}},
       "Reihenfolge stimmt nicht: 20/1, 6/10, 3/19, 11/14 im Uhrzeigersinn."},
      // Not convex.
      {{{{790, 210}, {600, 360}, {490, 510}, {490, 210}}},
       "Reihenfolge stimmt nicht: 20/1, 6/10, 3/19, 11/14 im Uhrzeigersinn."},
      // A square of 95 × 95 px covers less than 1 % of 1280 × 720 (9216 px²).
      {{{{695, 300}, {695, 395}, {600, 395}, {600, 300}}}, "Die Punkte liegen zu dicht beieinander."},
      // The far edge almost a point: the horizon cuts the double ring.
      {{{{645, 100}, {1270, 710}, {10, 710}, {635, 100}}},
       "Board-Perspektive zu steil oder Punkte falsch angeordnet."},
      // Flat as a plank: the ring is no circle.
      {{{{1140, 330}, {1140, 390}, {140, 390}, {140, 330}}},
       "Die Punkte ergeben kein rundes Board – bitte jeden Punkt genau auf seinen Draht setzen."},
  };
  for (const auto& c : cases) {
    auto r = check_calibration_points(c.pts, 1280, 720);
    // Stops here if a matrix came back, since std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.want;
    EXPECT_EQ(std::get<std::string>(r), c.want);
  }
  // The spread test's boundary: exactly 1 % passes, slightly less fails (96 × 96 = 9216 px²).
  const std::array<ManualPoint, 4> exact = {{{696, 300}, {696, 396}, {600, 396}, {600, 300}}};
  auto ok = check_calibration_points(exact, 1280, 720);
  EXPECT_TRUE(std::holds_alternative<Matrix3>(ok));
  // 96 × 95.99 = 9215.04 px², just under the limit of 9216.
  const std::array<ManualPoint, 4> less = {{{696, 300}, {696, 395.99}, {600, 395.99}, {600, 300}}};
  auto r = check_calibration_points(less, 1280, 720);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r), "Die Punkte liegen zu dicht beieinander.");
}

TEST(SetupCheckPoints, SingularSystemHasNoMatrix) {
  // Four equal points leave a zero pivot, which the point checks never let through.
  const std::array<ManualPoint, 4> same = {{{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
  EXPECT_FALSE(solve_point_homography(same));
  // Points on one straight line can't be the picture of a square, so they give no matrix either.
  const std::array<ManualPoint, 4> line = {{{1, 1}, {2, 2}, {3, 3}, {4, 4}}};
  EXPECT_FALSE(solve_point_homography(line));
}

// The share is 340 mm × b / height, for example 340 × 0.5625 / 425 = 0.45. All the b values are
// exact in binary, so the limits are hit without rounding error.
TEST(SetupCheckReport, SizeLevelsAtExactShares) {
  // (share %, image height, pixels per mm): the board's height is exactly that share.
  struct Case {
    int share;
    std::uint32_t height;
    double b;
    SetupLevel level;
  } cases[] = {
      {44, 2125, 2.75, SetupLevel::Red},   {45, 425, 0.5625, SetupLevel::Yellow}, {60, 425, 0.75, SetupLevel::Green},
      {90, 425, 1.125, SetupLevel::Green}, {95, 425, 1.1875, SetupLevel::Yellow}, {96, 2125, 6.0, SetupLevel::Red},
  };
  for (const auto& c : cases) {
    // The centre at y = 3000 lies below the image in each case, which shows that the size item
    // depends on the scale and not on the position.
    auto items = setup_check_report(kGoodReport, frontal(c.b, 3000, 3000), 6000, c.height, {}, std::nullopt);
    const auto& size = find(items, "size");
    EXPECT_EQ(size.level, c.level) << c.share;
    EXPECT_EQ(size.detail, "Board füllt " + std::to_string(c.share) + " % der Bildhöhe");
    EXPECT_EQ(size.label, "Größe / Zoom");
  }
  auto big = setup_check_report(kGoodReport, frontal(1.1875, 3000, 3000), 6000, 425, {}, std::nullopt);
  EXPECT_EQ(find(big, "size").hint,
            "Etwas herauszoomen oder die Webcam weiter weg stellen, damit Pfeile im Zahlenring sichtbar bleiben.");
}

TEST(SetupCheckReport, SmallBoardHintDependsOnZoom) {
  const Matrix3 h = frontal(0.5625, 640, 360);  // 45 % of 425 px
  // With the last two zoom values equal there is no zoom left, so the hint asks for the webcam to
  // be moved. With 50 of 100 it suggests zooming in first.
  auto at_max = setup_check_report(kGoodReport, h, 1280, 425, {true, 100, 100}, std::nullopt);
  EXPECT_EQ(find(at_max, "size").hint, "Webcam näher ans Board – das Board soll 60–90 % der Bildhöhe füllen.");
  auto can_zoom = setup_check_report(kGoodReport, h, 1280, 425, {true, 50, 100}, std::nullopt);
  EXPECT_EQ(find(can_zoom, "size").hint,
            "Näher heranzoomen (Zoom unter „Kamera“), bis das Board 60–90 % der Bildhöhe füllt.");
}

TEST(SetupCheckReport, FitAndOrientation) {
  // D = 340 px: one pixel per board millimetre.
  const Matrix3 h = frontal(1.0, 640, 360);
  auto items = setup_check_report(kGoodReport, h, 1280, 720, {}, std::nullopt);
  // Without an exposure value there is no light item, so five remain. The assertion also guards
  // the indexing below.
  ASSERT_EQ(items.size(), 5u);
  const char* keys[] = {"fit", "size", "frame", "angle", "orientation"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(items[i].key, keys[i]);
  EXPECT_EQ(items[0].level, SetupLevel::Green);
  // An rms of 0.5 px at one pixel per millimetre gives 0.5 mm.
  EXPECT_EQ(items[0].detail, "Ringe und Drähte auf 0.5 mm genau");
  EXPECT_EQ(items[0].hint, "");

  nlohmann::json seven = kGoodReport;
  // One octant fewer than the full eight is enough to drop the fit to Yellow and shorten its text.
  seven["report"]["octants"] = 7;
  auto y = setup_check_report(seven, h, 1280, 720, {}, std::nullopt);
  EXPECT_EQ(y[0].level, SetupLevel::Yellow);
  EXPECT_EQ(y[0].detail, "auf 0.5 mm genau");

  // With an empty report the fit counts as not measured, while the orientation stays Green as
  // chosen by hand.
  auto none = setup_check_report(nlohmann::json::object(), h, 1280, 720, {}, std::nullopt);
  EXPECT_EQ(none[0].level, SetupLevel::Yellow);
  EXPECT_EQ(none[0].detail, "nicht gemessen");
  EXPECT_EQ(none[4].level, SetupLevel::Green);
  EXPECT_EQ(none[4].detail, "20 von Hand gewählt");

  auto up = setup_check_report({{"report", {{"up_error_deg", 6.4}}}}, h, 1280, 720, {}, std::nullopt);
  EXPECT_EQ(up[4].level, SetupLevel::Yellow);
  // 6.4 degrees is shown rounded to 6.
  EXPECT_EQ(up[4].detail, "Board 6° gedreht im Bild");
  auto uncertain =
      setup_check_report({{"report", {{"up_error_deg", 1}, {"orientation_uncertain", true}}}}, h, 1280, 720, {}, {});
  // The uncertain flag decides the wording here, although an angle error of 1 degree is given too.
  EXPECT_EQ(uncertain[4].detail, "20 per Klick bestätigt");
  // A frontal view: every sector 18° wide, the number ring well inside.
  EXPECT_EQ(items[3].level, SetupLevel::Green);
  // Twenty equal sectors share 360°, hence 18° each.
  EXPECT_EQ(items[3].detail, "fast frontal (schmalstes Feld 18°)");
  EXPECT_EQ(items[2].level, SetupLevel::Green);
}

// Comparisons with NaN are false, so no threshold matches and each item falls through to its final
// case. The fit reads as not measured even though the report holds an rms value.
TEST(SetupCheckReport, NotANumberMatrixEndsInTheLastBranches) {
  const double n = std::nan("");
  const Matrix3 h{{{n, n, n}, {n, n, n}, {n, n, n}}};
  auto items = setup_check_report(kGoodReport, h, 1280, 720, {}, std::nullopt);
  EXPECT_EQ(find(items, "fit").detail, "nicht gemessen");
  EXPECT_EQ(find(items, "size").level, SetupLevel::Red);
  EXPECT_EQ(find(items, "size").detail, "Board füllt NaN % der Bildhöhe");
}

// The exposure is a power of two in seconds: 2^-7 s is 7.8125 ms, 2^-6 s is 15.625 ms and 2^-4 s
// is 62.5 ms. Passing a value also adds the sixth item.
TEST(SetupCheckReport, LightFromExposure) {
  const Matrix3 h = frontal(1.0, 640, 360);
  struct Case {
    std::int64_t exposure;
    SetupLevel level;
    const char* detail;
  } cases[] = {{-7, SetupLevel::Green, "Belichtung 7.8 ms"},
               {-6, SetupLevel::Yellow, "Belichtung 15.6 ms"},
               {-4, SetupLevel::Red, "Belichtung 62.5 ms"}};
  for (const auto& c : cases) {
    auto items = setup_check_report(kGoodReport, h, 1280, 720, {}, c.exposure);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[5].key, "light");
    EXPECT_EQ(items[5].level, c.level);
    EXPECT_EQ(items[5].detail, c.detail);
  }
}

TEST(SetupCheckRating, VerdictTitleAndItems) {
  // An empty list rates as YELLOW and not as perfect.
  EXPECT_EQ(setup_rating({}).dump(), R"({"items":[],"title":"Gut","verdict":"YELLOW"})");
  std::vector<SetupCheckItem> items = {{"fit", "Kalibrierung", SetupLevel::Green, "a", ""},
                                       {"light", "Licht", SetupLevel::Red, "b", "h"}};
  auto r = setup_rating(items);
  // A single red item outweighs the green one.
  EXPECT_EQ(r["verdict"], "RED");
  EXPECT_EQ(r["title"], "Verbesserbar");
  // In the JSON the item's label becomes "title" and its detail becomes "value".
  EXPECT_EQ(r["items"][1].dump(), R"({"hint":"h","key":"light","level":"RED","title":"Licht","value":"b"})");
  // Drops the red item, leaving only the green one.
  items.pop_back();
  EXPECT_EQ(setup_rating(items)["title"], "Perfekt kalibriert");
}

TEST(SetupCheckCircle, ProjectsEveryFiveDegrees) {
  const Matrix3 h = frontal(2.0, 100, 50);
  // The last two arguments are a half-open range of 5° steps. Index 0 lies at 0°, so x = 100 + 2 ×
  // 10 = 120; index 18 lies at 90°, so y = 50 + 20 = 70.
  auto pts = project_board_circle(h, 10.0, 0, 72);
  ASSERT_EQ(pts.size(), 72u);
  EXPECT_DOUBLE_EQ(pts[0].x, 120.0);
  EXPECT_NEAR(pts[18].y, 70.0, 1e-12);
  EXPECT_TRUE(project_board_circle(h, 10.0, 5, 5).empty());
  // The range may run past the full turn at 72; it still gives one point per index.
  EXPECT_EQ(project_board_circle(h, 10.0, 70, 74).size(), 4u);
}
