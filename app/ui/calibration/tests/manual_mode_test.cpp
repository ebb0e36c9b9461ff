/*
 * Checks the manual calibration mode: the loupe's crop arithmetic, the editor column, and the
 * picture on which points are selected, placed and dragged. ManualFixture signs in with four
 * points, and the tests then drive pointer and keys and record what the root's callbacks receive.
 * The selected index is shared: chips and picture both set it, and the arrows and placements send
 * it along. Point indices count from 0 while labels count from 1. The recording handlers here do
 * not move the points, so a test that needs new positions sets a new model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/calibration/calibration_page.h"
#include "ui/calibration/loupe.h"
#include "ui/calibration/manual_editor.h"
#include "ui/calibration/manual_point_view.h"
#include "ui/runtime/keys.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

void press(RootFixture& f, std::string_view key) { f.window().key_press({std::string(key), {}, false}); }

ModelRc four_points() {
  return make_model(std::vector<ManualPoint>{
      {"20/1", 0.5f, 0.1f}, {"6/10", 0.9f, 0.5f}, {"3/19", 0.5f, 0.9f}, {"11/14", 0.1f, 0.5f}});
}

Image frame(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 200);
  // The fill value of 200 also went into the alpha bytes; every fourth byte from index 3 is raised
  // to 255 so that the grey is opaque.
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return Image::from_rgba(w, h, px.data());
}

TEST(Loupe, CropAndOffsetTable) {
  struct Case {
    int w, h;
    float fx, fy;
    int crop_x, crop_y;
    float ix, iy;
  };
  // The crop starts 42 px left of and 25 px above the point and is clamped to the picture. The
  // image offset then puts the point at the loupe's centre (156, 100) at a scale of 26/7. For 0.01
  // of 1280 the crop is clamped to 0 and the offset is 156 - 12.8 x 26/7 = 108.457. A picture of
  // size 0 yields the plain centre with no division trouble.
  const Case cases[] = {
      {1280, 720, 0.5f, 0.5f, 598, 335, 0, 7.142857f},
      {1280, 720, 0.01f, 0.01f, 0, 0, 108.457146f, 73.25714f},
      {1280, 720, 1, 1, 1196, 670, -156, -85.71429f},
      {1920, 1080, 0.25f, 0.75f, 438, 785, 0, 7.142857f},
      {64, 48, 0.5f, 0.5f, 0, 0, 37.142857f, 10.857142f},
      {0, 0, 0.3f, 0.7f, 0, 0, 156, 100},
      {1280, 720, 1279.f / 1280.f, 0.5f, 1196, 335, -152.2857f, 7.142857f},
  };
  for (const Case& c : cases) {
    const LoupeView v = loupe_view(c.fx, c.fy, c.w, c.h);
    EXPECT_EQ(v.crop_x, c.crop_x) << c.w << " " << c.fx;
    EXPECT_EQ(v.crop_y, c.crop_y) << c.w << " " << c.fy;
    EXPECT_NEAR(v.image_x, c.ix, 1e-4) << c.w << " " << c.fx;
    EXPECT_NEAR(v.image_y, c.iy, 1e-4) << c.w << " " << c.fy;
  }
  // Rounding half away from zero: 640.5 gives 641.
  EXPECT_EQ(loupe_crop(640.5f, 1280, 84, 42), 599);
}

struct ManualFixture {
  explicit ManualFixture(float w = 1280, float h = 800) : f(w, h, RootFixture::Text::Fixed) {
    // Everything is set before sign_in, so the page comes up in manual mode directly. There is no
    // camera image; the aspect alone gives the picture area its shape.
    f.root().manual_mode.set(true);
    f.root().manual_points.set(four_points());
    f.root().camera_aspect.set(16.f / 9.f);
    f.sign_in(2);
  }
  RootFixture f;
};

TEST(ManualMode, TheModeSwapsBothPairs) {
  // One flag exchanges the left and the right side together. A picture from one mode beside the
  // panel of the other would leave clicks and buttons that do not belong together.
  ManualFixture m;
  EXPECT_TRUE(m.f.has_component("ManualPointView"));
  EXPECT_TRUE(m.f.has_component("ManualCalibrationEditor"));
  EXPECT_FALSE(m.f.has_component("CalibrationImageView"));
  EXPECT_FALSE(m.f.has_component("AutoCalibrationPanel"));
  m.f.root().manual_mode.set(false);
  m.f.update();
  EXPECT_FALSE(m.f.has_component("ManualPointView"));
  EXPECT_TRUE(m.f.has_component("AutoCalibrationPanel"));
}

TEST(ManualMode, EditorGeometry) {
  ManualFixture m;  // page 1076 x 758: the column S = 722
  const Rect root = m.f.rect("ManualCalibrationEditor", 0);
  EXPECT_EQ(root, (Rect{204 + 1076 - 358, 60, 340, 722}));
  // Chips: "P1" 13 px -> 13 wide, preferred 41; 312 - 18 - 164 = 130 in quarters.
  const std::vector<nlohmann::json> chips = m.f.find(
      [](const nlohmann::json& it) { return it["component"] == "CalibrationPointMarker" && it["node"] == 0; });
  ASSERT_EQ(chips.size(), 4u);
  const Rect row = m.f.rect("ManualCalibrationEditor", 8);
  // Each chip gets its preferred 41 plus a quarter of the free 130, so 41 + 32.5 = 73.5. With gaps
  // of 6 the next one starts at 79.5, and 4 x 73.5 + 3 x 6 fills the 312 exactly.
  const float xs[4] = {0, 79.5f, 159, 238.5f};
  for (int i = 0; i < 4; ++i) {
    const Rect c = RootFixture::rect(chips[i]);
    EXPECT_FLOAT_EQ(c[0] - row[0], xs[i]) << i;
    EXPECT_FLOAT_EQ(c[2], 73.5f) << i;
    EXPECT_FLOAT_EQ(c[3], 40) << i;
  }
  // Arrows: labels 6.5 -> 7 wide, buttons 73.5 at the same places, labels centred.
  const Rect arrows = m.f.rect("ManualCalibrationEditor", 9);
  for (int j = 0; j < 4; ++j) {
    const Rect g = m.f.rect("ManualCalibrationEditor", 19 + j);
    EXPECT_FLOAT_EQ(g[0] - arrows[0], xs[j]) << j;
    EXPECT_FLOAT_EQ(g[2], 73.5f) << j;
    // kArrowFace holds the node number of each arrow's face; the label is the node after it, and
    // the click area used further down is at + 3.
    const Rect label = m.f.rect("ManualCalibrationEditor", ManualCalibrationEditor::kArrowFace[j] + 1);
    EXPECT_FLOAT_EQ(label[0] - g[0], (73.5f - 7) / 2) << j;
  }
  // Accept at S - 108, cancel at S - 40.
  EXPECT_FLOAT_EQ(m.f.rect("ManualCalibrationEditor", 4)[1] - root[1], 722 - 108);
  EXPECT_FLOAT_EQ(m.f.rect("ManualCalibrationEditor", 5)[1] - root[1], 722 - 40);
  // Loupe 312 x 200 with hairs and ring at its centre.
  const Rect loupe = m.f.rect("ManualCalibrationEditor", 7);
  EXPECT_FLOAT_EQ(loupe[2], 312);
  EXPECT_FLOAT_EQ(loupe[3], 200);
  // The ring is centred in the loupe: (312 - 18) / 2 = 147 and (200 - 18) / 2 = 91.
  EXPECT_EQ(m.f.rect("ManualCalibrationEditor", 17), (Rect{loupe[0] + 147, loupe[1] + 91, 18, 18}));
  EXPECT_EQ(m.f.item("ManualCalibrationEditor", 11)["label"], "PUNKT 1 \xC2\xB7 20/1");
}

TEST(ManualMode, LowWindowKeepsBothButtonsReachable) {
  ManualFixture m(1000, 660);  // page 618: the column S = 582
  // Spaces between the long runs give the text places to wrap, so the hint takes several lines and
  // presses on the column.
  m.f.root().manual_hint_text.set(std::string(60, 'h') + " " + std::string(60, 'i') + " " + std::string(60, 'j'));
  m.f.update();
  ASSERT_TRUE(m.f.has_component("HintText"));
  const Rect root = m.f.rect("ManualCalibrationEditor", 0);
  const Rect accept = m.f.rect("ManualCalibrationEditor", 4);
  const Rect cancel = m.f.rect("ManualCalibrationEditor", 5);
  EXPECT_LE(cancel[1] + cancel[3], root[1] + root[3] + 0.01f);
  EXPECT_FLOAT_EQ(cancel[1], root[1] + 582 - 40);
  // Both buttons are measured from the column's bottom, with the same 108 and 40 as in the high
  // window. The hint's height must therefore come out of the loupe and not push the buttons down.
  EXPECT_FLOAT_EQ(accept[1], root[1] + 582 - 108);
  EXPECT_LT(m.f.rect("ManualCalibrationEditor", 7)[3], 200);  // the loupe gave way
  // Both are reached by the pointer: cancel raises, accept is dimmed while the hint shows.
  int cancels = 0, accepts = 0;
  m.f.root().cancel_manual_calibration.set_handler([&] { ++cancels; });
  m.f.root().accept_manual_calibration.set_handler([&] { ++accepts; });
  m.f.click_item("ManualCalibrationEditor", 46);
  m.f.click_item("ManualCalibrationEditor", 42);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(accepts, 0);
  m.f.root().manual_hint_text.set("");
  m.f.update();
  // Clearing the hint is enough to enable accept again; the earlier click on the dimmed button is
  // not made up for, so the count is 1 and not 2.
  m.f.click_item("ManualCalibrationEditor", 42);
  EXPECT_EQ(accepts, 1);
  EXPECT_FLOAT_EQ(m.f.rect("ManualCalibrationEditor", 7)[3], 200);  // room again
}

TEST(ManualMode, ArrowsChipsAndAcceptKeys) {
  ManualFixture m;
  MainWindow& w = m.f.root();
  std::vector<std::vector<float>> drags;
  // The handler's arguments are the point's index and the step in x and y, kept as one row of
  // floats so the whole sequence can be compared at once.
  w.drag_manual_point.set_handler([&](int i, float dx, float dy) { drags.push_back({float(i), dx, dy}); });
  int accepts = 0;
  w.accept_manual_calibration.set_handler([&] { ++accepts; });
  // Chip "P3" by click, then Return on "P2" after Tab.
  const std::vector<nlohmann::json> areas = m.f.find(
      [](const nlohmann::json& it) { return it["component"] == "CalibrationPointMarker" && it["node"] == 4; });
  ASSERT_EQ(areas.size(), 4u);
  const Rect p3 = RootFixture::rect(areas[2]);
  // The click selects index 2, and the editor's heading must follow to "PUNKT 3".
  m.f.window().click(p3[0] + 5, p3[1] + 5);
  EXPECT_EQ(w.selected_manual_point.get(), 2);
  EXPECT_EQ(m.f.item("ManualCalibrationEditor", 11)["label"], "PUNKT 3 \xC2\xB7 3/19");
  m.f.frame();
  // The selection change starts colour fades on two chips. One frame starts them and 200 ms carry
  // them past their end before the colours are compared.
  m.f.clock().advance(200);
  const std::vector<nlohmann::json> faces = m.f.find(
      [](const nlohmann::json& it) { return it["component"] == "CalibrationPointMarker" && it["node"] == 1; });
  EXPECT_EQ(faces[0]["background"], "#161E2D");  // no longer selected
  EXPECT_EQ(faces[2]["background"], "#F05A5F");  // selected, the pointer still on it
  EXPECT_EQ(faces[2]["border_colour"], "#3EC6FF");  // and focused by the click
  m.f.click_item("ManualCalibrationEditor", ManualCalibrationEditor::kArrowFace[3] + 3);  // →
  m.f.click_item("ManualCalibrationEditor", ManualCalibrationEditor::kArrowFace[3] + 3);
  // Return repeats the arrow that was clicked last, because the click left the focus on it. That
  // makes the third step to the right.
  press(m.f, "\n");
  m.f.click_item("ManualCalibrationEditor", ManualCalibrationEditor::kArrowFace[1] + 3);  // ↑
  press(m.f, std::string(keys::kLeft));  // not taken
  // Each step is 0.5 on one axis, with up being negative y. Four entries and not five show that
  // the left arrow key moved nothing.
  EXPECT_EQ(drags, (std::vector<std::vector<float>>{{2, 0.5f, 0}, {2, 0.5f, 0}, {2, 0.5f, 0}, {2, 0, -0.5f}}));
  // The accept button: dimmed while there is a hint, rejecting click and keys.
  w.manual_hint_text.set("Punkt 2 liegt au\xC3\x9F" "erhalb");
  m.f.update();
  EXPECT_EQ(m.f.item("ManualCalibrationEditor", 4)["opacity"], 0.45);
  m.f.click_item("ManualCalibrationEditor", 42);
  // The focus is moved away to the shell, so the space further down can only reach the accept
  // button through the focus its next click gives.
  m.f.window().set_focus({ComponentWeak(m.f.root().app_shell_slot.instance()), 0});
  EXPECT_EQ(accepts, 0);
  w.manual_hint_text.set("");
  m.f.update();
  m.f.click_item("ManualCalibrationEditor", 42);
  press(m.f, " ");
  // One acceptance comes from the click and one from the space; the click made while the hint was
  // showing adds nothing.
  EXPECT_EQ(accepts, 2);
}

TEST(ManualMode, PointViewSelectsPlacesAndDrags) {
  ManualFixture m;
  MainWindow& w = m.f.root();
  std::vector<std::vector<float>> placed;
  w.place_manual_point.set_handler([&](int i, float x, float y) { placed.push_back({float(i), x, y}); });
  const Rect pic = m.f.rect("ManualPointView", 4);
  const float pw = pic[2], ph = pic[3];
  // Point 1 (index 1) lies at (0.9, 0.5).
  const float px = pic[0] + 0.9f * pw, py = pic[1] + 0.5f * ph;
  // The catch radius is 18 px with the limit excluded: 17.9 selects the point, 18 no longer does.
  // A press and release without a move in between selects and places nothing.
  m.f.window().pointer_move(px + 17.9f, py);
  m.f.window().pointer_press(px + 17.9f, py, PointerButton::Left);
  m.f.window().pointer_release(px + 17.9f, py, PointerButton::Left);
  EXPECT_EQ(w.selected_manual_point.get(), 1);
  EXPECT_TRUE(placed.empty());
  // 18 px away: not caught, the selected point is placed there.
  m.f.window().pointer_move(px + 18, py);
  m.f.window().pointer_press(px + 18, py, PointerButton::Left);
  // The press alone already places the point, before any move or release. Stopping here on a wrong
  // count protects the indexing below.
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0][0], 1);
  EXPECT_NEAR(placed[0][1], (0.9f * pw + 18) / pw, 1e-4);
  // A drag sends one place per move, also outside the picture (fractions not clamped).
  m.f.window().pointer_move(px + 30, py);
  m.f.window().pointer_move(pic[0] - 20, py);
  m.f.window().pointer_release(pic[0] - 20, py, PointerButton::Left);
  // One placement from the press and one from each of the two moves; the release adds none.
  ASSERT_EQ(placed.size(), 3u);
  // 20 px left of the picture gives a negative fraction. It is passed on as it is, so the receiver
  // has to cope with values outside 0 to 1.
  EXPECT_LT(placed[2][1], 0);
  // A right press neither selects nor places.
  m.f.window().click(pic[0] + 0.5f * pw, pic[1] + 0.1f * ph, PointerButton::Right);
  // The right press was aimed straight at point 0, so a handler that ignored the button would have
  // changed the selection.
  EXPECT_EQ(w.selected_manual_point.get(), 1);
  EXPECT_EQ(placed.size(), 3u);
  // Two points within reach: the lower index wins (points 0 and 2 moved close together).
  w.manual_points.set(make_model(std::vector<ManualPoint>{
      {"20/1", 0.5f, 0.5f}, {"6/10", 0.9f, 0.5f}, {"3/19", 0.51f, 0.5f}, {"11/14", 0.1f, 0.5f}}));
  m.f.update();
  // The click falls midway between 0.5 and 0.51, equally far from both points, so distance cannot
  // decide and the index has to.
  m.f.window().click(pic[0] + 0.505f * pw, pic[1] + 0.5f * ph);
  EXPECT_EQ(w.selected_manual_point.get(), 0);
  // The ring of the selected point in yellow, the others blue.
  const std::vector<nlohmann::json> rings =
      m.f.find([](const nlohmann::json& it) { return it["component"] == "ManualPointRow" && it["node"] == 0; });
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_EQ(rings[0]["border_colour"], "#FFE680");
  EXPECT_EQ(rings[1]["border_colour"], "#3EC6FF");
}

TEST(ManualMode, MarkerRingGeometry) {
  // A cell of 640 x 360 at 16:9: the ring of (0.5, 0.5) at (309, 169), 22 x 22.
  RootFixture f(204 + 640 + 394, 42 + 36 + 42 + 10 + 360, RootFixture::Text::Fixed);
  f.root().manual_mode.set(true);
  f.root().camera_aspect.set(16.f / 9.f);
  f.root().manual_points.set(make_model(std::vector<ManualPoint>{{"20/1", 0.5f, 0.5f}}));
  f.sign_in(2);
  const Rect pic = f.rect("ManualPointView", 4);
  // The window is sized backwards from the wanted picture: 204 + 394 + 640 across, and 42 + 36 +
  // 42 + 10 + 360 down for shell, margins, one-line card, gap and picture. At 16:9 the picture
  // then fills its cell without bars.
  EXPECT_FLOAT_EQ(pic[2], 640);
  EXPECT_FLOAT_EQ(pic[3], 360);
  const Rect ring = f.rect("ManualPointRow", 0);
  // The ring is centred on its point: 320 - 11 = 309 and 180 - 11 = 169.
  EXPECT_EQ((Rect{ring[0] - pic[0], ring[1] - pic[1], ring[2], ring[3]}), (Rect{309, 169, 22, 22}));
  EXPECT_EQ(f.item("ManualPointRow", 4)["label"], "1 \xC2\xB7 20/1");
}

TEST(ManualMode, LoupeDrawsNothingOutsideASmallPicture) {
  ManualFixture m;
  m.f.root().camera_image.set(frame(64, 48));
  m.f.root().manual_points.set(make_model(std::vector<ManualPoint>{{"20/1", 0.5f, 0.5f}}));
  m.f.update();
  const Rect loupe = m.f.rect("ManualCalibrationEditor", 7);
  const Rect image = m.f.rect("ManualCalibrationEditor", 14);
  // 64 px are fewer than the crop's 84, so the crop starts at 0 and the point's 32 px give 156 -
  // 32 x 26/7 = 37.14. The image therefore begins inside the loupe and also ends inside it.
  EXPECT_NEAR(image[0] - loupe[0], 37.142857f, 1e-3);
  const std::vector<std::uint8_t> px = m.f.window().render_rgba();
  const int W = 1280;
  auto at = [&](float x, float y) {
    // Coordinates are cut to whole pixels, and the row length must equal the fixture's default
    // width of 1280 or the samples come from the wrong rows.
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Inside the picture's part: the frame's grey; right of its 64 pixels (64 x 26/7 = 237.7
  // px from the image's left edge): the loupe's own background #080B10.
  EXPECT_EQ(at(image[0] + 100, image[1] + 60), (std::array<int, 3>{200, 200, 200}));
  // Both samples lie 60 px below the image's top, about 71 px down in the loupe, clear of the
  // hairs and the ring around its centre. The second is at about 297 of 312, still within the
  // loupe but past the picture.
  EXPECT_EQ(at(image[0] + 260, image[1] + 60), (std::array<int, 3>{0x08, 0x0B, 0x10}));
}

}  // namespace
}  // namespace arwk::ui
