#include <gtest/gtest.h>

#include <filesystem>

#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;

std::array<int, 4> pixel(const std::vector<std::uint8_t>& px, int width, int x, int y) {
  const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The signed-in frame around a stand-in page, drawn with the real fonts, at the two sizes
// the program is used at; the pictures go to the test output folder.
TEST(FramePicture, SignedInFrameAtTwoSizes) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "shell";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
    RootFixture f(static_cast<float>(w), static_cast<float>(h), RootFixture::Text::Real);
    MainWindow& root = f.root();
    root.app_version.set("0.1.12");
    root.account_name.set("Lena Baumgartner");
    root.web_game_status_text.set("Mit dem Web-Spiel verbunden: Board 2 bereit");
    root.connection_state.set(0);
    root.camera_status_level.set(1);
    f.sign_in(1);
    const std::string path = (dir / ("signed_in_" + std::to_string(w) + "x" + std::to_string(h) + ".png")).string();
    ASSERT_TRUE(f.window().save_png(path));
    const std::vector<std::uint8_t> px = f.window().render_rgba();
    EXPECT_EQ(pixel(px, w, w / 2, 20), (std::array<int, 4>{0x08, 0x0B, 0x12, 255}));   // title bar
    EXPECT_EQ(pixel(px, w, 100, h - 200), (std::array<int, 4>{0x0D, 0x12, 0x1C, 255}));  // sidebar
    EXPECT_EQ(pixel(px, w, 203, h / 2), (std::array<int, 4>{0x1B, 0x23, 0x33, 255}));   // its border line
    EXPECT_EQ(pixel(px, w, w - 8, h - 40), (std::array<int, 4>{0x0B, 0x0F, 0x17, 255}));  // page margin
    EXPECT_EQ(pixel(px, w, 13, 42 + 64 + 22), (std::array<int, 4>{0xE5, 0x48, 0x4D, 255}));  // selection bar of "Spielen"
    EXPECT_EQ(pixel(px, w, 0, h / 2), (std::array<int, 4>{0x26, 0x31, 0x46, 255}));  // frame line
  }
}

}  // namespace
}  // namespace arwk::ui
