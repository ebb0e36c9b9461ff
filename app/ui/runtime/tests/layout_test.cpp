#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/runtime/items.h"
#include "ui/runtime/layout.h"
#include "ui/runtime/text.h"

namespace arwk::ui {
namespace {

// Fixed metrics: every code point is half the font size wide, a line 1.25 times the
// size high; wrapping breaks at spaces.
class FakeTextMeasurer : public TextMeasurer {
 public:
  TextSize measure(const TextStyle& style, std::string_view text, float max_width, bool wrap) override {
    const float cw = style.size_px * 0.5f, lh = style.size_px * 1.25f;
    if (!wrap || max_width < 0) return {cw * chars(text), lh};
    int lines = 1;
    float line = 0, widest = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
      std::size_t end = text.find(' ', pos);
      if (end == std::string_view::npos) end = text.size();
      const float word = cw * chars(text.substr(pos, end - pos));
      const float with = line == 0 ? word : line + cw + word;
      if (line > 0 && with > max_width) {
        ++lines;
        widest = std::max(widest, line);
        line = word;
      } else {
        line = with;
      }
      pos = end + 1;
    }
    return {std::max(widest, line), lh * lines};
  }
  static float chars(std::string_view s) {
    float n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
};

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = set_text_measurer(std::make_shared<FakeTextMeasurer>()); }
  void TearDown() override { set_text_measurer(previous_); }

  // The natural constraints of a text along one axis.
  static LayoutConstraints text(const std::string& s, Orientation o, float size = 14, float width = 0,
                                TextWrap wrap = TextWrap::NoWrap, TextOverflow overflow = TextOverflow::Clip) {
    TextItem t;
    t.text.set(s);
    t.font_size.set(size);
    t.wrap.set(wrap);
    t.overflow.set(overflow);
    return text_layout_info(t, o, width);
  }
  static LayoutConstraints stretchy() { return LayoutConstraints::defaults(); }

 private:
  std::shared_ptr<TextMeasurer> previous_;
};

void expect_cache(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << what << " entry " << i;
}

TEST_F(Layout, NaturalSizesOfTexts) {
  // 9 code points at 14 px: 63 wide, 17.5 high, rounded up.
  LayoutConstraints h = text("ARROWMARK", Orientation::Horizontal);
  EXPECT_EQ(h.preferred, 63);
  EXPECT_EQ(h.min, 63);
  EXPECT_EQ(h.max, kUnboundedPx);
  EXPECT_EQ(h.stretch, 0);
  EXPECT_EQ(text("ARROWMARK", Orientation::Vertical).preferred, 18);
  EXPECT_EQ(text("ARROWMARK", Orientation::Vertical).min, 18);
  // Eliding: min is the ellipsis' width; wrapping: min 0, height at its own width.
  EXPECT_EQ(text("Übersicht", Orientation::Horizontal, 14, 0, TextWrap::NoWrap, TextOverflow::Elide).min, 7);
  EXPECT_EQ(text("Übersicht", Orientation::Horizontal, 14, 0, TextWrap::WordWrap).min, 0);
  EXPECT_EQ(text("aaaa bbbb cccc", Orientation::Vertical, 14, 70, TextWrap::WordWrap).preferred, 35);
  EXPECT_EQ(text("aaaa bbbb cccc", Orientation::Vertical, 14, 200, TextWrap::WordWrap).preferred, 18);
  // Wrapping and eliding: the wrapped height, but it may give up lines down to one.
  const LayoutConstraints both =
      text("aaaa bbbb cccc", Orientation::Vertical, 14, 70, TextWrap::WordWrap, TextOverflow::Elide);
  EXPECT_EQ(both.preferred, 35);
  EXPECT_EQ(both.min, 18);
}

