/*
 * Renders the calibration page in its automatic and manual modes with real fonts and saves one PNG
 * per mode and window size for a person to look at. The assertions only cover that the file could
 * be written and that the expected panel is present; wrong spacing or colours do not fail here.
 * Both tests feed the same synthetic camera frame and set the root's properties before signing in
 * to the page.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;

// A 1280 x 720 frame: a dark wall with a light disc where the board hangs.
Image board_frame() {
  const int w = 1280, h = 720;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      const double d = std::hypot(x - 640.0, y - 360.0);
      // Inside the radius of 300 the disc is cut into rings 30 px wide: a distance of 45 falls in
      // ring 1 and is light, 70 falls in ring 2 and is dark. Outside, the wall is 45 with 10 more
      // in blue.
      const std::uint8_t v = d < 300 ? (static_cast<int>(d / 30) % 2 ? 220 : 30) : 45;
      p[0] = v, p[1] = v, p[2] = static_cast<std::uint8_t>(v + (d < 300 ? 0 : 10)), p[3] = 255;
    }
  return Image::from_rgba(w, h, px.data());
}

// The automatic mode with six check rows, drawn with the real fonts; looked at by hand.
TEST(CalibrationPictures, AutomaticModeWithSixCheckRows) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "calibration";
  // Existing directories are no error here, so both tests can create the same one in either order.
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}, std::pair{1000, 660}}) {
    RootFixture f(static_cast<float>(w), static_cast<float>(h), RootFixture::Text::Real);
    MainWindow& m = f.root();
    m.camera_image.set(board_frame());
    // The aspect is a property of its own beside the image, so it has to be given the frame's 1280
    // by 720 as well.
    m.camera_aspect.set(1280.f / 720.f);
    m.app_state.set("review");
    // Literals are broken after an escape wherever the next letter is a hex digit, here the "f"
    // and the "b".
    m.status_text.set("Board gefunden. Pr\xC3\xBC" "fe die Ringe und \xC3\xBC" "bernimm die Kalibrierung.");
    m.setup_check_summary.set("Fast gut");
    m.setup_check_level.set(1);
    m.setup_check_rows.set(make_model(std::vector<SetupCheckLine>{
        {"Gr\xC3\xB6\xC3\x9F" "e / Zoom", "Board 62 % der Bildh\xC3\xB6he", "", 0},
        {"Board im Bild", "vollst\xC3\xA4ndig", "", 0},
        {"Blickwinkel", "18\xC2\xB0 von unten", "Kamera etwas h\xC3\xB6her setzen", 1},
        {"Sch\xC3\xA4rfe", "gut", "", 0},
        {"Licht", "ungleichm\xC3\xA4\xC3\x9Fig", "Seitliches Licht vermeiden", 1},
        {"Kalibrierung", "fehlt", "Kalibrierung \xC3\xBC" "bernehmen", 2}}));
    f.sign_in(2);
    // The size is part of the name, so the three runs do not overwrite each other, while a new
    // test run replaces the old pictures.
    const std::string name = "automatic_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    ASSERT_TRUE(f.window().save_png((dir / name).string()));
    EXPECT_TRUE(f.has_component("SetupCheckPanel")) << name;
  }
}

}  // namespace
}  // namespace arwk::ui

namespace arwk::ui {
namespace {

// The manual mode with four points, drawn with the real fonts; looked at by hand.
TEST(CalibrationPictures, ManualModeWithFourPoints) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "calibration";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}, std::pair{1000, 660}}) {
    uitest::RootFixture f(static_cast<float>(w), static_cast<float>(h), uitest::RootFixture::Text::Real);
    MainWindow& m = f.root();
    m.camera_image.set(board_frame());
    m.camera_aspect.set(1280.f / 720.f);
    m.manual_mode.set(true);
    m.app_state.set("calibrating");
    m.status_text.set("Manuelle Kalibrierung: vier Punkte auf die Au\xC3\x9F" "enkante des Doppelrings setzen.");
    // The points lie near the rim of the drawn disc: 0.74 of 1280 is about 307 px right of the
    // centre, and 0.1 of 720 is 288 px above it, against a radius of 300.
    m.manual_points.set(make_model(std::vector<ManualPoint>{
        {"20/1", 0.5f, 0.1f}, {"6/10", 0.74f, 0.5f}, {"3/19", 0.5f, 0.9f}, {"11/14", 0.26f, 0.5f}}));
    m.selected_manual_point.set(1);
    // The hint is shown in the lowest window only, where the column has the least room for it.
    if (h == 660) m.manual_hint_text.set("Punkt 4 liegt nicht auf dem Doppelring. Bitte nachjustieren.");
    f.sign_in(2);
    const std::string name = "manual_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    ASSERT_TRUE(f.window().save_png((dir / name).string()));
    EXPECT_TRUE(f.has_component("ManualCalibrationEditor")) << name;
  }
}

}  // namespace
}  // namespace arwk::ui
