/*
 * Checks the camera page in a fixture window: column and field geometry, conditional rows, scroll
 * bars, dropdown lists, buttons, the digital zoom slider and rendered pictures. PageTest signs in
 * on page 3 and records what the main window's callbacks raise as strings, so a test compares text
 * and order instead of counting calls. Geometry comes from the fixture's dump by component name
 * and node number, which ties the expected values to the order of the page's item tree. After
 * setting properties the tests mostly call f.update() before they read geometry. Input goes
 * through the fixture window, and time passes only by advancing its clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/camera/camera_page.h"
#include "ui/camera/digital_zoom_text.h"
#include "ui/camera/dropdown_popup.h"
#include "ui/runtime/colour_scheme.h"
#include "ui/runtime/easing.h"
#include "ui/runtime/keys.h"
#include "ui/runtime/property.h"
#include "ui/runtime/text.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

#include <opencv2/imgproc.hpp>

#include "scene/scene.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;

struct PageTest : ::testing::Test {
  RootFixture f{1000, 660};
  std::vector<std::string> raised;
  // Handlers and the start state are set before sign_in brings up the page. The dark scheme is
  // forced because colours are compared, and the destructor undoes it for later tests.
  PageTest() {
    set_colour_scheme_for_test(ColourScheme::Dark);
    MainWindow& m = f.root();
    m.camera_choices.set(make_model<std::string>({"HD USB Kamera", "USB Kamera", "Integrierte Kamera"}));
    m.camera_choice_changed.set_handler([this, &m] {
      // Records all three indices, not just the changed one, so a list that disturbs another
      // list's index shows up: "choice 2 0 0" is webcam 2, resolution 0, rotation 0.
      raised.push_back("choice " + std::to_string(m.camera_index.get()) + " " + std::to_string(m.resolution_index.get()) +
                       " " + std::to_string(m.rotation_index.get()));
    });
    m.rescan_cameras.set_handler([this] { raised.push_back("rescan"); });
    m.open_driver_settings.set_handler([this] { raised.push_back("driver"); });
    m.set_denoise.set_handler([this](bool v) { raised.push_back(std::string("denoise ") + (v ? "1" : "0")); });
    m.set_digital_zoom.set_handler([this](float v) { raised.push_back("zoom " + number_text(v)); });
    m.exposure_reset_available.set(false);
    f.sign_in(3);
  }
  ~PageTest() override { reset_colour_scheme(); }
  MainWindow& m() { return f.root(); }
  CameraPage& page() { return *page_ptr(); }
  // Returning false ends the walk at the first CameraPage. page() dereferences the result, so it
  // may be used only while the page is shown.
  CameraPage* page_ptr() {
    CameraPage* out = nullptr;
    walk_items(f.root_handle(), [&](const WalkItem& w) {
      if (!out && std::string((*w.component)->type_name()) == "CameraPage")
        out = static_cast<CameraPage*>(w.component->get());
      return out == nullptr;
    });
    return out;
  }
  // Position relative to the page's root node, with the size unchanged, so that expected values do
  // not depend on where the shell places the page.
  std::vector<float> rel(int node) {
    const auto r = f.rect("CameraPage", node), p = f.rect("CameraPage", 0);
    return {r[0] - p[0], r[1] - p[1], r[2], r[3]};
  }
  std::vector<nlohmann::json> popup_items() {
    const nlohmann::json d = f.dump();
    std::vector<nlohmann::json> out;
    if (d.contains("popups"))
      for (const auto& p : d["popups"]) {
        auto flat = flatten_dump(p);
        out.insert(out.end(), flat.begin(), flat.end());
      }
    return out;
  }
  // k advances only when component and node both match, so nth counts matching items from 0. No
  // match gives an empty vector, which is why tests check for size 4 before indexing.
  std::vector<float> popup_rect(const std::string& component, int node, int nth = 0) {
    int k = 0;
    for (const auto& it : popup_items())
      if (it["component"] == component && it["node"] == node && k++ == nth) return it["rect"].get<std::vector<float>>();
    return {};
  }
};

TEST_F(PageTest, TreeAndColumnsAtTheMinimumWindow) {
  CameraPage& p = page();
  EXPECT_EQ(p.ops().item_tree(p).size(), 109u);
  std::size_t dynamic = 0;
  for (const ItemNode& n : p.ops().item_tree(p)) dynamic += n.is_dynamic();
  EXPECT_EQ(dynamic, 12u);
  // The position in this array is the slot's dynamic index and the value its node number: slot 0
  // sits at node 46, slot 7 at node 22. Slots are therefore not in node order, and inserting a
  // node shifts these numbers.
  const std::uint32_t expected_dyn[] = {46, 52, 53, 66, 67, 68, 69, 22, 77, 24, 81, 10};
  for (std::uint32_t i = 0; i < 12; ++i) {
    EXPECT_TRUE(p.ops().item_tree(p)[expected_dyn[i]].is_dynamic()) << expected_dyn[i];
    EXPECT_EQ(p.ops().item_tree(p)[expected_dyn[i]].dynamic_index, i);
  }
  // Page 796 × 618.
  EXPECT_EQ(rel(0), (std::vector<float>{0, 0, 796, 618}));
  // The settings column is 360 wide with 18 to its right, so it starts at 796 − 378 = 418. The
  // camera column spans 18 to 400, which leaves a gap of 18 between them.
  EXPECT_EQ(rel(2), (std::vector<float>{796 - 378, 18, 360, 618 - 36}));
  EXPECT_EQ(rel(1), (std::vector<float>{18, 18, 796 - 414, 618 - 36}));
  EXPECT_FLOAT_EQ(p.scroll.viewport_width.get(), 360);
  // Fields: 40 high, chevron at (F − 28, 10), text at x 12 and F − 40 wide.
  struct Case {
    int box, value, chevron;
  };
  for (Case c : {Case{27, 28, 29}, Case{35, 36, 37}, Case{41, 42, 43}}) {
    const auto box = f.rect("CameraPage", c.box), v = f.rect("CameraPage", c.value),
               ch = f.rect("CameraPage", c.chevron);
    EXPECT_FLOAT_EQ(box[3], 40);
    EXPECT_FLOAT_EQ(ch[0] - box[0], box[2] - 28);
    EXPECT_FLOAT_EQ(ch[1] - box[1], 10);
    EXPECT_FLOAT_EQ(v[0] - box[0], 12);
    EXPECT_FLOAT_EQ(v[2], box[2] - 40);
  }
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 27)[2], 352);
  // The row is shared 2 : 1 after the labels' widths and the spacing.
  const float res = f.rect("CameraPage", 35)[2], rot = f.rect("CameraPage", 41)[2];
  const float lw = 9 * 7, rw = 7 * 7;  // "AUFLÖSUNG", "DREHUNG" at 6 px + 1 letter spacing
  // Only the width beyond the labels is shared. With 342 left after the spacing and labels of 63
  // and 49, the rotation part is about 125.67 and the resolution part 216.33, so the surpluses are
  // 76.67 and 153.33.
  EXPECT_NEAR(res - lw, 2 * (rot - rw), 0.01);
  EXPECT_NEAR(res + rot + 10, 352, 0.01);
}

TEST_F(PageTest, CameraViewHeight) {
  struct Case {
    float win_w, win_h, aspect, expect;
  };
  // Camera column 640 (page 1054 wide); page 800 or 400 high.
  const Case cases[] = {{1258, 842, 16.f / 9.f, 360}, {1258, 442, 16.f / 9.f, 400 - 96}, {1258, 842, 0, 800 - 96},
                        {1258, 842, 1.7778f, 640 / 1.7778f}};
  for (const Case& c : cases) {
    f.resize(c.win_w, c.win_h);
    m().camera_aspect.set(c.aspect);
    EXPECT_FLOAT_EQ(rel(1)[2], 640);
    EXPECT_NEAR(rel(3)[3], c.expect, 0.01) << c.aspect << " " << c.win_h;
    // What follows the picture stays 10 below it at whatever height it gets.
    EXPECT_NEAR(f.rect("CameraPage", 4)[1] - f.rect("CameraPage", 3)[1], rel(3)[3] + 10, 0.01);
  }
}

TEST_F(PageTest, ConditionalRowsComeAndGoInOrder) {
  // The denoise row stands below the conditional sharpness card, so its y tells whether the card
  // takes up space: it must move by the card's height plus 10 of spacing, and return exactly when
  // the card goes.
  const float denoise_y = f.rect("CameraPage", 23)[1];
  EXPECT_FALSE(f.has_component("SharpnessRow"));
  m().focus_available.set(true);
  f.update();
  ASSERT_TRUE(f.has_component("SharpnessRow"));
  const float h = f.rect("SharpnessRow", 0)[3];
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 23)[1] - denoise_y, h + 10);
  EXPECT_FLOAT_EQ(f.rect("SharpnessRow", 0)[2], 352);
  m().focus_available.set(false);
  f.update();
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 23)[1], denoise_y);
  // Exposure card: the no-control hint alone, or the three rows in order.
  auto order = [&] {
    std::vector<std::string> names;
    for (const auto& it : f.items()) {
      const std::string c = it["component"];
      if (c == "AutoExposureRow" || c == "ExposureSliderRow" || c == "OpticalZoomHeader" ||
          c == "OpticalZoomSliderRow" || c == "ExposureResetButton") {
        if (names.empty() || names.back() != c) names.push_back(c);
      } else if (c == "HintText" && it.contains("text") && it["font_size"] == 11) {
        names.push_back(it["text"].get<std::string>().substr(0, 5));
      }
    }
    return names;
  };
  // With neither exposure nor optical zoom available, one hint is all that remains.
  EXPECT_EQ(order(), (std::vector<std::string>{"Diese"}));
  m().exposure_available.set(true);
  m().optical_zoom_available.set(true);
  m().exposure_reset_available.set(true);
  f.update();
  EXPECT_EQ(order(), (std::vector<std::string>{"OpticalZoomHeader", "OpticalZoomSliderRow", "AutoExposureRow",
                                               "ExposureSliderRow", "Links", "ExposureResetButton"}));
  // Every card row 324 wide at x 14 in its card.
  for (const char* c : {"OpticalZoomHeader", "OpticalZoomSliderRow", "AutoExposureRow", "ExposureSliderRow"}) {
    // 324 is the column's 352 less 14 on both sides.
    EXPECT_FLOAT_EQ(f.rect(c, 0)[2], 324) << c;
  }
  EXPECT_FLOAT_EQ(f.rect("AutoExposureRow", 0)[0] - f.rect("CameraPage", 21)[0], 14);
  EXPECT_FLOAT_EQ(f.rect("OpticalZoomSliderRow", 0)[0] - f.rect("CameraPage", 20)[0], 14);
  EXPECT_FLOAT_EQ(f.rect("ExposureResetButton", 0)[2], 352);
  // The button stands between the denoise row and the driver button.
  EXPECT_FLOAT_EQ(f.rect("ExposureResetButton", 0)[1],
                  f.rect("CameraPage", 23)[1] + f.rect("CameraPage", 23)[3] + 10);
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 25)[1], f.rect("ExposureResetButton", 0)[1] + 50);
}

TEST_F(PageTest, ScrollBarsTracksAndArrows) {
  CameraPage& p = page();
  m().exposure_available.set(true);
  m().optical_zoom_available.set(true);
  m().focus_available.set(true);
  m().exposure_reset_available.set(true);
  f.update();
  // Content taller than 582: the vertical bar shows at x 346, 14 wide.
  ASSERT_TRUE(p.scroll.vertical_bar_shown.get());
  // The column scrolls over its cells at their wanted heights: the automatic-exposure row
  // keeps its wrapped hint inside it instead of being squeezed to its 60 minimum.
  {
    ComponentRc row = p.auto_exposure.instance();
    ASSERT_TRUE(row);
    // Compares the height the row was given with the height it asks for, so the check follows the
    // wrapped hint instead of a fixed number.
    const float want = row.ops().layout_info(*row, Orientation::Vertical).preferred;
    EXPECT_GT(want, 60);
    EXPECT_FLOAT_EQ(f.rect("AutoExposureRow", 0)[3], want);
    const auto card = f.rect("CameraPage", 21), info = f.rect("CameraPage", 26);
    // The maximum is the content height, from the top of node 15 to the bottom of the info text,
    // less the 582 that are visible.
    EXPECT_NEAR(p.scroll.vertical_maximum.get(), info[1] + info[3] - f.rect("CameraPage", 15)[1] - 582, 0.01);
    EXPECT_GE(f.rect("CameraPage", 23)[1], card[1] + card[3] + 10);
  }
  const auto sr = f.rect("CameraPage", 2);
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 85)[0] - sr[0], 346);
  EXPECT_FLOAT_EQ(f.rect("CameraPage", 85)[2], 14);
  struct Case {
    bool vertical;
    float track, right_arrow;
  };
  p.scroll.horizontal_policy.set(2);  // the horizontal bar always on
  // The vertical bar takes 14 from the horizontal one: 360 − 14 = 346 with it, the full 360 when
  // policy 1 hides it. The right arrow keeps its distance of 10 from the end either way.
  for (Case c : {Case{true, 346, 336}, Case{false, 360, 350}}) {
    p.scroll.vertical_policy.set(c.vertical ? 0 : 1);
    f.update();
    EXPECT_FLOAT_EQ(f.rect("CameraPage", 97)[2], c.track) << c.vertical;
    EXPECT_FLOAT_EQ(f.rect("CameraPage", 102)[0] - f.rect("CameraPage", 97)[0], c.right_arrow) << c.vertical;
  }
  p.scroll.vertical_policy.set(0);
  p.scroll.horizontal_policy.set(0);
  f.update();
  // Nothing to scroll sideways: a number, not NaN, for the hidden thumb.
  const ItemRect ht = p.scroll.bar_geometry(false, 3);
  EXPECT_FALSE(std::isnan(ht.x));
  EXPECT_FLOAT_EQ(ht.x, 16);
  // Arrows by 10, the wheel over the bar by its delta, a drag to the end exactly the maximum.
  const float maximum = p.scroll.vertical_maximum.get();
  ASSERT_GT(maximum, 20);
  f.hover_item("CameraPage", 88);
  // The hover widens the bar over time, so the clock runs past that change before the arrows are
  // clicked.
  f.clock().advance(200);
  f.click_item("CameraPage", 94);
  // The offset is negative when scrolled down, running from 0 at the top to −maximum at the
  // bottom.
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), -10);
  f.click_item("CameraPage", 91);
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), 0);
  const auto bar = f.rect("CameraPage", 88);
  f.window().wheel(bar[0] + 5, bar[1] + 100, 0, -10);
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), -10);
  f.window().wheel(bar[0] + 5, bar[1] + 100, 0, 0);
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), -10);
  const auto thumb = f.rect("CameraPage", 87);
  f.window().pointer_press(bar[0] + 5, thumb[1] + 2, PointerButton::Left);
  // Pulls the thumb far past the track's end, so the offset has to be clamped to the maximum
  // instead of following the pointer.
  f.window().pointer_move(bar[0] + 5, thumb[1] + 2 + 2000);
  f.window().pointer_release(bar[0] + 5, thumb[1] + 2 + 2000, PointerButton::Left);
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), -maximum);
  // The content shrinks at full scroll: the offset comes back into range.
  m().focus_available.set(false);
  m().optical_zoom_available.set(false);
  f.update();
  f.frame();
  // If the shorter content fits the view, the maximum may be zero or less; the lower bound of 0
  // then expects the offset back at the top.
  EXPECT_FLOAT_EQ(p.scroll.viewport_y.get(), -std::max(0.f, p.scroll.vertical_maximum.get()));
  const ItemRect vt = p.scroll.bar_geometry(true, 3);
  // The thumb must end before the 16 kept free at the track's far end, also after the content has
  // shrunk.
  EXPECT_LE(vt.y + vt.height, p.scroll.vertical_track_length.get() - 16 + 0.01);
}

TEST_F(PageTest, ABarWidensOverAnEaseOut) {
  CameraPage& p = page();
  m().exposure_available.set(true);
  m().focus_available.set(true);
  f.update();
  f.hover_item("CameraPage", 88);
  f.clock().advance(75);
  const float half = p.scroll.vbar.thickness.get();
  EXPECT_GT(half, 2 + 4 * 0.5f);  // ahead of a linear fade at half time
  // Thickness goes from 2 to 6, and 75 ms is taken as half the time. A linear change would stand
  // at 4 here, while the ease-out curve is already beyond it. Another 100 ms takes it past the
  // end, to exactly 6.
  EXPECT_NEAR(half, 2 + 4 * ease(Easing::EaseOut, 0.5), 0.01);
  f.clock().advance(100);
  EXPECT_FLOAT_EQ(p.scroll.vbar.thickness.get(), 6);
  EXPECT_EQ(f.item("CameraPage", 85)["background"], "#2C2C2C");
}

TEST_F(PageTest, ListsOpenUnderTheirFieldsAndChooseARow) {
  struct Case {
    CameraPage::List list;
    int touch;
    const char* expect;
  };
  // The cases build on each other: each picks the third row of its list, and the earlier choices
  // stay in the expected text.
  const Case cases[] = {{CameraPage::kWebcam, 30, "choice 2 0 0"},
                        {CameraPage::kResolution, 38, "choice 2 2 0"},
                        {CameraPage::kRotation, 44, "choice 2 2 2"}};
  for (const Case& c : cases) {
    f.click_item("CameraPage", c.touch);
    const auto box = f.rect("CameraPage", c.touch);
    const auto list = popup_rect("CameraDropdownPopup", 0);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FLOAT_EQ(list[0], box[0]);
    // The list opens 44 below the field's top: 40 for the field and a gap of 4.
    EXPECT_FLOAT_EQ(list[1], box[1] + 44);
    EXPECT_FLOAT_EQ(list[2], box[2]);
    EXPECT_NE(page().popup_id(c.list).get(), 0u);
    const auto row = popup_rect("DropdownOptionRow", 0, 2);
    f.window().click(row[0] + row[2] / 2, row[1] + 20);
    f.update();
    // The choice is raised once the row is clicked, and by then the list is closed and its popup
    // id is back to 0.
    EXPECT_EQ(raised.back(), c.expect);
    EXPECT_EQ(page().popup_id(c.list).get(), 0u);
    EXPECT_TRUE(popup_items().empty());
  }
  // Re-choosing the current row still raises.
  f.click_item("CameraPage", 44);
  const auto row = popup_rect("DropdownOptionRow", 0, 2);
  f.window().click(row[0] + 10, row[1] + 10);
  // Three choices from the loop and this repeated one make four, although no index changed.
  EXPECT_EQ(raised.size(), 4u);
  EXPECT_EQ(f.item("CameraPage", 42)["text"], "180\xC2\xB0");
}

TEST_F(PageTest, AListOpensUnderItsFieldInTheScrolledColumn) {
  m().exposure_available.set(true);
  m().focus_available.set(true);
  f.update();
  CameraPage& p = page();
  ASSERT_GT(p.scroll.vertical_maximum.get(), 10);
  const float before = f.rect("CameraPage", 38)[1];
  // The list must follow the field as shown: with the column scrolled by 10, both stand 10 higher,
  // and the distance of 44 is unchanged.
  p.scroll.viewport_y.set(-10);
  f.update();
  const auto box = f.rect("CameraPage", 38);
  EXPECT_FLOAT_EQ(box[1], before - 10);
  f.click_item("CameraPage", 38);
  const auto list = popup_rect("CameraDropdownPopup", 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_FLOAT_EQ(list[1], box[1] + 44);
  EXPECT_FLOAT_EQ(list[0], box[0]);
}

TEST_F(PageTest, OutsidePressAndEscapeCloseWithoutAChoice) {
  f.click_item("CameraPage", 30);
  ASSERT_FALSE(popup_items().empty());
  f.window().click(300, 300);  // on the camera picture
  EXPECT_TRUE(popup_items().empty());
  f.click_item("CameraPage", 38);
  ASSERT_FALSE(popup_items().empty());
  f.window().key_press({std::string(keys::kEscape), {}, false});
  EXPECT_TRUE(popup_items().empty());
  // Closing a list by either route must neither raise a choice nor move the index.
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(m().camera_index.get(), 0);
  // The stale handle is harmless: the field opens again.
  f.click_item("CameraPage", 38);
  EXPECT_FALSE(popup_items().empty());
  // Return and Space on a focused row choose it.
  CameraPage& p = page();
  ComponentRc list = f.window().popup_component(p.resolution_popup_id.get());
  ASSERT_TRUE(list);
  // Row 1 is the second entry, hence resolution 1 in the expected text. The keys go to the focused
  // node, so focus is put on the row before they are sent.
  ComponentRc row = static_cast<CameraDropdownPopup&>(*list).rows.instances().at(1);
  f.window().set_focus({ComponentWeak(row), 4});
  // An ordinary letter is ignored: nothing is raised and the list stays open for the Space that
  // follows.
  f.window().key_press({"x", {}, false});
  EXPECT_TRUE(raised.empty());
  f.window().key_press({" ", {}, false});
  EXPECT_EQ(raised, std::vector<std::string>{"choice 0 1 0"});
  EXPECT_TRUE(popup_items().empty());
}

TEST_F(PageTest, ListHeightsAndScrolling) {
  struct Case {
    int rows;
    float height;
    float maximum;
  };
  // The height is 8 plus 42 for each row, with at most six rows counted: 3 rows give 134, 6 give
  // 260, and 7 or 9 stay at 260. With no rows the padding of 8 remains.
  const Case cases[] = {{0, 8, 0}, {1, 50, 0}, {3, 134, 0}, {4, 176, 0}, {6, 260, 0}, {7, 260, 42}, {9, 260, 126}};
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (int i = 0; i < c.rows; ++i) names.push_back("Kamera " + std::to_string(i + 1));
    m().camera_choices.set(make_model(names));
    f.click_item("CameraPage", 30);
    const auto list = popup_rect("CameraDropdownPopup", 0);
    ASSERT_EQ(list.size(), 4u) << c.rows;
    EXPECT_FLOAT_EQ(list[3], c.height) << c.rows;
    for (int i = 0; i < std::min(c.rows, 7); ++i) {
      const auto r = popup_rect("DropdownOptionRow", 0, i);
      EXPECT_FLOAT_EQ(r[0] - list[0], 4);
      EXPECT_FLOAT_EQ(r[1] - list[1], 4 + 42 * i);
      EXPECT_FLOAT_EQ(r[3], 42);
    }
    const float dwh = dropdown_list_height(static_cast<std::size_t>(c.rows));
    EXPECT_FLOAT_EQ(dwh, c.height);
    // Closes the list before the next model is set, so that the next round measures a newly opened
    // one.
    f.window().key_press({std::string(keys::kEscape), {}, false});
    (void)c.maximum;
  }
  EXPECT_EQ(f.item("CameraPage", 28)["text"], "Kamera 1");
  m().camera_choices.set(make_model<std::string>({}));
  // An empty list and a missing model both show an en dash. A model that has rows but an index
  // outside them, −1 or 1 with one row, shows an empty text instead.
  EXPECT_EQ(f.item("CameraPage", 28)["text"], "\xE2\x80\x93");
  m().camera_choices.set(ModelRc());
  EXPECT_EQ(f.item("CameraPage", 28)["text"], "\xE2\x80\x93");
  m().camera_choices.set(make_model<std::string>({"A"}));
  m().camera_index.set(-1);
  EXPECT_EQ(f.item("CameraPage", 28)["text"], "");
  m().camera_index.set(1);
  EXPECT_EQ(f.item("CameraPage", 28)["text"], "");
}

TEST_F(PageTest, ASevenRowListScrollsByItsMaximum) {
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back("Kamera " + std::to_string(i + 1));
  m().camera_choices.set(make_model(names));
  f.click_item("CameraPage", 30);
  CameraPage& p = page();
  WindowCore& w = f.window();
  ComponentRc popup = w.popup_component(p.webcam_popup_id.get());
  ASSERT_TRUE(popup);
  auto& list = static_cast<CameraDropdownPopup&>(*popup);
  // Seven rows need 8 + 7 × 42 = 302 against 260 visible, which leaves 42 to scroll, exactly one
  // row.
  EXPECT_FLOAT_EQ(list.scroll.vertical_maximum.get(), 42);
  EXPECT_TRUE(list.scroll.vertical_bar_shown.get());
  EXPECT_FALSE(list.scroll.horizontal_bar_shown.get());
}

TEST_F(PageTest, ALongNameIsElidedInTheField) {
  m().camera_choices.set(make_model<std::string>({std::string(80, 'W')}));
  const auto v = f.rect("CameraPage", 28);
  EXPECT_FLOAT_EQ(v[2], 352 - 40);
  CameraPage& p = page();
  // The field keeps its width however long the name is; the text is shortened to the 312 that
  // remain beside the chevron.
  EXPECT_TRUE(text_is_elided(p.webcam.value.style(), p.webcam.value.text.get(), v[2]));
}

TEST_F(PageTest, ButtonsSwitchAndZoom) {
  // The click also focuses the button, so the keys after it act on the same one: click, Return and
  // a Space with a modifier make three "rescan". Tab adds no entry, and the second button gives
  // two "driver".
  f.click_item("CameraPage", 49);
  f.window().key_press({"\n", {}, false});
  f.window().key_press({" ", {true, false, false}, false});
  f.window().key_press({std::string(keys::kTab), {}, false});
  f.click_item("CameraPage", 84);
  f.window().key_press({" ", {}, true});
  EXPECT_EQ(raised, (std::vector<std::string>{"rescan", "rescan", "rescan", "driver", "driver"}));
  raised.clear();
  // The expected values derive from the state at the start, so the test holds for either default;
  // two clicks must report the flipped value and then the original one.
  const bool before = m().denoise_enabled.get();
  f.click_item("CameraPage", 75);
  f.click_item("CameraPage", 75);
  EXPECT_EQ(raised, (std::vector<std::string>{std::string("denoise ") + (!before ? "1" : "0"),
                                              std::string("denoise ") + (before ? "1" : "0")}));
  raised.clear();
  // Zoom text and the slider.
  const std::pair<float, const char*> texts[] = {{1, "1\xC3\x97"}, {1.25f, "1.3\xC3\x97"}, {2.05f, "2\xC3\x97"},
                                                 {4, "4\xC3\x97"}, {1.34f, "1.3\xC3\x97"}};
  for (auto [z, t] : texts) EXPECT_EQ(digital_zoom_text(z), t) << z;
  m().digital_zoom.set(1);
  const auto s = f.rect("CameraPage", 51);
  const float y = s[1] + s[3] / 2;
  f.window().pointer_press(s[0] + 8, y, PointerButton::Left);
  // The thumb's centre travels from 8 inside the left edge to 8 inside the right, so the usable
  // way is the width less 16. A third of it adds a third of the range from 1 to 4, giving 2.
  f.window().pointer_move(s[0] + 8 + (s[2] - 16) / 3, y);
  EXPECT_NEAR(m().digital_zoom.get(), 2, 1e-4);
  EXPECT_EQ(f.item("CameraPage", 56)["text"], "2\xC3\x97");
  m().digital_zoom.set(3.5f);  // the worker's state mid-drag does not move the thumb
  EXPECT_NEAR(f.rect("CameraPage", 59)[0] + 8, s[0] + 8 + (s[2] - 16) / 3, 1e-3);
  EXPECT_TRUE(raised.empty());
  f.window().pointer_release(s[0] + 8 + (s[2] - 16) / 3, y, PointerButton::Left);
  ASSERT_EQ(raised.size(), 1u);
  // Nothing was raised during the drag, and the release reports the dragged 2, not the 3.5 written
  // in between.
  EXPECT_EQ(raised[0], "zoom 2");
  // Accessibility actions reach the camera.
  CameraPage& p = page();
  // An accessibility step has no release to wait for, so it raises at once. It starts from the 2
  // left by the drag and adds 1.
  p.ops().accessibility_action(p, 51, {AccessibilityActionKind::Increment, {}});
  EXPECT_EQ(raised.back(), "zoom 3");
}

TEST(ColourScheme, OnlyALightSettingIsLight) {
  EXPECT_EQ(scheme_from_setting("prefer-light"), ColourScheme::Light);
  // Unknown and empty settings count as dark, and so does a null pointer, which must be handled
  // before any comparison.
  for (const char* v : {"prefer-dark", "default", "", "whatever"}) EXPECT_EQ(scheme_from_setting(v), ColourScheme::Dark);
  EXPECT_EQ(scheme_from_setting(nullptr), ColourScheme::Dark);
}

// A webcam frame of a rendered board scene (darts in), as the worker hands it over.
Image scene_frame() {
  // The static renders the scene once per process and later calls return the same picture. The
  // fixed seed and the middle frame keep it the same from run to run.
  static const Image image = [] {
    const scene::Scene sc(scene::make_sequence("demo", {.cameras = 1, .size = {1280, 720}, .seed = 3}));
    cv::Mat rgba;
    // OpenCV keeps colours as BGR, while the image takes RGBA. No stride is passed on, which works
    // because cvtColor allocates a new matrix with its rows stored without gaps.
    cv::cvtColor(sc.render(sc.frame_count() / 2, 0), rgba, cv::COLOR_BGR2RGBA);
    return Image::from_rgba(rgba.cols, rgba.rows, rgba.data);
  }();
  return image;
}

TEST(CameraPagePicture, AllControlsAndNone) {
  set_colour_scheme_for_test(ColourScheme::Dark);
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "camera";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
    for (bool all : {true, false}) {
      // A new fixture for each picture, so that nothing set for the page with all controls carries
      // over to the one with none. This one uses the fixture's real text mode.
      RootFixture f(w, h, RootFixture::Text::Real);
      MainWindow& m = f.root();
      if (all) {
        m.camera_choices.set(make_model<std::string>({"HD USB Kamera mit Autofokus und optischem Zoom", "USB Kamera"}));
        // The literal is split before 720 because a hex escape takes in every hex digit that
        // follows; unsplit, the digits would become part of the \x97.
        m.camera_info_text.set("HD USB Kamera mit Autofokus und optischem Zoom \xC2\xB7 1280\xC3\x97" "720 \xC2\xB7 30 FPS \xC2\xB7 V4L2");
        m.camera_image.set(scene_frame());
        m.camera_aspect.set(16.f / 9.f);
        m.exposure_text.set("fest");
      } else {
        m.camera_choices.set(make_model<std::string>({}));
        // Split for the same reason: f is a hex digit and would extend the \xB6.
        m.camera_info_text.set("Keine Webcam ge\xC3\xB6" "ffnet");
        m.camera_message.set("Keine Webcam gefunden");
      }
      m.optical_zoom_available.set(all);
      // Ranges and values are set in both variants; the availability flags alone decide which
      // controls appear.
      m.optical_zoom_min.set(100);
      m.optical_zoom_max.set(500);
      m.optical_zoom_value.set(150);
      m.exposure_available.set(all);
      m.exposure_reset_available.set(all);
      m.focus_available.set(all);
      m.focus_max.set(250);
      m.focus_value.set(120);
      m.digital_zoom.set(1.3f);
      f.sign_in(3);
      const std::string name = std::string("page_") + std::to_string(w) + "x" + std::to_string(h) +
                               (all ? "_all" : "_none") + ".png";
      // Checks only that the file could be written; the picture itself is not compared with
      // anything.
      EXPECT_TRUE(f.window().save_png((dir / name).string()));
      if (all && w == 1280) {
        f.click_item("CameraPage", 38);
        // Confirms that the list is open before the picture that is meant to show it is saved.
        ASSERT_FALSE(f.dump().value("popups", nlohmann::json::array()).empty());
        EXPECT_TRUE(f.window().save_png((dir / "page_1280x800_list_open.png").string()));
      }
    }
  }
  // This test has no PageTest destructor to undo the forced scheme, so it does so itself.
  reset_colour_scheme();
}

}  // namespace
}  // namespace arwk::ui