TEST_F(Layout, NaturalSizesOfImages) {
  std::vector<std::uint8_t> px(256 * 128 * 4, 255);
  const Image img = Image::from_rgba(256, 128, px.data());
  EXPECT_EQ(image_layout_info(img, Orientation::Horizontal, 0).preferred, 256);
  EXPECT_EQ(image_layout_info(img, Orientation::Vertical, 1000).preferred, 500);  // scaled to its width
  EXPECT_EQ(image_layout_info(img, Orientation::Vertical, 1000).min, 0);
  EXPECT_EQ(image_layout_info(Image(), Orientation::Horizontal, 0).preferred, 0);
}

// Title row: logo, "ARROWMARK", "BRISK", spacer, the status bar while it exists, and the
// three 46 px window buttons, spacing 10, padding 14 / 0, stretch.
TEST_F(Layout, TitleRowWithAndWithoutTheStatusBar) {
  const float W = 1280;
  const LayoutConstraints logo = LayoutConstraints::fixed(24);
  const LayoutConstraints arrowmark = text("ARROWMARK", Orientation::Horizontal, 13);  // 58.5 -> 59
  const LayoutConstraints brisk = text("BRISK", Orientation::Horizontal, 13);           // 32.5 -> 33
  LayoutConstraints button = text("–", Orientation::Horizontal);
  button.min = button.max = 46;
  LayoutConstraints status_bar{kUnboundedPx, 100, 220, 0, 300, 0};
  for (bool signed_in : {false, true}) {
    BoxLayout row{W, 10, {14, 0}, LayoutAlignment::Stretch, {logo, arrowmark, brisk, stretchy()}, {}};
    if (signed_in) row.cells.push_back(status_bar);
    row.cells.insert(row.cells.end(), {button, button, button});
    row.repeaters = {{4, signed_in ? 1u : 0u}};
    const float spacer_x = 14 + 24 + 10 + 59 + 10 + 33 + 10;
    std::vector<float> want{14, 24, 48, 59, 117, 33, spacer_x, 0, 16, 17, W - 158, 46, W - 102, 46, W - 46, 46};
    if (signed_in) {
      want[7] = W - 158 - 10 - 300 - 10 - spacer_x;
      want.insert(want.end(), {W - 158 - 10 - 300, 300});
    } else {
      want[7] = W - 158 - 10 - spacer_x;
    }
    expect_cache(solve_box_layout(row), want, signed_in ? "signed in" : "signed out");
  }
}

TEST_F(Layout, WindowColumnAndShellOuterRow) {
  BoxLayout window{800, 0, {0, 0}, LayoutAlignment::Stretch, {LayoutConstraints::fixed(42), stretchy()}, {}};
  expect_cache(solve_box_layout(window), {0, 42, 42, 758}, "window");
  const LayoutConstraints sidebar = LayoutConstraints::fixed(204);
  for (auto [w, host] : std::vector<std::pair<float, float>>{{1280, 1076}, {1000, 796}, {150, 0}}) {
    BoxLayout outer{w, 0, {0, 0}, LayoutAlignment::Stretch, {sidebar, stretchy()}, {}};
    expect_cache(solve_box_layout(outer), {0, 204, 204, host}, "outer " + std::to_string(w));
  }
  // The shell's horizontal constraints: min and preferred 204, stretch of the page host.
  LayoutConstraints cells[] = {sidebar, stretchy()};
  LayoutConstraints h = box_layout_info(cells, 0, {0, 0}, LayoutAlignment::Stretch);
  EXPECT_EQ(h.min, 204);
  EXPECT_EQ(h.preferred, 204);
  EXPECT_EQ(h.max, kUnboundedPx);
  EXPECT_EQ(h.stretch, 1);
}

