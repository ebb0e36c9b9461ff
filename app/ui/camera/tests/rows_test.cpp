/*
 * Checks the camera rows from both sides, as the user and the main window meet them: geometry,
 * looks, texts, callbacks and accessibility. The fixture seeds a main window, hangs a RowsHost on
 * it in an offscreen window and records raised callbacks as strings in order. Tests write main
 * window properties or send input, then read the result from a fresh tree dump, the properties or
 * the record. The recorders only note the call, so a property that changes after input was changed
 * by the rows. The last test draws with real text and saves pictures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rows_host.h"
#include "ui/runtime/keys.h"
#include "ui/runtime/text.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RowsHost;

// The rows stacked in a 360 × 1000 column that reaches the fixture's main window; the
// main window's callbacks are recorded.
struct RowsTest : ::testing::Test {
  // Declared first and therefore destroyed last, since the host and its rows reach into the main
  // window held here.
  uitest::RootFixture f;
  std::shared_ptr<OffscreenWindow> window = std::make_shared<OffscreenWindow>(360, 1000);
  ComponentRc rc;
  std::vector<std::string> raised;

  RowsTest() {
    MainWindow& m = f.root();
    m.optical_zoom_available.set(true);
    m.optical_zoom_min.set(100);
    m.optical_zoom_max.set(500);
    m.optical_zoom_value.set(149.5f);
    m.exposure_available.set(true);
    m.exposure_min.set(-13);
    m.exposure_max.set(0);
    m.exposure_value.set(-6);
    m.exposure_reset_available.set(false);
    m.focus_available.set(true);
    m.focus_min.set(0);
    m.focus_max.set(250);
    m.focus_value.set(100);
    m.autofocus_enabled.set(false);
    // The inner generic lambda fits handlers of different value types. An entry is the name, a
    // space and the number, and the drag test splits it at that space.
    auto rec = [this](const char* name) {
      return [this, name](auto v) { raised.push_back(std::string(name) + " " + number_text(double(v))); };
    };
    m.set_optical_zoom.set_handler(rec("set_optical_zoom"));
    m.set_exposure.set_handler(rec("set_exposure"));
    m.set_focus.set_handler(rec("set_focus"));
    m.set_auto_exposure.set_handler([this](bool v) { raised.push_back(std::string("set_auto_exposure ") + (v ? "1" : "0")); });
    m.set_autofocus.set_handler([this](bool v) { raised.push_back(std::string("set_autofocus ") + (v ? "1" : "0")); });
    m.readjust_exposure.set_handler([this] { raised.push_back("readjust_exposure"); });
    RowsHost::next_root = ComponentWeak(f.root_handle());
    rc = make_root_component<RowsHost>();
    rc->window_shared->window = window;
    window->set_root(rc);
    window->update();
  }
  ~RowsTest() override {
    // The window was given the component as its root and the component was given the window, so
    // this link is cut before the handle is released.
    rc->window_shared->window.reset();
    rc.reset();
  }
  MainWindow& m() { return f.root(); }
  std::vector<nlohmann::json> items() { return flatten_dump(window->dump_tree()); }
  std::vector<nlohmann::json> of(const std::string& component) {
    std::vector<nlohmann::json> out;
    for (const auto& it : items())
      if (it["component"] == component) out.push_back(it);
    return out;
  }
  nlohmann::json item(const std::string& component, int node) {
    for (const auto& it : items())
      if (it["component"] == component && it["node"] == node) return it;
    // ASSERT macros need a function that returns void, so a missing item is recorded with
    // ADD_FAILURE and an empty object is returned.
    ADD_FAILURE() << "no " << component << " #" << node;
    return nlohmann::json::object();
  }
  std::vector<float> rect(const std::string& component, int node) {
    return item(component, node)["rect"].get<std::vector<float>>();
  }
  nlohmann::json hint(const std::string& text) {
    for (const auto& it : items())
      if (it["component"] == "HintText" && it["text"] == text) return it;
    // JSON null means absent and records no failure, because some tests expect a hint to be
    // missing.
    return nullptr;
  }
  void centre_click(const std::string& component, int node, PointerButton b = PointerButton::Left) {
    const auto r = rect(component, node);
    window->click(r[0] + r[2] / 2, r[1] + r[3] / 2, b);
    window->update();
  }
  // Window x of a slider value on a slider row whose root is at `r`.
  static float x_of(const std::vector<float>& r, float lo, float hi, float v) {
    return r[0] + 8 + (v - lo) / (hi - lo) * (r[2] - 16);
  }
};

TEST_F(RowsTest, RowsAtTheColumnWidth) {
  for (const char* c : {"OpticalZoomHeader", "OpticalZoomSliderRow", "AutoExposureRow", "ExposureSliderRow"}) {
    const auto r = rect(c, 0);
    // 324 is the column's 360 less the 8 that the cards leave free and 14 of padding on both
    // sides.
    EXPECT_FLOAT_EQ(r[2], 324) << c;
    // The names that start with O sit in the zoom card, node 1, the others in the exposure card,
    // node 2.
    EXPECT_FLOAT_EQ(r[0] - rect("RowsHost", c[0] == 'O' ? 1 : 2)[0], 14) << c;
  }
  const auto card = rect("SharpnessRow", 0);
  EXPECT_FLOAT_EQ(card[0], 0);
  EXPECT_FLOAT_EQ(card[2], 352);
  for (int n : {1, 2, 3}) {
    EXPECT_FLOAT_EQ(rect("SharpnessRow", n)[0], 14) << n;
    EXPECT_FLOAT_EQ(rect("SharpnessRow", n)[2], 324) << n;
  }
  EXPECT_GE(rect("AutoExposureRow", 0)[3], 60);
  EXPECT_GE(rect("SharpnessRow", 2)[3], 60);
  // Inside a switch row of height h: label column and switch cell at y 12, h − 24 high;
  // the track centred, the knob at x 2 while off.
  const auto row = rect("AutoExposureRow", 0);
  const auto col = rect("AutoExposureRow", 2);
  const auto sw = rect("AutoExposureRow", 3);
  EXPECT_FLOAT_EQ(col[1] - row[1], 12);
  EXPECT_FLOAT_EQ(col[3], row[3] - 24);
  EXPECT_FLOAT_EQ(col[2], 324 - 88);
  EXPECT_FLOAT_EQ(sw[0] - row[0], 324 - 58);
  // 26 is the track's height: in a row of 60 the cell is 36 high and the track starts 5 below its
  // top.
  EXPECT_FLOAT_EQ(rect("AutoExposureRow", 7)[1] - sw[1], (row[3] - 24 - 26) / 2);
  EXPECT_FLOAT_EQ(rect("AutoExposureRow", 8)[0] - rect("AutoExposureRow", 7)[0], 2);
  // The optical header: the value flush right, the title takes the rest.
  const auto hv = rect("OpticalZoomHeader", 2);
  EXPECT_FLOAT_EQ(hv[0] + hv[2], row[0] + 324);
  // The seeded 149.5 shows as 150, three characters at 6 each in the fixture's text metrics.
  EXPECT_FLOAT_EQ(hv[2], 3 * 6);
  // Tree sizes.
  ComponentRc s = static_cast<RowsHost&>(*rc).sharpness.instance();
  EXPECT_EQ(s.ops().item_tree(*s).size(), 20u);
  // Node 9 lies inside the tree of 20 yet reports an empty rectangle. Index 20 is the first past
  // the end and must give the same instead of failing.
  EXPECT_EQ(s.ops().item_geometry(*s, 9), ItemRect{});
  EXPECT_EQ(s.ops().item_geometry(*s, 20), ItemRect{});
  ComponentRc a = static_cast<RowsHost&>(*rc).automatic.instance();
  EXPECT_EQ(a.ops().item_tree(*a).size(), 9u);
  EXPECT_EQ(a.ops().item_geometry(*a, 6), ItemRect{});
  ComponentRc o = static_cast<RowsHost&>(*rc).optical.instance();
  EXPECT_EQ(o.ops().item_tree(*o).size(), 9u);
  EXPECT_EQ(o.ops().item_geometry(*o, 9), ItemRect{});
}

TEST_F(RowsTest, SwitchLooksFollowTheMainWindow) {
  struct Case {
    bool on;
    const char* border;
    const char* track;
    const char* knob;
    float knob_x;
  };
  const Case cases[] = {{true, "#3DDC97", "#1F6B4C", "#3DDC97", 22}, {false, "#263146", "#2A3345", "#8A96A8", 2}};
  for (const Case& c : cases) {
    // This flag also stands for automatic exposure being on: it sets the switch, shows the reset
    // button and disables the exposure slider.
    m().exposure_reset_available.set(c.on);
    m().autofocus_enabled.set(c.on);
    // Reads the tree with the new state before the clock moves. The checks after the 140 expect
    // the finished look, with the knob 20 px further right when on, at 22 instead of 2.
    window->dump_tree();
    f.clock().advance(140);
    EXPECT_EQ(item("AutoExposureRow", 1)["border_colour"], c.border);
    EXPECT_EQ(item("AutoExposureRow", 7)["background"], c.track);
    EXPECT_EQ(item("AutoExposureRow", 8)["background"], c.knob);
    EXPECT_FLOAT_EQ(rect("AutoExposureRow", 8)[0] - rect("AutoExposureRow", 7)[0], c.knob_x);
    EXPECT_EQ(item("SharpnessRow", 4)["border_colour"], c.border);
    EXPECT_EQ(item("SharpnessRow", 10)["background"], c.track);
    EXPECT_FLOAT_EQ(rect("SharpnessRow", 11)[0] - rect("SharpnessRow", 10)[0], c.knob_x);
  }
  EXPECT_TRUE(raised.empty());  // values written by the view state raise nothing
}

TEST_F(RowsTest, HeaderValueRoundsHalfAwayFromZero) {
  // The halves tell the rounding rules apart: half to even would turn 2.5 into 2, and floor(v +
  // 0.5) would turn −2.5 into −2.
  const std::pair<float, const char*> cases[] = {{2.5f, "3"},    {2.4f, "2"},   {149.5f, "150"},
                                                 {149.49f, "149"}, {100, "100"}, {-2.5f, "-3"}};
  for (auto [v, text] : cases) {
    m().optical_zoom_value.set(v);
    EXPECT_EQ(item("OpticalZoomHeader", 2)["text"], text) << v;
    EXPECT_EQ(item("OpticalZoomHeader", 2)["label"], text) << v;
  }
  EXPECT_EQ(item("OpticalZoomHeader", 1)["text"], "ZOOM DER WEBCAM (OPTISCH)");
  EXPECT_EQ(item("OpticalZoomHeader", 1)["font_size"], 11);
  EXPECT_EQ(item("OpticalZoomHeader", 1)["font_weight"], 700);
}

TEST_F(RowsTest, AutomaticExposureDisablesTheSliderAndShowsTheResetButton) {
  // The second true checks that the button comes back after it was gone, and leaves it in place
  // for the checks below the loop.
  for (bool on : {true, false, true}) {
    m().exposure_reset_available.set(on);
    window->update();
    std::string enabled;
    ComponentRc e = static_cast<RowsHost&>(*rc).exposure.instance();
    ASSERT_TRUE(e.ops().accessible_text(*e, 0, AccessibleKind::Enabled, enabled));
    EXPECT_EQ(enabled, on ? "false" : "true");
    EXPECT_EQ(of("ExposureResetButton").empty(), !on);
  }
  const auto b = rect("ExposureResetButton", 0);
  EXPECT_FLOAT_EQ(b[0], 0);
  EXPECT_FLOAT_EQ(b[2], 352);
  EXPECT_FLOAT_EQ(b[3], 40);
  EXPECT_EQ(item("ExposureResetButton", 1)["label"], "Belichtung neu einstellen");
  // Without an exposure control only the one hint stands in the card.
  m().exposure_available.set(false);
  window->update();
  EXPECT_TRUE(of("AutoExposureRow").empty());
  EXPECT_TRUE(of("ExposureSliderRow").empty());
  EXPECT_TRUE(hint(kExposureSliderHintText).is_null());
  EXPECT_FALSE(hint(kNoExposureControlHintText).is_null());
}

TEST_F(RowsTest, HintsExactTextsAndWrapping) {
  struct Case {
    const char* text;
    float size;
    float width;
  };
  // Switch-row hints wrap at the label column (324 − 88), card hints at 324.
  const Case cases[] = {{kAutoExposureHintText, 12, 236},
                        {kAutofocusHintText, 12, 236},
                        {kExposureSliderHintText, 11, 324}};
  for (const Case& c : cases) {
    const nlohmann::json h = hint(c.text);
    ASSERT_FALSE(h.is_null()) << c.text;
    EXPECT_EQ(h["font_size"], c.size);
    EXPECT_EQ(h["colour"], "#9AA5B6");
    EXPECT_EQ(h["label"], c.text);
    const auto r = h["rect"].get<std::vector<float>>();
    EXPECT_FLOAT_EQ(r[2], c.width) << c.text;
    uitest::FixedMetrics fm;
    TextStyle st;
    st.size_px = c.size;
    // The expected height is measured at the same width with wrapping on, then rounded up to a
    // whole pixel, so a hint with a different number of lines fails here.
    EXPECT_FLOAT_EQ(r[3], std::ceil(fm.measure(st, c.text, c.width, true).height)) << c.text;
  }
  m().exposure_available.set(false);
  window->update();
  const nlohmann::json none = hint(kNoExposureControlHintText);
  ASSERT_FALSE(none.is_null());
  EXPECT_EQ(none["font_size"], 11);
  EXPECT_EQ(none["rect"][2], 324);
  // The three bytes are the UTF-8 form of the low opening quote „. The last escape ends before the
  // T because T is no hex digit; a letter from A to F there would become part of it.
  EXPECT_NE(std::string(kNoExposureControlHintText).find("\xE2\x80\x9ETreiber"), std::string::npos);
}

TEST_F(RowsTest, ADragRaisesOnceOnReleaseWithTheUnroundedValue) {
  struct Case {
    const char* component;
    int root_node;
    float lo, hi;
    const char* callback;
  };
  const Case cases[] = {{"OpticalZoomSliderRow", 0, 100, 500, "set_optical_zoom"},
                        {"ExposureSliderRow", 0, -13, 0, "set_exposure"},
                        {"SharpnessRow", 3, 0, 250, "set_focus"}};
  for (const Case& c : cases) {
    raised.clear();
    const auto r = rect(c.component, c.root_node);
    const float y = r[1] + r[3] / 2;
    window->pointer_move(r[0] + 20, y);
    window->pointer_press(r[0] + 20, y, PointerButton::Left);
    window->pointer_move(r[0] + 60.3f, y);
    window->pointer_move(r[0] + 111.7f, y);
    EXPECT_TRUE(raised.empty()) << c.component;
    window->pointer_release(r[0] + 111.7f, y, PointerButton::Left);
    ASSERT_EQ(raised.size(), 1u) << c.component;
    // The inverse of x_of. At 111.7 px in a row 324 wide the fraction is 103.7 / 308 = 0.3367,
    // which gives about 234.68 for zoom, −8.62 for exposure and 84.17 for focus.
    const float expect = c.lo + (111.7f - 8) / (r[2] - 16) * (c.hi - c.lo);
    const std::string text = raised[0];
    EXPECT_EQ(text.substr(0, text.find(' ')), c.callback);
    EXPECT_NEAR(std::stof(text.substr(text.find(' ') + 1)), expect, 1e-3) << c.component;
    // Guards the comparison above: with a whole expected value it could not show whether the row
    // rounds.
    EXPECT_NE(std::round(expect), expect);  // not rounded on the way
    // A press without movement still raises once.
    window->pointer_press(r[0] + 111.7f, y, PointerButton::Left);
    window->pointer_release(r[0] + 111.7f, y, PointerButton::Left);
    EXPECT_EQ(raised.size(), 2u) << c.component;
    // A key that moved it raises on its release.
    window->key_press(KeyEvent{std::string(keys::kRight), {}, false});
    // A second press with no release in between belongs to the same edit, so the count stays at 2
    // until the key comes up.
    window->key_press(KeyEvent{std::string(keys::kRight), {}, true});
    EXPECT_EQ(raised.size(), 2u) << c.component;
    window->key_release(KeyEvent{std::string(keys::kRight), {}, false});
    EXPECT_EQ(raised.size(), 3u) << c.component;
  }
  // The last case is focus, and "set_focus " is ten characters long, hence the 10. The recorder
  // stores nothing, so equality shows that the row itself wrote the value to the main window.
  EXPECT_FLOAT_EQ(m().focus_value.get(), std::stof(raised.back().substr(10)));
}

TEST_F(RowsTest, ADisabledSliderTakesNothingAndStillFollowsTheValue) {
  m().exposure_reset_available.set(true);
  m().autofocus_enabled.set(true);
  window->update();
  // std::pair deduces const char* from both literals although their lengths differ, so the list
  // has a single element type.
  for (auto [c, n] : {std::pair{"ExposureSliderRow", 0}, std::pair{"SharpnessRow", 3}}) {
    const auto r = rect(c, n);
    const float y = r[1] + r[3] / 2;
    window->pointer_press(r[0] + 30, y, PointerButton::Left);
    window->pointer_move(r[0] + 200, y);
    window->pointer_release(r[0] + 200, y, PointerButton::Left);
    window->key_press(KeyEvent{std::string(keys::kRight), {}, false});
    window->key_release(KeyEvent{std::string(keys::kRight), {}, false});
  }
  ComponentRc s = static_cast<RowsHost&>(*rc).sharpness.instance();
  // Node 3 is the slider, so the action has no effect because of the disabled state and not
  // because it went to the wrong node.
  s.ops().accessibility_action(*s, 3, {AccessibilityActionKind::Increment, {}});
  EXPECT_FLOAT_EQ(m().exposure_value.get(), -6);
  EXPECT_FLOAT_EQ(m().focus_value.get(), 100);
  // The worker's value moves the disabled thumb.
  m().exposure_value.set(-13);
  const auto r = rect("ExposureSliderRow", 0);
  // −13 is the minimum, so the thumb's centre is 8 px into the row and its left edge, 8 px before
  // that, falls on the row's own edge.
  EXPECT_FLOAT_EQ(rect("ExposureSliderRow", 3)[0], r[0]);
  EXPECT_TRUE(raised.empty());
}

TEST_F(RowsTest, AccessibilityActionsReachTheCamera) {
  auto& host = static_cast<RowsHost&>(*rc);
  ComponentRc o = host.optical.instance();
  ComponentRc e = host.exposure.instance();
  ComponentRc s = host.sharpness.instance();
  o.ops().accessibility_action(*o, 0, {AccessibilityActionKind::Increment, {}});
  e.ops().accessibility_action(*e, 0, {AccessibilityActionKind::Decrement, {}});
  s.ops().accessibility_action(*s, 3, {AccessibilityActionKind::SetValue, "120.25"});
  s.ops().accessibility_action(*s, 1, {AccessibilityActionKind::Increment, {}});  // not the slider
  // Increment and Decrement move by 1, from 149.5 to 150.5 and from −6 to −7, and SetValue keeps
  // its fraction. The callbacks come without any release, and the action on node 1 leaves no
  // entry.
  EXPECT_EQ(raised, (std::vector<std::string>{"set_optical_zoom 150.5", "set_exposure -7", "set_focus 120.25"}));
  EXPECT_FLOAT_EQ(m().focus_value.get(), 120.25f);
  std::string step;
  ASSERT_TRUE(e.ops().accessible_text(*e, 0, AccessibleKind::ValueStep, step));
  EXPECT_EQ(step, "0.13");
  ASSERT_TRUE(s.ops().accessible_text(*s, 3, AccessibleKind::ValueStep, step));
  EXPECT_EQ(step, "1");
}

TEST_F(RowsTest, AValueFromTheWorkerWaitsWhileTheUserDrags) {
  const auto r = rect("OpticalZoomSliderRow", 0);
  const float y = r[1] + r[3] / 2;
  // The press lands on the thumb's centre, so the change comes from the 40 px move alone: 149.5 +
  // 40 / 308 × 400, about 201.45.
  const float start = x_of(r, 100, 500, 149.5f);
  window->pointer_press(start, y, PointerButton::Left);
  window->pointer_move(start + 40, y);
  // Read before the worker's write below: the property already follows the drag although the
  // callback waits for the release.
  const float user = m().optical_zoom_value.get();
  m().optical_zoom_value.set(300);  // the worker's state arrives mid-drag
  EXPECT_NEAR(rect("OpticalZoomSliderRow", 3)[0] + 8, start + 40, 1e-3);
  window->pointer_release(start + 40, y, PointerButton::Left);
  // The release writes the user's value over the 300 and passes the same value to the callback, so
  // the drag wins over the worker.
  EXPECT_FLOAT_EQ(m().optical_zoom_value.get(), user);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], "set_optical_zoom " + number_text(double(user)));
}

TEST_F(RowsTest, SwitchRowsToggleOnALeftClickInside) {
  struct Case {
    const char* component;
    int touch_node;
    const char* callback;
    // A pointer to member lets one loop check the property behind either switch.
    Property<bool> MainWindow::*state;
  };
  const Case cases[] = {{"AutoExposureRow", 4, "set_auto_exposure", &MainWindow::exposure_reset_available},
                        {"SharpnessRow", 7, "set_autofocus", &MainWindow::autofocus_enabled}};
  for (const Case& c : cases) {
    raised.clear();
    centre_click(c.component, c.touch_node);
    EXPECT_EQ(raised, std::vector<std::string>{std::string(c.callback) + " 1"});
    EXPECT_TRUE((m().*c.state).get());
    const auto r = rect(c.component, c.touch_node);
    window->pointer_press(r[0] + 5, r[1] + 5, PointerButton::Left);
    // Released 300 px below the row, so the press does not count. The right click after it must
    // not count either, and the record stays at one entry.
    window->pointer_release(r[0] + 5, r[1] + r[3] + 300, PointerButton::Left);
    centre_click(c.component, c.touch_node, PointerButton::Right);
    EXPECT_EQ(raised.size(), 1u);
    // Near the right end of the same touch area. The first click turned the state on, so this one
    // turns it off and raises 0.
    window->click(r[0] + r[2] - 20, r[1] + r[3] / 2);  // on the switch itself
    EXPECT_EQ(raised.back(), std::string(c.callback) + " 0");
    EXPECT_FALSE((m().*c.state).get());
  }
  // A click on the sharpness caption does nothing.
  centre_click("SharpnessRow", 1);
  // The record was cleared at the start of the second case, so the 2 entries are that case's on
  // and off, with none from the caption.
  EXPECT_EQ(raised.size(), 2u);
}

TEST_F(RowsTest, TheResetButtonByClickAndKeys) {
  m().exposure_reset_available.set(true);
  window->update();
  centre_click("ExposureResetButton", 5);
  // Nothing sets the focus explicitly: the click before this is what lets the keys reach the
  // button.
  window->key_press({"\n", {}, false});
  window->key_press({" ", {}, false});
  window->key_press({" ", {}, true});
  window->key_press(KeyEvent{std::string(keys::kEscape), {}, false});
  // One entry each for the click, the newline and the two space presses; Escape adds none. The
  // recorder leaves exposure_reset_available on, so the button stays in place throughout.
  EXPECT_EQ(raised, std::vector<std::string>(4, "readjust_exposure"));
  EXPECT_EQ(item("ExposureResetButton", 1)["border_colour"], "#3EC6FF");
}

// Has its own fixture because it needs real text in place of fixed metrics. The pictures are not
// compared with anything: the test asserts that saving works and that the pixel buffer has the
// expected size.
TEST(RowsPicture, StackedAtScaleOneAndOneAndAHalf) {
  uitest::RootFixture f(1280, 800, uitest::RootFixture::Text::Real);
  MainWindow& m = f.root();
  m.optical_zoom_available.set(true);
  m.optical_zoom_min.set(100);
  m.optical_zoom_max.set(500);
  m.optical_zoom_value.set(149.5f);
  m.exposure_available.set(true);
  m.exposure_min.set(-13);
  m.exposure_max.set(0);
  m.exposure_value.set(-6);
  m.exposure_reset_available.set(true);
  m.focus_available.set(true);
  m.focus_max.set(250);
  m.focus_value.set(100);
  RowsHost::next_root = ComponentWeak(f.root_handle());
  auto window = std::make_shared<OffscreenWindow>(360, 1000);
  ComponentRc rc = make_root_component<RowsHost>();
  rc->window_shared->window = window;
  window->set_root(rc);
  window->update();
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "camera";
  // Does nothing if the directory already exists, so the test can run again over its earlier
  // output.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(window->save_png((dir / "rows_360x1000.png").string()));
  EXPECT_TRUE(window->save_png((dir / "rows_360x1000_scale1.5.png").string(), 1.5));
  const std::vector<std::uint8_t> px = window->render_rgba(1.5);
  // 360 × 1.5 = 540 by 1000 × 1.5 = 1500 pixels at 4 bytes each, 3,240,000 bytes in all.
  EXPECT_EQ(px.size(), std::size_t(540) * 1500 * 4);
  rc->window_shared->window.reset();
  rc.reset();
}

}  // namespace
}  // namespace arwk::ui
