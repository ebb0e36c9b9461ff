#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "calibration/board_orientation.h"
#include "calibration/board_pattern.h"
#include "calibration/calibrate.h"
#include "calibration_scenes.h"
#include "engine/json_points.h"

namespace arwk {
namespace {

using nlohmann::json;

Matrix3 scaled_board(const Matrix3& h, double f) {
  Matrix3 out = h;
  for (size_t i = 0; i < 3; ++i) {
    out[i][0] *= f;
    out[i][1] *= f;
  }
  return out;
}

struct Images {
  std::string name;
  cv::Mat image;
  Matrix3 truth;
};

std::vector<Images> boards() {
  std::vector<Images> out;
  for (const scene::LightKind light : {scene::LightKind::ring, scene::LightKind::ceiling}) {
    const testing::CalibrationScene s = testing::render_for_calibration(
        testing::calibration_spec({{1280, 720}, 45.0, 210.0, light, 3.0, 80, 61}), "rendered");
    out.push_back({light == scene::LightKind::ring ? "rendered ring" : "rendered ceiling", s.image, s.truth});
  }
  const std::filesystem::path dir = std::filesystem::path(ARWK_SOURCE_DIR) / ".." / "shared" / "realboard";
  if (std::filesystem::exists(dir / "truth.json")) {
    std::ifstream in(dir / "truth.json");
    const json truth = json::parse(in);
    for (const json& p : truth["photos"])
      out.push_back({p["file"], cv::imread((dir / p["file"].get<std::string>()).string()), matrix3_from_json(p["board_to_image"])});
  }
  return out;
}

// The true homography shows the board's colours; one turned by a sector, or shrunk so that the
// double lands on the treble, does not, though its wires lie on wires.
TEST(BoardPattern, OnlyTheTrueBoardShowsItsColours) {
  for (const Images& b : boards()) {
    const BoardPatternCheck good = check_board_pattern(b.image, b.truth);
    EXPECT_TRUE(good.passes()) << b.name << " " << good.matched << "/" << good.checked;
    EXPECT_GE(good.checked, 50) << b.name;
    for (const Matrix3& wrong : {rotate_by_sectors(b.truth, 1), rotate_by_sectors(b.truth, 19),
                                 scaled_board(b.truth, 107.0 / 170.0), scaled_board(b.truth, 170.0 / 107.0)}) {
      const BoardPatternCheck bad = check_board_pattern(b.image, wrong);
      EXPECT_FALSE(bad.passes()) << b.name << " " << bad.matched << "/" << bad.checked;
    }
    // Turned by a sector, the colours fit the other phase.
    EXPECT_TRUE(check_board_pattern(b.image, rotate_by_sectors(b.truth, 1), 1).passes()) << b.name;
  }
}

TEST(BoardPattern, BoardOutsideTheImageIsNotChecked) {
  const cv::Mat image(480, 640, CV_8UC3, cv::Scalar(40, 40, 160));
  const Matrix3 away{{{1.0, 0.0, 5000.0}, {0.0, 1.0, 5000.0}, {0.0, 0.0, 1.0}}};
  const BoardPatternCheck c = check_board_pattern(image, away);
  EXPECT_EQ(c.checked, 0);
  EXPECT_FALSE(c.passes());
}

// A marker homography turned by one sector refines onto the wires and passes the edge gate,
// but its beds show the wrong colours: refused, not accepted.
TEST(BoardPattern, MarkerHomographyTurnedBySectorIsRefused) {
  const testing::CalibrationScene s = testing::render_for_calibration(
      testing::calibration_spec({{1280, 720}, 35.0, 180.0, scene::LightKind::ring, 2.0, 0, 62}), "turned");
  const json reply = calibrate_board(s.image, {{"initial", matrix3_to_json(rotate_by_sectors(s.truth, 1))}});
  EXPECT_TRUE(reply["refined"].get<bool>()) << reply.dump();
  EXPECT_FALSE(reply["accepted"].get<bool>());
  const std::string rejection = reply.value("rejection", "");
  EXPECT_EQ(rejection.rfind("BOARD_PATTERN_MISMATCH: nur ", 0), 0u) << rejection;
  EXPECT_NE(rejection.find(" Feldern zeigen durch die Kalibrierung die Farben der Scheibe (mindestens 80 %)"), std::string::npos)
      << rejection;

  // The colour method told that the 1 is up labels the 1 as the 20: refused as well.
  const json up = calibrate_board(s.image, {{"up_deg", -72.0}});
  EXPECT_FALSE(up["accepted"].get<bool>()) << up.dump();
  EXPECT_EQ(up.value("rejection", "").rfind("BOARD_PATTERN_MISMATCH: ", 0), 0u) << up.value("rejection", "");
}

}  // namespace
}  // namespace arwk