// Sidebar column: six 44 px entries, spacer, status card, version label; spacing 4,
// padding 16 / 12; and the rows inside an entry and the status card.
TEST_F(Layout, SidebarColumnEntriesAndStatusCard) {
  // Status card: status row (dot box and title across), wrapped status text, spacing 6, padding 12 / 12.
  BoxLayout dot_box_cells{0, 0, {0, 0}, LayoutAlignment::Center, {{12, 100, 12, 0, 0, 1}}, {}};
  const LayoutConstraints dot_box_v = box_layout_info(dot_box_cells.cells, 0, {0, 0}, LayoutAlignment::Center);
  const LayoutConstraints title_v = text("Web-Spiel", Orientation::Vertical, 13);  // 16.25 -> 17
  LayoutConstraints row_cells[] = {dot_box_v, title_v};
  const LayoutConstraints status_row_v = box_layout_info_ortho(row_cells, {0, 0});
  EXPECT_EQ(status_row_v.min, 17);
  EXPECT_EQ(status_row_v.stretch, 0);
  const LayoutConstraints status_text_v =
      text("Verbunden mit dem Web-Spiel auf diesem Rechner", Orientation::Vertical, 12, 156, TextWrap::WordWrap);
  EXPECT_EQ(status_text_v.preferred, 45);  // three lines of 15
  LayoutConstraints card_cells[] = {status_row_v, status_text_v};
  const LayoutConstraints card_v = box_layout_info(card_cells, 6, {12, 12}, LayoutAlignment::Stretch);
  const float hc = 12 + 17 + 6 + 45 + 12;
  EXPECT_EQ(card_v.min, hc);
  EXPECT_EQ(card_v.preferred, hc);
  EXPECT_EQ(card_v.stretch, 0);
  expect_cache(solve_box_layout({hc, 6, {12, 12}, LayoutAlignment::Stretch, {status_row_v, status_text_v}, {}}),
               {12, 17, 35, 45}, "status card");
  const LayoutConstraints version_v = text("Version 0.1.12", Orientation::Vertical, 12);  // 15
  const float hv = 15;

  const LayoutConstraints entry = LayoutConstraints::fixed(44);
  for (float H : {758.f, 618.f, 300.f}) {
    BoxLayout column{H, 4, {16, 12}, LayoutAlignment::Stretch, {}, {}};
    for (int k = 0; k < 6; ++k) column.cells.push_back(entry);
    column.cells.insert(column.cells.end(), {stretchy(), card_v, version_v});
    std::vector<float> want;
    for (int k = 0; k < 6; ++k) want.insert(want.end(), {16.f + 48.f * k, 44});
    const float spacer = std::max(0.f, H - 324 - hc - hv);
    want.insert(want.end(), {304, spacer, 308 + spacer, hc, 312 + spacer + hc, hv});
    expect_cache(solve_box_layout(column), want, "sidebar " + std::to_string(H));
    if (H > 400) {
      EXPECT_EQ(want[10], 256);  // entry 5
      EXPECT_EQ(want[16], H - 12 - hv);
      EXPECT_EQ(want[14], H - 12 - hv - 4 - hc);
    }
  }

  // Entry row for 180: icon box at 14, label at 46 taking the rest; a wider label keeps its width.
  const LayoutConstraints icon_box = LayoutConstraints::fixed(20);
  expect_cache(solve_box_layout({180, 12, {14, 0}, LayoutAlignment::Stretch,
                                 {icon_box, text("Start", Orientation::Horizontal)}, {}}),
               {14, 20, 46, 134}, "entry row");
  expect_cache(solve_box_layout({180, 12, {14, 0}, LayoutAlignment::Stretch,
                                 {icon_box, text("Konto & Datenschutz und noch mehr", Orientation::Horizontal)}, {}}),
               {14, 20, 46, 231}, "overfull entry row");
  // Icon box: the 20 px icon centred in 44.
  expect_cache(solve_box_layout({44, 0, {0, 0}, LayoutAlignment::Center, {LayoutConstraints::fixed(20)}, {}}),
               {12, 20}, "icon box");
  // Status row for 156: dot box 12, title at 20 with 136; a long eliding title is narrowed to 136.
  const LayoutConstraints dot_box_h = LayoutConstraints::fixed(12);
  expect_cache(solve_box_layout({156, 8, {0, 0}, LayoutAlignment::Stretch,
                                 {dot_box_h, text("Web-Spiel", Orientation::Horizontal, 13)}, {}}),
               {0, 12, 20, 136}, "status row");
  expect_cache(solve_box_layout({156, 8, {0, 0}, LayoutAlignment::Stretch,
                                 {dot_box_h, text("Web-Spiel verbunden seit heute Morgen", Orientation::Horizontal,
                                                  13, 0, TextWrap::NoWrap, TextOverflow::Elide)},
                                 {}}),
               {0, 12, 20, 136}, "status row elided");
  // Dot box for the row's height: the dot centred.
  expect_cache(solve_box_layout({17, 0, {0, 0}, LayoutAlignment::Center, {{12, 100, 12, 0, 0, 1}}, {}}),
               {2.5, 12}, "dot box");
}

