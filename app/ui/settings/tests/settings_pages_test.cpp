/*
 * Builds a whole root window through RootFixture, opens page 4 (settings) or 5 (account) with
 * sign_in(), and reads items back by component name and node number. Input goes in through the
 * window, state through the root's properties; once the page is open, property writes are followed
 * by update() before anything is read. Rectangles are in window coordinates while the layout
 * caches count from the column's top, so on an unscrolled page the two differ by kPageY. The
 * expected numbers follow from the window size and the fixture's default text. The picture test at
 * the end compares nothing and just writes PNG files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ui/common/web_site.h"
#include "ui/settings/account_page.h"
#include "ui/settings/settings_page.h"
#include "ui/shell/app_shell.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

// A window 1204 wide gives a page of 1000 (the sidebar takes 204); the page starts at
// (204, 42) of the window.
constexpr float kPageX = 204, kPageY = 42;

// `page` must be the current page, since the shell's slot for a page is filled by a condition on
// current_page. The local handles end with the call, so the reference relies on the slot keeping
// the page; fetch it again after a page change.
ScrollView& scroll_of(RootFixture& f, int page) {
  ComponentRc shell = f.root().app_shell_slot.instance();
  ComponentRc p = static_cast<AppShell&>(*shell).pages[page].instance();
  return *static_cast<ScrollPage&>(*p).scroll_view();
}

// The cast is unchecked: `Column` has to match `page`, SettingsColumn for 4 and AccountColumn for
// 5.
template <class Column>
Column& column_of(RootFixture& f, int page) {
  return static_cast<Column&>(*scroll_of(f, page).content.instance());
}

TEST(SettingsPage, CellsRowsAndTheNoticeInTheColumn) {
  RootFixture f(1204, 800);
  f.sign_in(4);
  SettingsColumn& c = column_of<SettingsColumn>(f, 4);
  // The cache holds a start and a size per cell, so cell k is at 2k and 2k + 1. The recording row,
  // cell 4, is at 8 and 9, and the card, cell 6, at 12 with or without the notice.
  const LayoutCache col = c.column_cache.get();
  // Heading at the top padding, then each cell 12 px below the last; the card follows the
  // recording row while there is no notice.
  EXPECT_EQ(col[0], 24);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(col[2 * k], col[2 * k - 2] + col[2 * k - 1] + 12) << k;
  EXPECT_EQ(col[12], col[8] + col[9] + 12);
  // The notice is a HintText like the hints of the rows, so it is told apart by how its text
  // begins.
  auto notices = [&f] {
    return f.find([](const nlohmann::json& it) {
      return it["component"] == "HintText" && it["text"].get<std::string>().rfind("Aufnahme l", 0) == 0;
    });
  };
  EXPECT_TRUE(notices().empty());
  // Node 6 is left out because it is the notice's slot, whose content is a component with nodes of
  // its own. The width is the page's 1000 less 24 px on both sides.
  for (int node : {1, 2, 3, 4, 5, 7}) {
    const Rect r = f.rect("SettingsColumn", node);
    EXPECT_EQ(r[0], kPageX + 24) << node;
    EXPECT_EQ(r[2], 952) << node;
  }
  // A row: card 952 wide, label column 864 at 16, track from 894 to 940, knob 2 px inside.
  const Rect card = f.rect("SettingsColumn", 16);
  EXPECT_EQ(card[2], 952);
  EXPECT_GE(card[3], 60);
  EXPECT_EQ(f.rect("SettingsColumn", 17)[0], card[0] + 16);
  // label_width() is the card's width less 88: 952 - 88 = 864.
  EXPECT_EQ(f.rect("SettingsColumn", 17)[2], 864);
  const Rect track = f.rect("SettingsColumn", 22);
  // The track ends at 894 + 46 = 940, which leaves 12 px to the card's right edge.
  EXPECT_EQ(track[0] - card[0], 894);
  EXPECT_EQ(track[2], 46);
  // 13 is half the track's height: the knob's 22 px plus 2 px above and below make 26.
  EXPECT_FLOAT_EQ(track[1] + 13, card[1] + card[3] / 2);  // centred in the card
  EXPECT_EQ(f.rect("SettingsColumn", 23), (Rect{track[0] + 2, track[1] + 2, 22, 22}));
  // Label and hint 3 px apart, the pair centred between the paddings.
  const Rect label = f.rect("SettingsColumn", 20);
  const auto hints = f.find([&](const nlohmann::json& it) {
    return it["component"] == "HintText" && it["text"].get<std::string>().rfind("Z\xC3\xA4hlt", 0) == 0;
  });
  // ASSERT rather than EXPECT, because hints[0] is read next and an empty result has no first
  // element.
  ASSERT_EQ(hints.size(), 1u);
  const Rect hint = RootFixture::rect(hints[0]);
  EXPECT_EQ(hint[1], label[1] + label[3] + 3);
  // Takes the 12 px padding off both ends and compares what is left above the label with what is
  // left below the hint.
  EXPECT_FLOAT_EQ(label[1] - (card[1] + 12), card[1] + card[3] - 12 - (hint[1] + hint[3]));

  // The notice lies between the recording row and the card, 12 px from each.
  f.root().settings_notice.set("Aufnahme l\xC3\xA4uft: ~/Documents/Arrowmark Brisk/recordings/20261216-101500");
  f.update();
  const LayoutCache with = c.column_cache.get();
  const auto notes = notices();
  ASSERT_EQ(notes.size(), 1u);
  const Rect note = RootFixture::rect(notes[0]);
  EXPECT_EQ(note[0], kPageX + 24);
  EXPECT_EQ(note[2], 952);
  // The notice's rectangle is in window coordinates and the cache in the column's, hence the
  // kPageY taken off.
  EXPECT_EQ(note[1] - kPageY, with[8] + with[9] + 12);
  EXPECT_EQ(with[12], note[1] - kPageY + note[3] + 12);
  f.root().settings_notice.set("");
  f.update();
  // An empty notice takes no cell and no second gap, so the card returns to exactly its old start.
  EXPECT_EQ(c.column_cache.get()[12], col[12]);
}

TEST(SettingsPage, ARowClickFlipsItsRootFlagRaisesItsCallbackAndSlidesTheKnob) {
  // Pointers to members let one body run over the three rows, each paired with its own flag and
  // callback on the root.
  struct Case {
    int card_node, track_node, knob_node;
    Property<bool> MainWindow::*flag;
    Callback<void(bool)> MainWindow::*callback;
  };
  // A row's track and knob are its card's node plus 6 and plus 7, as in 16, 22 and 23.
  const Case cases[] = {{8, 14, 15, &MainWindow::diagnostics_upload_enabled, &MainWindow::set_diagnostics_upload},
                        {16, 22, 23, &MainWindow::surround_enabled, &MainWindow::set_surround},
                        {24, 30, 31, &MainWindow::recording_enabled, &MainWindow::set_recording}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.card_node);
    // A new window per case, so a flag switched on for one row cannot influence the next.
    RootFixture f(1204, 800);
    std::vector<bool> raised;
    (f.root().*k.callback).set_handler([&](bool on) { raised.push_back(on); });
    f.sign_in(4);
    SettingsColumn& c = column_of<SettingsColumn>(f, 4);
    const Rect card = f.rect("SettingsColumn", k.card_node);
    // Taken while the switch is off; the positions during and after the slide are measured from
    // here.
    const float knob_off = f.rect("SettingsColumn", k.knob_node)[0];
    // A click on the card's padding, far from the label and the switch.
    f.window().click(card[0] + 4, card[1] + 4);
    f.update();
    EXPECT_TRUE((f.root().*k.flag).get_untracked());
    // The comparison covers the count as well as the value: one click has to raise the callback
    // once.
    EXPECT_EQ(raised, (std::vector<bool>{true}));
    const nlohmann::json body = f.item("SettingsColumn", k.card_node);
    EXPECT_EQ(body["border_colour"], "#3DDC97");
    EXPECT_EQ(f.item("SettingsColumn", k.knob_node)["background"], "#3DDC97");
    std::string checked;
    EXPECT_TRUE(c.accessible_text(static_cast<std::uint32_t>(k.card_node), AccessibleKind::Checked, checked));
    EXPECT_EQ(checked, "true");
    // The knob slides 20 px in 140 ms.
    f.clock().advance(70);
    // 70 ms is half of the 140 ms slide, so the knob should be 10 of its 20 px along, give or take
    // half a pixel.
    EXPECT_NEAR(f.rect("SettingsColumn", k.knob_node)[0], knob_off + 10, 0.5);
    // Brings the total to 150 ms, past the end of the slide, where the position must be exact.
    f.clock().advance(80);
    EXPECT_FLOAT_EQ(f.rect("SettingsColumn", k.knob_node)[0], knob_off + 20);
    EXPECT_EQ(f.item("SettingsColumn", k.track_node)["background"], "#1F6B4C");  // the track
    // A second click: back off, raised with false.
    f.window().click(card[0] + card[2] - 30, card[1] + card[3] / 2);
    f.update();
    EXPECT_FALSE((f.root().*k.flag).get_untracked());
    EXPECT_EQ(raised, (std::vector<bool>{true, false}));
    // A newer value from the worker moves the switch.
    (f.root().*k.flag).set(true);
    // The row has to go on following its flag after two clicks. If a click cut that link, the
    // border would stay in its off colour here.
    f.update();
    EXPECT_EQ(f.item("SettingsColumn", k.card_node)["border_colour"], "#3DDC97");
  }
}

TEST(SettingsPage, HoverChangesOnlyTheBackgroundAndTheRowsTakeTheFlagsAtCreation) {
  RootFixture f(1204, 800);
  // Set before sign_in(), so the row has to pick up the value when it is created and not through a
  // later change.
  f.root().surround_enabled.set(true);
  f.sign_in(4);
  EXPECT_EQ(f.item("SettingsColumn", 16)["border_colour"], "#3DDC97");
  EXPECT_EQ(f.item("SettingsColumn", 8)["border_colour"], "#263146");
  f.hover_item("SettingsColumn", 16);
  EXPECT_EQ(f.item("SettingsColumn", 16)["background"], "#1A2233");
  EXPECT_EQ(f.item("SettingsColumn", 16)["border_colour"], "#3DDC97");
  // The diagnostics row, which the pointer is not over, keeps its resting background.
  EXPECT_EQ(f.item("SettingsColumn", 8)["background"], "#141B28");
}

TEST(SettingsPage, TheRecordingHintNamesTheDocumentsFolder) {
  RootFixture f(1204, 800);
  // The hint puts the folder in front of "/Arrowmark Brisk", so the expected text below changes
  // with this value.
  f.root().documents_folder.set("~/Dokumente");
  f.sign_in(4);
  const auto hints = f.find([](const nlohmann::json& it) {
    return it["component"] == "HintText" && it["text"].get<std::string>().rfind("Speichert", 0) == 0;
  });
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0]["text"],
            "Speichert Video und Erkennungsdaten auf diesem PC (~/Dokumente/Arrowmark Brisk). Vor dem Start mit "
            "leerem Board einschalten.");
}

// Rebuilds the column's minimum height from its parts and compares it with layout_info(). Text
// that may wrap is measured at the width it gets: 952 for the status line and 952 - 32 = 920
// inside the card.
TEST(SettingsPage, AShortPageScrollsToTheColumnMinimumAndComesBackAtTheTop) {
  RootFixture f(1204, 400);
  f.sign_in(4);
  SettingsColumn& c = column_of<SettingsColumn>(f, 4);
  ScrollView& sv = scroll_of(f, 4);
  // 42 is the page's top in the window, which leaves 358 px for the page.
  const float page_h = 400 - 42;
  // Rows count 60 px in the minimum; six cells without a notice.
  float min_h = 48 + 5 * 12 + text_layout_info(c.heading, Orientation::Vertical, 0).min + 3 * 60 +
                text_layout_info(c.status_line, Orientation::Vertical, 952).min;
  const std::vector<float> card_min{text_layout_info(c.updates_title, Orientation::Vertical, 920).min,
                                    text_layout_info(c.update_status, Orientation::Vertical, 920).min, 40};
  // The card adds its three parts, the two 10 px gaps between them and 32 px of padding.
  min_h += card_min[0] + card_min[1] + card_min[2] + 2 * 10 + 32;
  EXPECT_FLOAT_EQ(c.layout_info(Orientation::Vertical).min, min_h);
  EXPECT_TRUE(sv.vertical_bar_shown.get());
  EXPECT_FALSE(sv.horizontal_bar_shown.get());
  // The scroll range is what the content's minimum exceeds the page by.
  EXPECT_FLOAT_EQ(sv.vertical_maximum.get(), min_h - page_h);
  const Rect bar = f.rect("ScrollView", 5);
  EXPECT_EQ(bar[0], kPageX + 1000 - 14);
  // Each row is squeezed to its 60 px in a viewport of the minimum height.
  for (int node : {8, 16, 24}) EXPECT_EQ(f.rect("SettingsColumn", node)[3], 60) << node;

  f.window().wheel(600, 300, 0, -200);
  f.update();
  // Scrolling down moves the content up, so the offset is negative.
  EXPECT_LT(sv.viewport_y.get(), 0);
  f.root().current_page.set(5);
  f.update();
  f.root().current_page.set(4);
  f.update();
  // Looks the scroll view up again, because `sv` was taken before the page was switched away.
  EXPECT_EQ(scroll_of(f, 4).viewport_y.get(), 0);
}

// Follows the two buttons while an update is offered and withdrawn. The check button's rectangle
// is taken first, as it has to stay the same through both changes.
TEST(SettingsPage, UpdateButtonsRaiseTheirCallbacks) {
  RootFixture f(1204, 800);
  int checks = 0, installs = 0;
  f.root().check_for_updates.set_handler([&] { ++checks; });
  f.root().install_update.set_handler([&] { ++installs; });
  f.sign_in(4);
  EXPECT_FALSE(f.has_component("InstallUpdateButton"));
  const Rect check = f.rect("SettingsColumn", 35);
  const Rect card = f.rect("SettingsColumn", 7);
  EXPECT_EQ(check[0], card[0] + 16);
  EXPECT_EQ(check[3], 40);
  EXPECT_GE(check[2], 110);
  f.root().update_status_text.set("Version 0.1.13 ist verf\xC3\xBCgbar.");
  f.root().update_available.set(true);
  f.update();
  const Rect install = f.rect("InstallUpdateButton", 0);
  // The install button starts one 10 px gap after the check button's right edge.
  EXPECT_EQ(install[0], check[0] + check[2] + 10);
  EXPECT_EQ(install[3], 40);
  EXPECT_EQ(f.item("InstallUpdateButton", 1)["background"], "#E5484D");
  EXPECT_EQ(f.rect("SettingsColumn", 35), check);  // the first button stays where it was

  // The click also gives the button the keyboard focus, which the key presses below depend on.
  f.click_item("SettingsColumn", 41);
  EXPECT_EQ(checks, 1);
  f.window().key_press({"\n", {}, false});
  f.window().key_press({" ", {}, false});
  f.window().key_press({"a", {}, false});
  // One click, Enter and space make three; the letter must not count.
  EXPECT_EQ(checks, 3);
  // Moves the focus to the install button, so that it is the focused one when the offer is
  // withdrawn.
  f.click_item("InstallUpdateButton", 5);
  EXPECT_EQ(installs, 1);
  // Gone while it has the focus: the first button keeps its place.
  f.root().update_available.set(false);
  f.update();
  EXPECT_FALSE(f.has_component("InstallUpdateButton"));
  EXPECT_EQ(f.rect("SettingsColumn", 35), check);
  f.window().key_press({"\n", {}, false});
  // The Enter key sent after the button has gone must not reach its callback.
  EXPECT_EQ(installs, 1);
}

TEST(AccountPage, CardsButtonAndFooterFromTheStartOfTheColumn) {
  RootFixture f(1204, 800);
  f.root().account_name.set("anna");
  f.sign_in(5);
  for (int node : {1, 2, 3, 4}) {
    const Rect r = f.rect("AccountColumn", node);
    EXPECT_EQ(r[0], kPageX + 24) << node;
    EXPECT_EQ(r[2], 952) << node;
  }
  const Rect card = f.rect("AccountColumn", 2);
  for (int node : {5, 6, 7, 8}) {
    const Rect r = f.rect("AccountColumn", node);
    EXPECT_EQ(r[0], card[0] + 18) << node;
    // 952 less 18 px of card padding on both sides is 916.
    EXPECT_EQ(r[2], 916) << node;
  }
  EXPECT_EQ(f.rect("AccountColumn", 5)[1], card[1] + 18);
  // The dot at the row's start, the name 10 px right of it, as wide as its text.
  const Rect row = f.rect("AccountColumn", 5);
  // The name starts at 22, the 12 px dot plus the gap of 10, and the fixture's text gives four
  // letters of 8 px.
  EXPECT_EQ(f.rect("AccountColumn", 10), (Rect{row[0] + 22, row[1], 4 * 8, row[3]}));
  EXPECT_EQ(f.rect("AccountColumn", 12), (Rect{row[0], row[1] + (row[3] - 12) / 2, 12, 12}));
  // "Abmelden" needs less than 110: the button is 110 × 40 at the inner area's left edge.
  EXPECT_EQ(f.rect("AccountColumn", 14), (Rect{card[0] + 18, f.rect("AccountColumn", 8)[1], 110, 40}));
  // The legal links start at x 24 of the column.
  EXPECT_EQ(f.rect("AccountColumn", 22)[0], kPageX + 24);
  // A long web-game status wraps at 916 and grows the card.
  const float card_h = card[3], line_h = f.rect("AccountColumn", 6)[3];
  // Spaces at 100 and 200 cut the 300 characters into words of 100, 99 and 99 letters. Two of them
  // together are wider than 916, so each word gets a line.
  f.root().web_game_status_text.set(std::string(300, 'x').replace(100, 1, " ").replace(200, 1, " "));
  f.update();
  const float lines_h = f.rect("AccountColumn", 6)[3];
  // 3 × 13 × 1.25 = 48.75, rounded up to 49.
  EXPECT_EQ(lines_h, std::ceil(3 * 13 * 1.25f));  // three words of 650 px: a line each
  // The card must grow by exactly what the text gained.
  EXPECT_EQ(f.rect("AccountColumn", 2)[3], card_h + lines_h - line_h);
  EXPECT_EQ(f.rect("AccountColumn", 10)[1], row[1]);  // the name line does not move
}

// One window goes through the four states, so the dot has to follow changes and not just its first
// value. The glow has the dot's colour with "99" appended as alpha.
TEST(AccountPage, StatusDotFollowsTheConnection) {
  const std::pair<int, const char*> cases[] = {{0, "#3DDC97"}, {1, "#E3BD7D"}, {2, "#E5484D"}, {3, "#5F6B7E"}};
  RootFixture f(1204, 800);
  f.sign_in(5);
  for (auto [state, colour] : cases) {
    f.root().connection_state.set(state);
    f.update();
    EXPECT_EQ(f.item("AccountColumn", 12)["background"], colour) << state;
    EXPECT_EQ(f.item("AccountColumn", 11)["colour"], std::string(colour) + "99") << state;
  }
}

TEST(AccountPage, SignOutByClickAndKeysAndTheFooterOpensItsAddress) {
  RootFixture f(1204, 800);
  int logouts = 0;
  std::vector<std::string> opened;
  f.root().logout.set_handler([&] { ++logouts; });
  f.root().open_link.set_handler([&](std::string url) { opened.push_back(url); });
  f.sign_in(5);
  f.click_item("AccountColumn", 18);
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(f.item("AccountColumn", 14)["border_colour"], "#3EC6FF");
  for (const char* key : {"\n", " ", "\x1B", "\t", "q"}) f.window().key_press({key, {}, false});
  // Enter and space add two to the click's one; Escape, Tab and "q" add none.
  EXPECT_EQ(logouts, 3);
  f.click_item("AccountColumn", 27);  // "Datenschutz"
  // The handler records the address instead of opening it, and has to be given the full one that
  // web_address() builds.
  EXPECT_EQ(opened, (std::vector<std::string>{web_address("/datenschutz.html")}));
  std::string label;
  AccountColumn& c = column_of<AccountColumn>(f, 5);
  EXPECT_TRUE(c.accessible_text(14, AccessibleKind::Label, label));
  EXPECT_EQ(label, "Abmelden");
  EXPECT_EQ(c.accessible_role(14), AccessibleRole::Button);
}

}  // namespace
}  // namespace arwk::ui

namespace arwk::ui {
namespace {

// Pictures to look at: both pages and the consent dialog over the settings page, at the
// default and the minimum window size.
TEST(SettingsPicture, PagesAndDialogAtTwoSizes) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "settings";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1000, 660}}) {
    // 6 is not a page number here: it stands for the dialog, which is shown over page 4.
    for (int page : {4, 5, 6}) {
      // Real text instead of the fixture's default, since these pictures are meant to be looked
      // at.
      uitest::RootFixture f(static_cast<float>(w), static_cast<float>(h), uitest::RootFixture::Text::Real);
      MainWindow& r = f.root();
      r.account_name.set("j\xC3\xBCrgen");
      r.connection_state.set(0);
      r.web_game_status_text.set("Web-Spiel verbunden \xE2\x80\x93 Board bereit.");
      r.diagnostics_status_text.set("Zustimmung erteilt. Gesendet: 3 \xC2\xB7 wartend: 0");
      r.update_status_text.set("Version 0.1.13 ist verf\xC3\xBCgbar.");
      r.update_available.set(true);
      r.surround_enabled.set(true);
      r.settings_notice.set("Aufnahme gespeichert: ~/Documents/Arrowmark Brisk/recordings/20261216-101500");
      if (page == 6) {
        r.dialog_title.set("Diagnose-Berichte erlauben?");
        r.dialog_message.set(
            "Kamerabilder der W\xC3\xBCrfe und Erkennungsdaten gehen an den Arrowmark-Server, damit Fehlerkennungen "
            "analysiert werden k\xC3\xB6nnen.");
        r.dialog_primary_label.set("Zustimmen");
        r.dialog_secondary_label.set("Nicht jetzt");
        r.dialog_privacy_link.set(true);
        r.dialog_visible.set(true);
      }
      f.sign_in(page == 5 ? 5 : 4);
      const std::string name = std::string(page == 4 ? "settings" : page == 5 ? "account" : "dialog") + "_" +
                               std::to_string(w) + "x" + std::to_string(h);
      // The only check is that the file could be written; a failure ends the test with the
      // remaining pictures unwritten.
      ASSERT_TRUE(f.window().save_png((dir / (name + ".png")).string()));
    }
  }
}

}  // namespace
}  // namespace arwk::ui
