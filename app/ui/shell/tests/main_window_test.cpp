/*
 * Checks the frame, title bar and conditional children of the root component. Each test builds its
 * own RootFixture, changes properties or sends pointer input, and reads the result back as
 * rectangles, dumped item data or the names its handlers collected. Items are addressed by number,
 * so renumbering them in the component changes what these tests look at. Time is moved on with
 * clock().advance(), which lets clicks and fades be checked at exact milliseconds.
 */
#include <gtest/gtest.h>

#include "ui_fixture/root_fixture.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/window_handlers.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

// Turns a choice list into a vector, so that one comparison covers its length, order and wording.
std::vector<std::string> texts(const ModelRc& m) { return model_rows<std::string>(m); }

TEST(MainWindow, RootPropertiesStartAtTheirDefaults) {
  RootFixture f;
  MainWindow& w = f.root();
  EXPECT_FALSE(w.logged_in.get());
  EXPECT_EQ(w.current_page.get(), 0);
  // Level 3 is the resting state: the status bar shows it as a grey dot for camera and connection,
  // and with the word "Offline" for the latter.
  for (Property<int>* level : {&w.connection_state, &w.camera_status_level, &w.calibration_status_level,
                               &w.setup_check_level})
    EXPECT_EQ(level->get(), 3);
  EXPECT_EQ(w.round_number.get(), 1);
  EXPECT_EQ(w.points_sum.get(), 0);
  // Equals 1280 / 720, the first of the resolution choices checked below.
  EXPECT_FLOAT_EQ(w.camera_aspect.get(), 1.7778f);
  EXPECT_FLOAT_EQ(w.digital_zoom.get(), 1.0f);
  EXPECT_TRUE(w.denoise_enabled.get());
  EXPECT_TRUE(w.exposure_reset_available.get());
  EXPECT_FLOAT_EQ(w.exposure_min.get(), -13.0f);
  EXPECT_FLOAT_EQ(w.exposure_max.get(), 0.0f);
  EXPECT_FLOAT_EQ(w.optical_zoom_max.get(), 1.0f);
  EXPECT_FLOAT_EQ(w.focus_max.get(), 1.0f);
  EXPECT_EQ(w.selected_manual_point.get(), 0);
  EXPECT_EQ(w.dialog_primary_label.get(), "OK");
  EXPECT_FALSE(w.dialog_visible.get());
  EXPECT_TRUE(w.camera_image.get().empty());
  EXPECT_EQ(texts(w.resolution_choices.get()),
            (std::vector<std::string>{"1280 × 720 (empfohlen)", "1920 × 1080", "640 × 480"}));
  EXPECT_EQ(texts(w.rotation_choices.get()), (std::vector<std::string>{"0°", "90°", "180°", "270°"}));
  EXPECT_EQ(w.turn_darts.get()->row_count(), 0u);
  EXPECT_EQ(w.manual_points.get()->row_count(), 0u);
  EXPECT_EQ(w.setup_check_rows.get()->row_count(), 0u);
  EXPECT_EQ(w.camera_choices.get()->row_count(), 0u);
  EXPECT_EQ(w.maximize_glyph.get(), "□");
}

TEST(MainWindow, ReportsItsMinimumAndPreferredSize) {
  RootFixture f;
  const ComponentRc& r = f.root_handle();
  const LayoutConstraints h = r.ops().layout_info(*r, Orientation::Horizontal);
  const LayoutConstraints v = r.ops().layout_info(*r, Orientation::Vertical);
  EXPECT_FLOAT_EQ(h.min, 1000);
  EXPECT_FLOAT_EQ(h.preferred, 1280);
  EXPECT_FLOAT_EQ(v.min, 660);
  EXPECT_FLOAT_EQ(v.preferred, 800);
  EXPECT_EQ(h.max, kUnboundedPx);
  EXPECT_EQ(v.max, kUnboundedPx);
  EXPECT_FLOAT_EQ(h.stretch, 0);
  EXPECT_FLOAT_EQ(v.stretch, 0);
}

// One window size and sign-in state with the rectangles expected for it, given as x, y, width,
// height. title_row_entries is the expected size of the title row's layout cache.
struct FrameCase {
  float w, h;
  bool signed_in;
  Rect minimize, maximize, close, drag, content;
  std::size_t title_row_entries;
};