// Login page: the card column (padding 34, spacing 16, stretch) with the sign-in message
// as its repeated cell at index 6, the card row, the logo, button and link rows, and the
// centred page column.
TEST_F(Layout, LoginCardAndPageColumn) {
  const LayoutConstraints logo_row_v = LayoutConstraints::fixed(96);
  const LayoutConstraints title_v = text("ARROWMARK BRISK", Orientation::Vertical, 22);  // 27.5 -> 28
  const LayoutConstraints intro_v = text("Melde dich mit deinem Konto an, um die Kameras zu starten.",
                                         Orientation::Vertical, 14, 372, TextWrap::WordWrap);  // 2 lines: 35
  EXPECT_EQ(intro_v.preferred, 35);
  const LayoutConstraints field_v{kUnboundedPx, 100, 32, 0, 40, 0};
  const LayoutConstraints button_v = LayoutConstraints::fixed(56);
  const LayoutConstraints message_v = text("Bitte Benutzername und Passwort eingeben.", Orientation::Vertical, 13,
                                           372, TextWrap::WordWrap);  // 17
  const LayoutConstraints link_row_v = text("Noch kein Konto? Registrieren", Orientation::Vertical, 13);  // 17

  struct Case {
    bool message;
    float card_height;
  };
  for (Case c : {Case{false, 34 + 96 + 16 + 28 + 16 + 35 + 16 + 40 + 16 + 40 + 16 + 56 + 16 + 17 + 34},
                 Case{true, 34 + 96 + 16 + 28 + 16 + 35 + 16 + 40 + 16 + 40 + 16 + 56 + 16 + 17 + 16 + 17 + 34}}) {
    std::vector<LayoutConstraints> cells{logo_row_v, title_v, intro_v, field_v, field_v, button_v};
    if (c.message) cells.push_back(message_v);
    cells.push_back(link_row_v);
    const LayoutConstraints column_v = box_layout_info(cells, 16, {34, 34}, LayoutAlignment::Stretch);
    EXPECT_EQ(column_v.preferred, c.card_height);
    EXPECT_EQ(column_v.min, c.card_height - 16);  // the fields may shrink to 32
    BoxLayout column{column_v.preferred, 16, {34, 34}, LayoutAlignment::Stretch, cells, {{6, c.message ? 1u : 0u}}};
    std::vector<float> want{34, 96, 146, 28, 190, 35, 241, 40, 297, 40, 353, 56, 16, 17};
    if (c.message) {
      want.insert(want.end(), {458, 17, 425, 17});  // link row keeps 14 / 15
    } else {
      want.insert(want.end(), {425, 17});
    }
    expect_cache(solve_box_layout(column), want, c.message ? "card with message" : "card");

    // Page column for a 1000 x 618 page: card area, 22 px spacer, footer, version label, centred.
    const float footer = 17, version = 15;
    BoxLayout page{618, 0, {0, 0}, LayoutAlignment::Center,
                   {column_v, {22, 100, 22, 0, 0, 1}, LayoutConstraints::fixed(footer), LayoutConstraints::fixed(version)},
                   {}};
    const float total = c.card_height + 22 + footer + version;
    const float y0 = (618 - total) / 2;
    expect_cache(solve_box_layout(page),
                 {y0, c.card_height, y0 + c.card_height, 22, y0 + c.card_height + 22, footer,
                  y0 + c.card_height + 22 + footer, version},
                 "page column");
  }
  // A page lower than the column: no centring; the shortage comes out of what can shrink.
  BoxLayout low{300, 0, {0, 0}, LayoutAlignment::Center, {{kUnboundedPx, 100, 250, 0, 300, 0}, LayoutConstraints::fixed(22)}, {}};
  expect_cache(solve_box_layout(low), {0, 278, 278, 22}, "low page");

  // Card row: the 440 px card centred in a 1000 px page.
  expect_cache(solve_box_layout({1000, 0, {0, 0}, LayoutAlignment::Center, {LayoutConstraints::fixed(440)}, {}}),
               {280, 440}, "card row");
  // Logo row: 96 px logo centred in 372.
  expect_cache(solve_box_layout({372, 0, {0, 0}, LayoutAlignment::Center, {LayoutConstraints::fixed(96)}, {}}),
               {138, 96}, "logo row");
  // Button row: the never-filled icon slot first, then the caption, centred.
  for (const char* caption : {"ANMELDEN", "Anmeldung …"}) {
    LayoutConstraints cap = text(caption, Orientation::Horizontal, 15, 0, TextWrap::NoWrap, TextOverflow::Elide);
    BoxLayout row{372, 8, {14, 14}, LayoutAlignment::Center, {cap}, {{0, 0}}};
    expect_cache(solve_box_layout(row), {4, 5, (372 - cap.preferred) / 2, cap.preferred}, caption);
  }
}

