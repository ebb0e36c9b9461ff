/*
 * Drives the dialog the way the program does, through properties and callbacks of the main
 * window's root. `show` fills the texts and raises dialog_visible; the tests then read rectangles,
 * click and collect what arrives at answer_dialog and open_link. The overlay's own items are
 * addressed by node number (3 card, 4 title, 5 message, 10 primary button), while the second
 * button and the privacy link are components of their own. An answer does not close the dialog: it
 * stays until dialog_visible is cleared and the window updated.
 */
#include <gtest/gtest.h>

#include "ui/common/dialog_overlay.h"
#include "ui/common/web_site.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

// An empty secondary label means no second button. May be called again on the same fixture to
// change an open dialog; the final update applies the new values before rectangles are read.
void show(RootFixture& f, std::string secondary, bool link) {
  MainWindow& w = f.root();
  w.dialog_title.set("Diagnose-Berichte erlauben?");
  // The two escapes are the UTF-8 bytes of one umlaut. A hex escape swallows each hex digit that
  // follows, and it ends here only because "r" is none.
  w.dialog_message.set("Kamerabilder der W\xC3\xBCrfe gehen an den Server.");
  w.dialog_primary_label.set("Zustimmen");
  w.dialog_secondary_label.set(std::move(secondary));
  w.dialog_privacy_link.set(link);
  w.dialog_visible.set(true);
  f.update();
}

TEST(DialogOverlay, CardCentredBelowTheTitleBarAtTwoWindowSizes) {
  for (auto [w, h] : {std::pair{1280.f, 800.f}, std::pair{1000.f, 660.f}}) {
    SCOPED_TRACE(w);
    RootFixture f(w, h);
    show(f, "", false);
    // The overlay leaves the 42 px of the title bar free, so at 1280 x 800 it is 758 high.
    EXPECT_EQ(f.rect("DialogOverlay", 0), (Rect{0, 42, w, h - 42}));
    const Rect card = f.rect("DialogOverlay", 3);
    // At 1280 px the card starts at (1280 - 560) / 2 = 360. Vertically it is centred in the area
    // below the title bar, not in the whole window.
    EXPECT_EQ(card[0], (w - 560) / 2);
    EXPECT_EQ(card[2], 560);
    EXPECT_FLOAT_EQ(card[1] - 42, (h - 42 - card[3]) / 2);
    EXPECT_EQ(f.rect("DialogOverlay", 2), card);  // the shadow under it
    // Title and message share the card's inner width: 560 less 26 px on both sides is 508.
    for (int node : {4, 5}) {
      const Rect r = f.rect("DialogOverlay", node);
      EXPECT_EQ(r[0], card[0] + 26);
      EXPECT_EQ(r[2], 508);
    }
    EXPECT_EQ(f.rect("DialogOverlay", 4)[1], card[1] + 26);
    // One button, at the right end of the row, 26 px above the card's bottom.
    const Rect primary = f.rect("DialogOverlay", 10);
    // The button's right edge meets that of the text column; at 1280 px both are at 360 + 26 + 508
    // = 894.
    EXPECT_EQ(primary[0] + primary[2], card[0] + 26 + 508);
    EXPECT_EQ(primary[1] + 40 + 26, card[1] + card[3]);
    EXPECT_EQ(primary[3], 40);
    EXPECT_GE(primary[2], 110);
    EXPECT_EQ(f.item("DialogOverlay", 4)["font_size"], 18);
  }
  // 560 px do not fit here. The card shrinks to the window less 40, so 380, and the link to 380 -
  // 52 = 328.
  RootFixture narrow(420, 660);
  show(narrow, "", true);
  EXPECT_EQ(narrow.rect("PrivacyPolicyLink", 0)[2], 420 - 40 - 52);
}