TEST(MainWindow, TitleBarAndContentAreaAtEachSizeAndSignInState) {
  // The buttons are placed from the right edge, 46 px wide and 10 px apart: at 1280 px close
  // starts at 1280 - 46 = 1234, maximize at 1234 - 56 = 1178 and minimize at 1122. The drag area
  // leaves 75 px free at each end, so it is 1280 - 150 = 1130 wide. Signing in moves none of
  // these, but the status bar joins the row and the cache grows by two entries.
  const FrameCase cases[] = {
      {1280, 800, false, {1122, 0, 46, 42}, {1178, 0, 46, 42}, {1234, 0, 46, 42}, {75, 0, 1130, 42},
       {0, 42, 1280, 758}, 16},
      {1280, 800, true, {1122, 0, 46, 42}, {1178, 0, 46, 42}, {1234, 0, 46, 42}, {75, 0, 1130, 42},
       {0, 42, 1280, 758}, 18},
      {1000, 660, false, {842, 0, 46, 42}, {898, 0, 46, 42}, {954, 0, 46, 42}, {75, 0, 850, 42},
       {0, 42, 1000, 618}, 16},
      {1000, 660, true, {842, 0, 46, 42}, {898, 0, 46, 42}, {954, 0, 46, 42}, {75, 0, 850, 42},
       {0, 42, 1000, 618}, 18},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.signed_in ? " signed in" : " signed out"));
    RootFixture f(c.w, c.h);
    if (c.signed_in) f.sign_in();
    EXPECT_EQ(f.rect("MainWindow", 0), (Rect{0, 0, c.w, c.h}));
    EXPECT_EQ(f.rect("MainWindow", 1), (Rect{0, 0, c.w, 42}));
    EXPECT_EQ(f.rect("MainWindow", 2), c.content);
    EXPECT_EQ(f.rect("MainWindow", 3), (Rect{0, 0, c.w, c.h}));
    // The separator is the last pixel row inside the 42 px title bar, so it takes nothing from the
    // content area, which starts at 42.
    EXPECT_EQ(f.rect("MainWindow", 5), (Rect{0, 41, c.w, 1}));
    EXPECT_EQ(f.rect("MainWindow", 6), c.drag);
    EXPECT_EQ(f.rect("MainWindow", 12), c.minimize);
    EXPECT_EQ(f.rect("MainWindow", 13), c.maximize);
    EXPECT_EQ(f.rect("MainWindow", 14), c.close);
    EXPECT_EQ(f.rect("MainWindow", 7), (Rect{14, 0, 24, 42}));
    // The 24 px logo is centred in its full-height cell: (42 - 24) / 2 = 9.
    EXPECT_EQ(f.rect("MainWindow", 15), (Rect{14, 9, 24, 24}));
    // "ARROWMARK" at 14 + 24 + 10; 9 characters of 6.5 + 1.5 px.
    EXPECT_EQ(f.rect("MainWindow", 8), (Rect{48, 0, 72, 42}));
    // Starts 10 px after the first word, 48 + 72 + 10 = 130; its 5 characters of 8 px take 40.
    EXPECT_EQ(f.rect("MainWindow", 9), (Rect{130, 0, 40, 42}));
    EXPECT_EQ(f.root().title_row_cache.get().size(), c.title_row_entries);
    EXPECT_FLOAT_EQ(f.root().content_width.get(), c.w);
    EXPECT_FLOAT_EQ(f.root().content_height.get(), c.h - 42);
    // The window's frame line lies over everything but the dialog.
    const nlohmann::json frame = f.item("MainWindow", 3);
    EXPECT_EQ(frame["border_colour"], "#263146");
    EXPECT_EQ(frame["border_width"], 1);
  }
}