TEST_F(Layout, AlignmentsWithRoomToSpare) {
  const std::vector<LayoutConstraints> cells{LayoutConstraints::fixed(20), LayoutConstraints::fixed(30)};
  struct Case {
    LayoutAlignment alignment;
    std::vector<float> want;
  };
  // Length 110, padding 5 / 5, spacing 10: inner 100, free 40.
  for (const Case& c : std::vector<Case>{
           {LayoutAlignment::Start, {5, 20, 35, 30}},
           {LayoutAlignment::End, {45, 20, 75, 30}},
           {LayoutAlignment::Center, {25, 20, 55, 30}},
           {LayoutAlignment::SpaceBetween, {5, 20, 75, 30}},
           {LayoutAlignment::SpaceAround, {15, 20, 65, 30}},
           {LayoutAlignment::SpaceEvenly, {18.333, 20, 61.667, 30}},
       }) {
    expect_cache(solve_box_layout({110, 10, {5, 5}, c.alignment, cells, {}}), c.want,
                 std::to_string(static_cast<int>(c.alignment)));
  }
  // Stretch shares by stretch factor, holding each cell within its bounds.
  BoxLayout shared{110, 0, {0, 0}, LayoutAlignment::Stretch,
                   {{kUnboundedPx, 100, 0, 0, 10, 1}, {kUnboundedPx, 100, 0, 0, 10, 3}, {25, 100, 0, 0, 10, 4}}, {}};
  // 80 to share: 10, 30, 40 -> the third stops at 25 (+15); the other 25 go 1 : 3.
  expect_cache(solve_box_layout(shared), {0, 26.25, 26.25, 58.75, 85, 25}, "shares");
  // Percentages bound the cells: at most 20 % of 200.
  BoxLayout percent{200, 0, {0, 0}, LayoutAlignment::Stretch, {{kUnboundedPx, 20, 0, 0, 0, 1}, stretchy()}, {}};
  expect_cache(solve_box_layout(percent), {0, 40, 40, 160}, "percent");
  // Equal parts when no growing cell has a stretch.
  BoxLayout equal{100, 0, {0, 0}, LayoutAlignment::Stretch,
                  {{kUnboundedPx, 100, 0, 0, 10, 0}, {kUnboundedPx, 100, 0, 0, 30, 0}}, {}};
  expect_cache(solve_box_layout(equal), {0, 40, 40, 60}, "equal parts");
}

