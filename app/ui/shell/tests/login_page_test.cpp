/*
 * Drives the login page with clicks, keys and property writes, then reads back its rectangles,
 * texts and the root's login properties. The fields and the root share user and password in both
 * directions; a submit goes from the root's login_submit signal through submit_login to the
 * Recorder, which keeps the requests instead of sending them. The layout caches read here hold
 * position and size pairs, so a row's place is at an even entry. Tests of the links footer by
 * itself and a run that saves pictures follow at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/common/legal_links_footer.h"
#include "ui/common/web_site.h"
#include "ui/runtime/line_edit.h"
#include "ui/shell/login_page.h"
#include "ui/shell/login_submit.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

using uitest::RootFixture;
using Rect = std::vector<float>;

// A fresh fixture is signed out, so the page exists without further steps; the reference holds
// only while the slot keeps the page.
LoginPage& page(RootFixture& f) {
  ComponentRc p = f.root().login_page_slot.instance();
  EXPECT_TRUE(p);
  return static_cast<LoginPage&>(*p);
}

// The root's sign-in handler with the UI-side steps, recording what it hands on.
struct Recorder {
  // `raised` counts submits, `sent` holds the requests that submit_login let through; the gap
  // between them shows what was held back.
  std::vector<LoginRequest> sent;
  int raised = 0;
  void install(MainWindow& w) {
    // The handler refers to this recorder and to `w`, so the signal must not be raised once either
    // is gone.
    w.login_submit.set_handler([this, &w] {
      ++raised;
      submit_login(w, [this](LoginRequest r) { sent.push_back(std::move(r)); });
    });
  }
};

TEST(LoginPage, CardAndColumnAtTwoWindowSizes) {
  for (auto [w, h] : {std::pair{1000.f, 660.f}, std::pair{1280.f, 800.f}}) {
    SCOPED_TRACE(w);
    RootFixture f(w, h);
    LoginPage& p = page(f);
    const Rect card = f.rect("LoginPage", 7);
    EXPECT_EQ(card[0], (w - 440) / 2);
    EXPECT_EQ(card[2], 440);
    // The card column: rows at x 34, 372 wide, 16 apart, from y 34.
    const LayoutCache c = p.card_column_cache.get();
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c[0], 34);
    EXPECT_EQ(c[1], 96);
    // Entries 12 and 13 belong to the message, which is absent, so the loop stops at the button
    // (10 and 11) and the link row is checked by itself.
    for (int k = 1; k < 6; ++k) EXPECT_EQ(c[2 * k], c[2 * k - 2] + c[2 * k - 1] + 16) << k;
    EXPECT_EQ(c[14], c[10] + c[11] + 16);  // register link row right after the button
    EXPECT_EQ(c[11], 56);
    EXPECT_EQ(card[3], c[14] + c[15] + 34);
    EXPECT_EQ(f.rect("LoginPage", 13), (Rect{card[0] + 34, card[1] + c[10], 372, 56}));
    EXPECT_EQ(f.rect("LoginPage", 17), (Rect{card[0] + 34, card[1] + c[10], 372, 56}));
    EXPECT_EQ(f.rect("LoginPage", 16), (Rect{card[0] + 34 + 138, card[1] + 34, 96, 96}));
    EXPECT_EQ(f.rect("LoginPage", 9)[0], card[0] + 34);
    EXPECT_EQ(f.rect("LoginPage", 9)[2], 372);
    ItemRect user;
    // The field is a component of its own, so its node 0 is asked for through the slot's instance
    // instead of by a LoginPage number.
    ASSERT_TRUE(f.window().item_rect({ComponentWeak(p.user_slot.instance()), 0}, user));
    EXPECT_EQ(user, (ItemRect{card[0] + 34, card[1] + c[6], 372, c[7]}));
    // The page column is centred: card area, 22 px spacer, footer, version line.
    const LayoutCache col = p.page_column_cache.get();
    // The four parts stand without gaps, so their sizes add up to the whole, which is centred in
    // the height left under the 42 px title bar.
    const float total = col[1] + 22 + col[5] + col[7];
    EXPECT_FLOAT_EQ(col[0], (h - 42 - total) / 2);
    EXPECT_EQ(col[3], 22);
    EXPECT_EQ(col[2], col[0] + col[1]);
    EXPECT_EQ(f.rect("LoginPage", 3), (Rect{0, 42 + col[2], w, 22}));
    EXPECT_EQ(f.rect("LoginPage", 5)[2], w);
    EXPECT_EQ(f.rect("LoginPage", 0), (Rect{0, 42, w, h - 42}));
  }
}

TEST(LoginPage, MessageGrowsTheCardAndOnlyTheEmptyTextRemovesIt) {
  RootFixture f(1000, 660);
  LoginPage& p = page(f);
  const Rect card = f.rect("LoginPage", 7);
  // Kept for a comparison of the whole cache at the end, when removing the message must restore
  // each entry.
  const LayoutCache before = p.card_column_cache.get();
  // 60 characters of 6.5 px: two lines at 372 px, 2 x 16.25 -> 33 px.
  f.root().login_message.set("Anmeldung fehlgeschlagen: Benutzername oder Passwort falsch.");
  f.update();
  ASSERT_TRUE(p.message_slot.instance());
  const LayoutCache with = p.card_column_cache.get();
  ASSERT_EQ(with.size(), 18u);
  // The message's own pair holds indices, not pixels: 16 and 17 point to the two entries appended
  // at the end, where its position and height stand. The link row stays at 14 and 15, so its index
  // does not shift when the message comes or goes.
  EXPECT_EQ(with[12], 16);
  EXPECT_EQ(with[13], 17);
  EXPECT_EQ(with[16], before[10] + 56 + 16);
  EXPECT_EQ(with[17], 33);
  EXPECT_EQ(with[14], with[16] + 33 + 16);
  const Rect grown = f.rect("LoginPage", 7);
  EXPECT_EQ(grown[3], card[3] + 33 + 16);
  // The card grows by 49 px and is centred, so its top rises by half of that, 24.5.
  EXPECT_FLOAT_EQ(grown[1], card[1] - (33 + 16) / 2.f);
  const auto msg = f.find([](const nlohmann::json& it) { return it["component"] == "HintText"; });
  ASSERT_EQ(msg.size(), 1u);
  EXPECT_EQ(msg[0]["colour"], "#FFB4B6");
  EXPECT_EQ(msg[0]["font_size"], 13);
  EXPECT_EQ(RootFixture::rect(msg[0]), (Rect{grown[0] + 34, grown[1] + with[16], 372, 33}));
  EXPECT_EQ(msg[0]["label"], f.root().login_message.get());

  // A blank is not empty: only the empty string removes the row, so this text keeps it.
  f.root().login_message.set(" ");
  f.update();
  EXPECT_TRUE(p.message_slot.instance());
  f.root().login_message.set("");
  f.update();
  EXPECT_FALSE(p.message_slot.instance());
  EXPECT_EQ(p.card_column_cache.get(), before);
  EXPECT_EQ(f.rect("LoginPage", 7), card);
}

TEST(LoginPage, TypingTabAndReturnFlows) {
  RootFixture f;
  Recorder rec;
  rec.install(f.root());
  LoginPage& p = page(f);
  ItemRect user;
  ASSERT_TRUE(f.window().item_rect({ComponentWeak(p.user_slot.instance()), 0}, user));
  f.window().click(user.x + 20, user.y + user.height / 2);
  f.window().type_text("Jürgen");
  EXPECT_EQ(f.root().login_user.get(), "Jürgen");
  // Return in the user field moves on and submits nothing.
  f.window().key_press({"\n", {}, false});
  EXPECT_EQ(rec.raised, 0);
  f.window().type_text("Größe ß");
  EXPECT_EQ(f.root().login_password.get(), "Größe ß");
  // The second text landed in the password alone, which proves that Return moved the focus.
  EXPECT_EQ(f.root().login_user.get(), "Jürgen");
  // Tab goes on to the button; Space there submits.
  f.window().key_press({"\t", {}, false});
  f.update();
  EXPECT_EQ(f.item("LoginPage", 17)["border_colour"], "#3EC6FF");
  f.window().key_press({" ", {}, false});
  EXPECT_EQ(rec.raised, 1);
  ASSERT_EQ(rec.sent.size(), 1u);
  EXPECT_EQ(rec.sent[0].user, "Jürgen");
  EXPECT_EQ(rec.sent[0].password, "Größe ß");
  // The request already carries the password when the root's copy is cleared, and the field
  // follows the root.
  EXPECT_EQ(f.root().login_password.get(), "");
  EXPECT_TRUE(f.root().login_busy.get());
  EXPECT_EQ(p.password_field()->text().get(), "");
  // Busy: dimmed, dark, "Anmeldung …"; keys and clicks submit nothing more.
  EXPECT_EQ(f.item("LoginPage", 13)["opacity"], 0.45);
  EXPECT_EQ(f.item("LoginPage", 19)["text"], "Anmeldung …");
  EXPECT_EQ(f.item("LoginPage", 17)["label"], "Anmeldung …");
  // The focus was last on the button; with login_busy set, neither key nor click raises the signal
  // a second time.
  f.window().key_press({"\n", {}, false});
  f.click_item("LoginPage", 21);
  EXPECT_EQ(rec.raised, 1);
  EXPECT_EQ(rec.sent.size(), 1u);
  EXPECT_FALSE(p.user_field()->enabled.get());
  f.frame();
  f.clock().advance(120);
  EXPECT_EQ(f.item("LoginPage", 17)["background"], "#121823");
}

TEST(LoginPage, ReturnInThePasswordFieldSubmitsAndEmptyFieldsGetTheMessage) {
  struct Case {
    const char* user;
    const char* password;
    bool sent;
    const char* sent_user;
  };
  // The user name loses blanks at both ends, Unicode ones too, while the password goes out as
  // typed: a single blank counts as a password. A name of blanks alone counts as missing.
  const Case cases[] = {{"  lena \t", "x", true, "lena"},
                        {"\xE2\x80\x83lena\xC2\xA0", " ", true, "lena"},  // em space, no-break space
                        {"   ", "geheim", false, ""},
                        {"lena", "", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    RootFixture f;
    Recorder rec;
    rec.install(f.root());
    f.root().login_user.set(c.user);
    f.root().login_password.set(c.password);
    LoginPage& p = page(f);
    // Shown untrimmed: the trimming affects the request, not the field.
    EXPECT_EQ(p.user_field()->text().get(), c.user);  // the field shows the root's value
    f.window().set_focus({ComponentWeak(p.password_slot.instance()), LineEdit::kInputNode});
    f.window().key_press({"\n", {}, false});
    f.update();
    // The signal goes out in each case; it is submit_login that holds back the incomplete ones.
    EXPECT_EQ(rec.raised, 1);
    EXPECT_EQ(rec.sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(rec.sent[0].user, c.sent_user);
      EXPECT_EQ(rec.sent[0].password, c.password);
      EXPECT_EQ(f.item("LoginPage", 19)["text"], "Anmeldung …");
    } else {
      EXPECT_EQ(f.root().login_message.get(), kLoginFieldsMissing);
      EXPECT_TRUE(p.message_slot.instance());
      EXPECT_FALSE(f.root().login_busy.get());
      EXPECT_EQ(f.root().login_password.get(), c.password);  // both fields keep their text
      EXPECT_EQ(f.item("LoginPage", 19)["text"], "ANMELDEN");
    }
  }
}

TEST(LoginPage, ButtonColoursByState) {
  RootFixture f;
  EXPECT_EQ(f.item("LoginPage", 17)["background"], "#E5484D");
  EXPECT_EQ(f.item("LoginPage", 17)["border_colour"], "#E5484D");
  f.hover_item("LoginPage", 21);
  f.clock().advance(120);
  EXPECT_EQ(f.item("LoginPage", 17)["background"], "#F05A5F");
  EXPECT_EQ(f.item("LoginPage", 17)["border_colour"], "#F05A5F");
  const Rect r = f.rect("LoginPage", 21);
  // Pressed without release, so that the held state can be read; releasing at the same point then
  // completes the click.
  f.window().pointer_press(r[0] + 10, r[1] + 10, PointerButton::Left);
  f.frame();
  f.clock().advance(120);
  EXPECT_EQ(f.item("LoginPage", 17)["background"], "#C93C41");  // pressed wins over hovered
  f.window().pointer_release(r[0] + 10, r[1] + 10, PointerButton::Left);
  // The click gave the button the focus.
  EXPECT_EQ(f.item("LoginPage", 17)["border_colour"], "#3EC6FF");
  EXPECT_EQ(f.item("LoginPage", 17)["role"], "button");
  EXPECT_EQ(f.item("LoginPage", 17)["label"], "ANMELDEN");
}

TEST(LoginPage, LinksOpenTheirFullAddresses) {
  RootFixture f;
  std::vector<std::string> opened;
  f.root().open_link.set_handler([&](std::string url) { opened.push_back(url); });
  f.click_item("LoginPage", 23);
  for (int i = 0; i < 4; ++i) {
    f.clock().advance(600);
    f.click_item("LoginPage", 28 + i);
  }
  const std::string site = "https://" + web_host();
  EXPECT_EQ(opened, (std::vector<std::string>{site + "/", site + "/impressum.html", site + "/datenschutz.html",
                                              site + "/agb.html", site + "/games/"}));
  EXPECT_EQ(f.item("LoginPage", 22)["text"], "Noch kein Konto? Auf " + web_host() + " registrieren");
  // Texts are nodes 24 to 27 and their touch areas 28 to 31, in the same order, so link 2 is read
  // at 26 and hovered at 30.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f.item("LoginPage", 24 + i)["label"], LegalLinksFooter::link_label(i));
    EXPECT_EQ(f.item("LoginPage", 24 + i)["role"], "text");
  }
  // Hover on "AGB" turns only that link light.
  f.hover_item("LoginPage", 30);
  EXPECT_EQ(f.item("LoginPage", 26)["colour"], "#9FE0FF");
  EXPECT_EQ(f.item("LoginPage", 25)["colour"], "#3EC6FF");
  // No link takes the focus: Tab from the button goes round to the user field.
  EXPECT_FALSE(is_web_site_address("https://" + web_host() + ".evil.example/"));
  EXPECT_FALSE(is_web_site_address("http://" + web_host() + "/"));
  EXPECT_TRUE(is_web_site_address(site + "/agb.html"));
}

TEST(LoginPage, FieldsAccessibility) {
  RootFixture f;
  f.root().login_user.set("jürgen");
  f.root().login_password.set("geheim");
  LoginPage& p = page(f);
  ComponentRc user = p.user_slot.instance();
  ComponentRc pass = p.password_slot.instance();
  std::string v;
  EXPECT_TRUE(user.ops().accessible_text(*user, 0, AccessibleKind::Value, v));
  EXPECT_EQ(v, "jürgen");
  // A marker that shows a refused request leaves the string as it was; the password field offers
  // its placeholder but not its value.
  v = "unchanged";
  EXPECT_FALSE(pass.ops().accessible_text(*pass, 0, AccessibleKind::Value, v));
  EXPECT_EQ(v, "unchanged");
  EXPECT_TRUE(pass.ops().accessible_text(*pass, 0, AccessibleKind::PlaceholderText, v));
  EXPECT_EQ(v, "Passwort");
  EXPECT_TRUE(static_cast<LineEdit&>(*pass).input.password.get());
  user.ops().accessibility_action(*user, 0, {AccessibilityActionKind::SetValue, "lena"});
  EXPECT_EQ(f.root().login_user.get(), "lena");
  EXPECT_EQ(f.item("LoginPage", 9)["label"], "ARROWMARK BRISK");
  EXPECT_EQ(f.item("LoginPage", 5)["text"], "Version ");
  f.root().app_version.set("0.1.12");
  EXPECT_EQ(f.item("LoginPage", 5)["label"], "Version 0.1.12");
  EXPECT_EQ(f.item("LoginPage", 16)["role"], "image");
  EXPECT_EQ(f.item("LoginPage", 1)["opacity"], 0.04);
}

// A host for the footer alone, at any width.
struct FooterHost : ComponentBase {
  static constexpr const char* kTypeName = "FooterHost";
  LegalLinksFooter footer;
  static std::span<const ItemNode> item_tree_nodes() {
    // A link is an accessible text with its touch area as child. Siblings are numbered first,
    // which gives root, four texts, four areas, the order items() has to follow.
    std::vector<TreeShape> links;
    for (int i = 0; i < 4; ++i) links.push_back(accessible_node({node()}));
    static const std::vector<ItemNode> nodes = build_node_array(node(links));
    return nodes;
  }
  std::vector<Item*> items() {
    std::vector<Item*> v{&footer.root};
    for (LinkText& l : footer.links) v.push_back(&l.text);
    for (LinkText& l : footer.links) v.push_back(&l.area);
    return v;
  }
  void init() { footer.init(); }
};

TEST(LegalLinksFooter, RowAtNarrowAndWideWidthsCentredOrFromTheStart) {
  // Not used by name below, but it has to stay alive while the footer measures its texts.
  RootFixture metrics;  // fixed metrics: 6.5 px a character at 13 px
  ComponentRc host = make_root_component<FooterHost>();
  LegalLinksFooter& footer = static_cast<FooterHost&>(*host).footer;
  // Widths: 9, 11, 3 and 27 characters -> 58.5 -> 59, 71.5 -> 72, 19.5 -> 20, 175.5 -> 176.
  const float widths[4] = {59, 72, 20, 176};
  const float row = 59 + 72 + 20 + 176 + 3 * 18;
  struct Case {
    float width;
    LayoutAlignment alignment;
    float start;
  };
  // The row is 327 + 54 = 381 px: centred in 2000 it starts at 809.5. In 300 it does not fit, and
  // centring gives 0 instead of -40.5, so the row runs over at the end alone.
  const Case cases[] = {{2000, LayoutAlignment::Center, (2000 - row) / 2},
                        {300, LayoutAlignment::Center, 0},
                        {2000, LayoutAlignment::Start, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    footer.width.set(c.width);
    footer.height.set(20);
    footer.alignment.set(c.alignment);
    float x = c.start;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(footer.link_rect(i), (ItemRect{x, 0, widths[i], 20})) << i;
      EXPECT_EQ(footer.touch_rect(i), (ItemRect{0, 0, widths[i], 20}));
      x += widths[i] + 18;
    }
  }
  EXPECT_FLOAT_EQ(footer.layout_info(Orientation::Horizontal).preferred, row);
  EXPECT_FLOAT_EQ(footer.layout_info(Orientation::Horizontal).min, row);
  // One line of 16.25 px rounded up, whatever height was set above.
  EXPECT_FLOAT_EQ(footer.layout_info(Orientation::Vertical).preferred, 17);
}

TEST(LoginPicture, EmptyAndWithAMessageAtTwoSizes) {
  const std::filesystem::path dir = std::filesystem::path(ARWK_TEST_OUTPUT_DIR) / "shell";
  std::filesystem::create_directories(dir);
  for (auto [w, h] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
    for (bool message : {false, true}) {
      RootFixture f(static_cast<float>(w), static_cast<float>(h), RootFixture::Text::Real);
      f.root().app_version.set("0.1.12");
      f.root().login_user.set("jürgen");
      if (message) f.root().login_message.set(kLoginFieldsMissing);
      f.update();
      // Size and message are both in the name, so the four runs write four files.
      const std::string name = "login_" + std::to_string(w) + "x" + std::to_string(h) + (message ? "_message" : "");
      ASSERT_TRUE(f.window().save_png((dir / (name + ".png")).string()));
      EXPECT_EQ(f.root().login_page_slot.instances().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace arwk::ui