TEST(MainWindow, SignInStateChoosesTheChildren) {
  RootFixture f;
  EXPECT_TRUE(f.has_component("LoginPage"));
  EXPECT_EQ(f.root().login_page_slot.instances().size(), 1u);
  EXPECT_EQ(f.root().status_bar_slot.instances().size(), 0u);
  EXPECT_EQ(f.root().app_shell_slot.instances().size(), 0u);
  EXPECT_EQ(f.root().dialog_slot.instances().size(), 0u);
  EXPECT_FALSE(f.has_component("StatusBar"));
  EXPECT_FALSE(f.has_component("AppShell"));

  f.sign_in();
  EXPECT_EQ(f.root().login_page_slot.instances().size(), 0u);
  EXPECT_TRUE(f.has_component("StatusBar"));
  EXPECT_TRUE(f.has_component("AppShell"));
  // The status bar sits between the spacer and the minimize button, 10 px from both.
  const Rect spacer = f.rect("MainWindow", 10);
  const Rect bar = f.rect("StatusBar", 0);
  EXPECT_FLOAT_EQ(bar[0], spacer[0] + spacer[2] + 10);
  EXPECT_FLOAT_EQ(bar[0] + bar[2] + 10, 1122);
  EXPECT_FLOAT_EQ(bar[1], 0);
  EXPECT_FLOAT_EQ(bar[3], 42);

  f.root().dialog_visible.set(true);
  // The slot is read directly below, so update() has to run first to let the changed property
  // create the dialog.
  f.update();
  ASSERT_EQ(f.root().dialog_slot.instances().size(), 1u);
  // The dialog covers the content area only; the title bar stays usable.
  ComponentRc dialog = f.root().dialog_slot.instance();
  ItemRect r;
  ASSERT_TRUE(f.window().item_rect({ComponentWeak(dialog), 0}, r));
  EXPECT_EQ(r, (ItemRect{0, 42, 1280, 758}));
  // Drawn last: the dialog is the window's topmost child.
  const nlohmann::json dump = f.dump();
  EXPECT_EQ(dump["children"].back()["component"], "DialogOverlay");
}

TEST(MainWindow, TitleBarButtonsRaiseTheWindowCallbacks) {
  RootFixture f;
  MainWindow& w = f.root();
  std::vector<std::string> raised;
  w.minimize_window.set_handler([&] { raised.push_back("minimize"); });
  w.toggle_maximize.set_handler([&] { raised.push_back("toggle"); });
  w.close_window.set_handler([&] { raised.push_back("close"); });
  w.drag_window.set_handler([&] { raised.push_back("drag"); });
  // Each button is made of three items: a background (12 to 14), a glyph (16, 18, 20) and a touch
  // area (17, 19, 21). Clicks and hovers go to the touch area, colours are read from the other
  // two.
  f.click_item("MainWindow", 17);
  // The 600 ms pause keeps neighbouring clicks from being counted together as a double click.
  f.clock().advance(600);
  f.click_item("MainWindow", 19);
  f.clock().advance(600);
  f.click_item("MainWindow", 21);
  EXPECT_EQ(raised, (std::vector<std::string>{"minimize", "toggle", "close"}));

  // The drag area: a left press asks for a move, every time; a double click toggles once.
  raised.clear();
  f.clock().advance(600);
  // No time passes between these two clicks, so the second completes a double click; its press
  // raises "drag" before "toggle" follows.
  f.window().click(640, 20);
  f.window().click(640, 20);
  EXPECT_EQ(raised, (std::vector<std::string>{"drag", "drag", "toggle"}));
  // Other buttons, and the 75 px at both ends, start nothing.
  raised.clear();
  f.clock().advance(600);
  f.window().click(640, 20, PointerButton::Right);
  f.window().click(640, 20, PointerButton::Middle);
  f.window().click(60, 20);
  EXPECT_TRUE(raised.empty()) << ::testing::PrintToString(raised);
}

TEST(MainWindow, WindowStepsMaximizeMinimizeMoveAndClose) {
  RootFixture f;
  // With the real handlers installed, the clicks act on the window itself instead of filling a
  // list.
  install_window_handlers(f.root_handle());
  MainWindow& w = f.root();
  // Double click in the drag area: maximized, glyph "❐"; again: restored, "□".
  f.window().click(640, 20);
  f.window().click(640, 20);
  f.update();
  EXPECT_TRUE(f.window().is_maximized());
  EXPECT_TRUE(w.window_maximized.get());
  EXPECT_EQ(f.item("MainWindow", 18)["text"], "❐");
  EXPECT_EQ(f.item("MainWindow", 18)["font_size"], 14);
  EXPECT_TRUE(f.window().drag_requested());
  f.clock().advance(600);
  f.click_item("MainWindow", 19);
  EXPECT_FALSE(f.window().is_maximized());
  EXPECT_EQ(f.item("MainWindow", 18)["text"], "□");

  f.clock().advance(600);
  f.click_item("MainWindow", 17);
  EXPECT_TRUE(f.window().is_minimized());
  // Shown again so that the visible() check below is answered by the close button and not by the
  // minimize before it.
  f.window().show();
  f.clock().advance(600);
  f.click_item("MainWindow", 21);
  EXPECT_FALSE(f.window().visible());
}