TEST_F(Layout, ConstraintsABoxReports) {
  const std::vector<LayoutConstraints> cells{{50, 100, 10, 0, 20, 1}, {kUnboundedPx, 100, 5, 0, 100, 0}};
  LayoutConstraints along = box_layout_info(cells, 4, {3, 7}, LayoutAlignment::Stretch);
  EXPECT_EQ(along.min, 10 + 5 + 4 + 10);
  EXPECT_EQ(along.preferred, 20 + 100 + 14);
  EXPECT_EQ(along.max, kUnboundedPx);  // the sum saturates
  EXPECT_EQ(along.stretch, 1);
  LayoutConstraints capped = box_layout_info(std::vector<LayoutConstraints>{{50, 100, 10, 0, 80, 1}}, 0, {1, 1},
                                             LayoutAlignment::Stretch);
  EXPECT_EQ(capped.preferred, 52);  // preferred held within min and max
  EXPECT_EQ(capped.max, 52);
  EXPECT_EQ(box_layout_info(cells, 4, {3, 7}, LayoutAlignment::Center).max, kUnboundedPx);
  LayoutConstraints empty = box_layout_info({}, 4, {3, 7}, LayoutAlignment::Stretch);
  EXPECT_EQ(empty.min, 10);
  EXPECT_EQ(empty.preferred, 10);
  EXPECT_EQ(empty.max, 10);
  EXPECT_EQ(empty.stretch, 0);
  LayoutConstraints across = box_layout_info_ortho(cells, {2, 2});
  EXPECT_EQ(across.min, 14);
  EXPECT_EQ(across.max, 54);
  EXPECT_EQ(across.preferred, 54);  // the largest preference held within [10, 50]
  EXPECT_EQ(across.stretch, 0);
  LayoutConstraints b = bounded({kUnboundedPx, 300, -5, -1, -2, 4});
  EXPECT_EQ(b, (LayoutConstraints{kUnboundedPx, 100, 0, 0, 0, 1}));
}

// Camera view fit: a frame of the picture's aspect inside the area, centred, or at the top.
TEST_F(Layout, CameraViewFit) {
  struct Case {
    float w, h;
    bool top;
    ItemRect want;
  };
  for (const Case& c : std::vector<Case>{
           {1000, 400, false, {144.44f, 0, 711.12f, 400}},
           {400, 1000, false, {0, 387.5015f, 400, 224.997f}},
           {400, 1000, true, {0, 0, 400, 224.997f}},
           {1777.8f, 1000, false, {0, 0, 1777.8f, 1000}},
           {0, 0, false, {0, 0, 0, 0}},
       }) {
    const ItemRect r = fit_aspect(c.w, c.h, 1.7778f, c.top);
    EXPECT_NEAR(r.x, c.want.x, 2e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.y, c.want.y, 2e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.width, c.want.width, 2e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(r.height, c.want.height, 2e-3) << c.w << "x" << c.h;
  }
  // A missing aspect (not a number) leaves the other operand.
  const ItemRect r = fit_aspect(300, 200, std::nanf(""));
  EXPECT_EQ(r, (ItemRect{0, 0, 300, 200}));
  std::vector<float> cache{1, 2, 3};
  EXPECT_EQ(cache_at(cache, 5), 0);
  EXPECT_EQ(cache_indirect(cache, 0), 2);
  EXPECT_EQ(cache_indirect(cache, 2), 0);  // index 3 lies past the end
}

}  // namespace
}  // namespace arwk::ui