TEST(DialogOverlay, SecondButtonAndPrivacyLinkTakeTheirPlaces) {
  RootFixture f(1280, 800);
  show(f, "", false);
  // Height with neither link nor second button, the base for the comparison below.
  const float plain_h = f.rect("DialogOverlay", 3)[3];
  show(f, "Nicht jetzt", true);
  const Rect card = f.rect("DialogOverlay", 3);
  const Rect link = f.rect("PrivacyPolicyLink", 0);
  // Only the link and its 16 px gap add height; the second button shares the row with the primary
  // one.
  EXPECT_EQ(card[3], plain_h + link[3] + 16);
  EXPECT_EQ(link[1], f.rect("DialogOverlay", 5)[1] + f.rect("DialogOverlay", 5)[3] + 16);
  EXPECT_EQ(link[2], 508);
  const Rect second = f.rect("DialogOptionalButton", 0);
  const Rect primary = f.rect("DialogOverlay", 10);
  // The second button stands left of the primary one, 12 px apart, so the primary keeps the right
  // end.
  EXPECT_EQ(second[0] + second[2] + 12, primary[0]);
  EXPECT_EQ(second[1], primary[1]);
  EXPECT_EQ(second[2], 110);  // "Nicht jetzt" needs less
  EXPECT_EQ(second[3], 40);
  EXPECT_EQ(f.item("DialogOptionalButton", 1)["background"], "#161E2D");
  EXPECT_EQ(f.item("DialogOverlay", 10)["background"], "#E5484D");
  // A long title wraps onto more lines; a long primary label shrinks with the row, elided.
  f.root().dialog_title.set(std::string(80, 'x').replace(40, 1, " "));
  f.update();
  // The title is 40 letters, a space and 39 letters. At 9 px a character the 508 px hold 56, so it
  // breaks at the space into two lines of 22.5 px, 45 in all.
  EXPECT_EQ(f.rect("DialogOverlay", 4)[3], 2 * 18 * 1.25f);
  f.root().dialog_primary_label.set(std::string(120, 'y'));
  f.update();
  // 120 letters are far wider than the card. Both ends of the row are checked, since a row growing
  // to the left would keep its right edge and push the second button out of the card.
  EXPECT_LE(f.rect("DialogOverlay", 10)[0] + f.rect("DialogOverlay", 10)[2], card[0] + 26 + 508);
  EXPECT_GE(f.rect("DialogOptionalButton", 0)[0], card[0] + 26);
}

TEST(DialogOverlay, AnswersThroughTheRootAndBlocksEverythingElse) {
  RootFixture f(1280, 800);
  std::vector<bool> answers;
  std::vector<std::string> opened;
  // Collects the answers in order: true for the primary button, false for the second one.
  f.root().answer_dialog.set_handler([&](bool yes) { answers.push_back(yes); });
  f.root().open_link.set_handler([&](std::string url) { opened.push_back(url); });
  show(f, "Nicht jetzt", true);
  const Rect card = f.rect("DialogOverlay", 3);
  f.window().click(20, 300);                 // the backdrop
  f.window().click(card[0] + 4, card[1] + 4);  // the card's corner
  f.click_item("DialogOverlay", 5);          // the message
  EXPECT_TRUE(answers.empty());
  f.window().key_press({"\n", {}, false});   // nothing has the focus yet
  EXPECT_TRUE(answers.empty());
  // The link's whole line is clickable, also right of the words; the dialog stays.
  const Rect link = f.rect("PrivacyPolicyLink", 0);
  // 5 px inside the right edge of the link's line and halfway down.
  f.window().click(link[0] + link[2] - 5, link[1] + link[3] / 2);
  f.update();
  EXPECT_EQ(opened, (std::vector<std::string>{web_address("/datenschutz.html")}));
  EXPECT_TRUE(f.has_component("DialogOverlay"));
  // The second button answers false, the primary true. Both clicks reach their target because the
  // first answer leaves the dialog open.
  f.click_item("DialogOptionalButton", 5);
  f.click_item("DialogOverlay", 14);
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  // The click before left the focus on the primary button, so Space answers true once more. Escape
  // gives no answer at all.
  f.window().key_press({" ", {}, false});
  f.window().key_press({"\x1B", {}, false});
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
  // The overlay goes with the flag.
  f.root().dialog_visible.set(false);
  // Clearing the flag is not enough by itself; the update removes the component.
  f.update();
  EXPECT_FALSE(f.has_component("DialogOverlay"));
}

TEST(DialogOverlay, AccessibleHeadingMessageAndButton) {
  RootFixture f(1280, 800);
  show(f, "", false);
  // Holds the overlay while `o` refers to it.
  ComponentRc d = f.root().dialog_slot.instance();
  ASSERT_TRUE(d);
  auto& o = static_cast<DialogOverlay&>(*d);
  // Node 10 is the button and 12 the caption on it; both read out the same text.
  const std::pair<std::uint32_t, const char*> labels[] = {
      {4, "Diagnose-Berichte erlauben?"}, {5, "Kamerabilder der W\xC3\xBCrfe gehen an den Server."},
      {10, "Zustimmen"}, {12, "Zustimmen"}};
  for (auto [node, text] : labels) {
    std::string out;
    EXPECT_TRUE(o.accessible_text(node, AccessibleKind::Label, out)) << node;
    EXPECT_EQ(out, text);
  }
  std::string out;
  // An item without a label reports false, so the caller can tell it from an empty text.
  EXPECT_FALSE(o.accessible_text(1, AccessibleKind::Label, out));
  EXPECT_EQ(o.accessible_role(10), AccessibleRole::Button);
  EXPECT_EQ(o.accessible_role(0), AccessibleRole::None);
}

}  // namespace
}  // namespace arwk::ui