TEST(MainWindow, GlyphFollowsAMaximizeByTheWindowSystem) {
  RootFixture f;
  // Not through the button: the window system maximizes and restores on its own.
  f.window().set_maximized(true);
  // No handlers are installed in this test, so it is update() that carries the window's own state
  // into window_maximized.
  f.update();
  EXPECT_TRUE(f.root().window_maximized.get());
  EXPECT_EQ(f.item("MainWindow", 18)["text"], "❐");
  EXPECT_EQ(f.labelled("❐").size(), 1u);
  f.window().set_maximized(false);
  f.update();
  EXPECT_FALSE(f.root().window_maximized.get());
  EXPECT_EQ(f.item("MainWindow", 18)["text"], "□");
}

TEST(MainWindow, CloseButtonHoverFadesToRedIn100Ms) {
  RootFixture f;
  EXPECT_EQ(f.item("MainWindow", 14)["background"], "#00000000");
  EXPECT_EQ(f.item("MainWindow", 20)["colour"], "#9AA5B6");
  f.hover_item("MainWindow", 21);
  f.clock().advance(50);
  // The exact blend at half time is left open; it just has to differ from both ends of the fade.
  const std::string half = f.item("MainWindow", 14)["background"];
  EXPECT_NE(half, "#00000000");
  EXPECT_NE(half, "#E5484D");
  EXPECT_EQ(f.item("MainWindow", 20)["colour"], "#FFFFFF");  // the glyph does not fade
  f.clock().advance(50);
  EXPECT_EQ(f.item("MainWindow", 14)["background"], "#E5484D");
  // The other two buttons use the dark hover colour.
  f.hover_item("MainWindow", 17);
  // 100 ms lets both fades finish: minimize reaches its hover colour while close returns to
  // transparent.
  f.clock().advance(100);
  EXPECT_EQ(f.item("MainWindow", 12)["background"], "#1E2839");
  EXPECT_EQ(f.item("MainWindow", 14)["background"], "#00000000");
}

TEST(MainWindow, AccessibleTextsOfTheTitleBar) {
  RootFixture f;
  for (const char* label : {"ARROWMARK", "BRISK", "–", "□", "×"}) {
    const auto found = f.labelled(label);
    ASSERT_EQ(found.size(), 1u) << label;
    EXPECT_EQ(found[0]["role"], "text");
  }
  const nlohmann::json logo = f.item("MainWindow", 15);
  EXPECT_EQ(logo["role"], "image");
  EXPECT_FALSE(logo.contains("label"));
  EXPECT_EQ(logo["image"], (nlohmann::json::array({256, 256})));
  // Only the label kind has texts.
  std::string s = "unchanged";
  const ComponentRc& r = f.root_handle();
  // A false return must leave the output string alone, which is why s starts with a recognisable
  // value.
  EXPECT_FALSE(r.ops().accessible_text(*r, 8, AccessibleKind::Enabled, s));
  EXPECT_FALSE(r.ops().accessible_text(*r, 8, AccessibleKind::Value, s));
  EXPECT_EQ(s, "unchanged");
  // The glyphs: "×" at 20 px, the other two at 14 px.
  EXPECT_EQ(f.item("MainWindow", 16)["font_size"], 14);
  EXPECT_EQ(f.item("MainWindow", 20)["font_size"], 20);
}

TEST(MainWindow, DynamicIndicesOutsideTheFourSlotsStop) {
  RootFixture f;
  // Makes a fatal stop throw FatalError, so that EXPECT_THROW can observe it.
  ThrowOnFatal guard;
  const ComponentRc& r = f.root_handle();
  // The slots are numbered 0 to 3, so 4 is the first index outside them. An item number without
  // geometry is treated more mildly and gives an empty rectangle, even for 11, which lies between
  // the spacer (10) and the minimize button (12).
  EXPECT_THROW(r.ops().subtree_range(*r, 4), FatalError);
  EXPECT_EQ(r.ops().item_geometry(*r, 11), ItemRect{});
  EXPECT_EQ(r.ops().item_geometry(*r, 99), ItemRect{});
}

}  // namespace
}  // namespace arwk::ui
