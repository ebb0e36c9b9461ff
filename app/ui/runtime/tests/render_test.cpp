/*
 * Builds a component tree by hand, lays it out with real fonts, renders it offscreen and checks
 * the saved picture, the JSON dump of the placed items and single pixels. Demo's geometry reads
 * its column property, a binding that measures the texts and solves a box layout, so the test
 * takes the expected rectangles from that same result instead of from fixed numbers that depend on
 * the fonts. The font test covers the families, fallback glyphs and measuring that this layout
 * rests on. A last test draws an image straight onto a cairo surface to check how a source
 * rectangle is clipped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/runtime/component.h"
#include "ui/runtime/offscreen.h"
#include "ui/runtime/text.h"

namespace arwk::ui {
namespace {

// Drawn in black on a 24 x 24 view box, so the blue that the pixel check looks for comes from the
// item's colorize.
const char* kTargetIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="12" r="4"/>)"
    R"(<line x1="12" y1="1" x2="12" y2="6"/><line x1="12" y1="18" x2="12" y2="23"/>)"
    R"(<line x1="1" y1="12" x2="6" y2="12"/><line x1="18" y1="12" x2="23" y2="12"/></svg>)";

// A synthetic camera picture: a board-like target on a grey wall, 320 x 180.
Image camera_picture() {
  const int w = 320, h = 180;
  // The cast comes first so that the product is computed as size_t, not int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - 160.0, y - 90.0);
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      // Rings are 12 px wide: d = 30 gives ring 2, dark, and d = 40 gives ring 3, red. The board
      // ends at 80, inside ring 6.
      const int ring = static_cast<int>(d / 12);
      const bool board = d < 80;
      // The wall gets lighter downwards; y / 4 is at most 44, so even the blue base of 100 stays
      // within a byte.
      p[0] = board ? (ring % 2 ? 200 : 20) : static_cast<std::uint8_t>(90 + y / 4);
      p[1] = board ? (ring % 2 ? 40 : 20) : static_cast<std::uint8_t>(95 + y / 4);
      p[2] = board ? (ring % 2 ? 40 : 20) : static_cast<std::uint8_t>(100 + y / 4);
      p[3] = 255;
    }
  }
  return Image::from_rgba(w, h, px.data());
}

// 0:frame(1:text): a pill shown while the host's flag is set.
struct Badge : ComponentBase {
  static constexpr const char* kTypeName = "Badge";
  FramedRectangleItem pill;
  TextItem label;
  // The nodes are static because the returned span does not own them and must stay valid after the
  // call.
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
    return nodes;
  }
  // Same order as the nodes: the pill is node 0, the label node 1.
  std::vector<Item*> items() { return {&pill, &label}; }
  void init() {
    pill.background.set(Colour::hex("#0F2A1F"));
    pill.border_colour.set(Colour::hex("#3DDC97"));
    pill.border_width.set(1);
    pill.border_radius.set(14);
    label.text.set("\xE2\x9C\x93 Bereit \xE2\x80\x9E" "Kamera\xE2\x80\x9C");  // ✓ Bereit „Kamera“
    label.font_size.set(13);
    label.colour.set(Colour::hex("#3DDC97"));
    label.horizontal_alignment.set(TextHAlign::Center);
    label.vertical_alignment.set(TextVAlign::Center);
  }
  // Rectangles are relative to the parent node. The pill sits at y 125, below the 117 px high
  // picture in the host's layer; the label covers the whole pill.
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {8, 125, 192, 28};
    if (n == 1) return {0, 0, 192, 28};
    return {};
  }
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) {
    // Returning false leaves out untouched, so a caller can tell no text from an empty text.
    if (n != 1 || k != AccessibleKind::Label) return false;
    out = label.text.get();
    return true;
  }
};

// 0:window(1:shadow, 2:frame(4:image, 5:text, 6:text, 7:text, 8:text),
//          3:opacity(9:clip(11:image), 10:[0 Badge]))
struct Demo : ComponentBase {
  static constexpr const char* kTypeName = "Demo";
  WindowItem window;
  DropShadowItem shadow;
  FramedRectangleItem card;
  ImageItem icon;
  TextItem heading, body, elided, wrapped;
  OpacityItem layer;
  ClipItem clip;
  ImageItem picture;
  // 10 is the index of the placeholder node in the tree above. item_geometry gives that node an
  // empty rectangle, and the Badge places itself.
  ConditionalSlot badge{10};
  Property<bool> ready{true};
  // The card's column: icon, heading, body, elided and wrapped text.
  Property<std::vector<float>> column;

  // The texts get kCardW - 2 * kPad = 320 px of width, the number the test expects.
  static constexpr float kCardX = 24, kCardY = 24, kCardW = 360, kCardH = 300, kPad = 20;

  static std::span<const ItemNode> item_tree_nodes() {
    // Indices go level by level: the window's three children are 1 to 3, the card's five are 4 to
    // 8, the layer's two are 9 and 10, and the picture inside the clip is 11. The switch in
    // item_geometry and the lookups in the test depend on this numbering.
    static const std::vector<ItemNode> nodes = build_node_array(node({
        node(),
        node({accessible_node(), accessible_node(), accessible_node(), accessible_node(), accessible_node()}),
        node({node({accessible_node()}), dynamic_node(0)}),
    }));
    return nodes;
  }
  std::vector<Item*> items() {
    // Listed by node index, not by declaration: layer is node 3 and so comes before icon, node 4.
    // Node 10 is dynamic and has no item here, so picture follows clip directly.
    return {&window, &shadow, &card, &layer, &icon, &heading, &body, &elided, &wrapped, &clip, &picture};
  }
  void init() {
    window.background.set(Brush::linear(180, {{Colour::hex("#46536E"), 0}, {Colour::hex("#1A2130"), 1}}));
    shadow.colour.set(Colour::hex("#000000E0"));
    shadow.offset_y.set(10);
    shadow.blur.set(24);
    shadow.border_radius.set(16);
    card.background.set(Colour::hex("#141B29"));
    card.border_colour.set(Colour::hex("#3A4A66"));
    card.border_width.set(1);
    card.border_radius.set(16);
    icon.source.set(Image::from_svg_data(kTargetIcon));
    icon.colorize.set(Colour::hex("#3EC6FF"));
    heading.text.set("ÜBERSICHT · GRÖSSE");
    heading.font_family.set("Orbitron");
    heading.font_size.set(20);
    heading.font_weight.set(800);
    heading.letter_spacing.set(1.5);
    heading.colour.set(Colour::hex("#F3F6FB"));
    body.text.set("Grüße aus Köln: Kalibrierung läuft …");
    body.font_size.set(16);
    body.colour.set(Colour::hex("#D6DEEA"));
    elided.text.set("Diese Zeile ist viel zu lang für die Karte und wird deshalb gekürzt");
    // No wrapping is set here, so the text is cut on one line, while the next one wraps.
    elided.overflow.set(TextOverflow::Elide);
    elided.colour.set(Colour::hex("#E3BD7D"));
    wrapped.text.set(
        "← ↑ ↓ → › ❐ □ Zählt auch Pfeile im Surround-Ring statt sie als MISS zu werten. Gilt ab dem nächsten Start. "
        "Mittelt mehrere Bilder: weniger Bildrauschen, keine Fehlwürfe.");
    wrapped.wrap.set(TextWrap::WordWrap);
    wrapped.colour.set(Colour::hex("#9AA6B8"));
    layer.opacity.set(0.92f);
    clip.border_radius.set(14);
    picture.source.set(camera_picture());
    // The picture is 320 x 180 and its item 208 x 117; both sides scale by 0.65, so Contain fills
    // the item without bars.
    picture.fit.set(ImageFit::Contain);

    const float inner = kCardW - 2 * kPad;
    // Heights are measured at the inner width, since a wrapped text's height depends on the width
    // it gets. Five cells go in, the icon and four texts, and ten floats come out: start and size
    // of each cell in turn.
    column.set_binding([this, inner] {
      // 300 px of height, 12 px between cells and 20 px of padding at both ends; the cells are
      // packed from the start, so the first begins at 20.
      BoxLayout box{kCardH, 12, {kPad, kPad}, LayoutAlignment::Start, {}, {}};
      box.cells.push_back(LayoutConstraints::fixed(32));
      for (TextItem* t : {&heading, &body, &elided, &wrapped})
        box.cells.push_back(text_layout_info(*t, Orientation::Vertical, inner));
      return solve_box_layout(box);
    });
    // The binding lives in a member of this component, so a strong handle captured there would
    // keep the component alive through itself.
    ComponentWeak self = self_weak;
    badge.condition.set_binding([self] {
      ComponentRc d = self.lock();
      // A host that is gone counts as not ready, so no badge is wanted.
      return d && static_cast<Demo&>(*d).ready.get();
    });
    badge.factory = [this](ComponentBase& host) { return make_child_component<Badge>(host, badge); };
  }
  // There is one slot, so the index need not be looked at.
  DynamicSlot* dynamic_slot(std::uint32_t) { return &badge; }
  std::uint32_t dynamic_slot_count() { return 1; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  ItemRect item_geometry(std::uint32_t n) {
    // Reading through the property brings the layout up to date first if something it depends on
    // has changed.
    const std::vector<float> c = column.get();
    const float inner = kCardW - 2 * kPad;
    switch (n) {
      case 0: return {0, 0, 640, 400};
      case 1: return {kCardX, kCardY, kCardW, kCardH};
      // The shadow shares the card's rectangle; its own offset and blur make it show around the
      // edge.
      case 2: return {kCardX, kCardY, kCardW, kCardH};
      case 3: return {408, 24, 208, 160};
      case 4: return {kPad, cache_at(c, 0), 32, 32};
      // Cell i has its start at 2 * i and its size at 2 * i + 1, so the heading, cell 1, reads
      // entries 2 and 3. The start already contains the card's padding.
      case 5: return {kPad, cache_at(c, 2), inner, cache_at(c, 3)};
      case 6: return {kPad, cache_at(c, 4), inner, cache_at(c, 5)};
      case 7: return {kPad, cache_at(c, 6), inner, cache_at(c, 7)};
      case 8: return {kPad, cache_at(c, 8), inner, cache_at(c, 9)};
      case 9: return {0, 0, 208, 117};
      case 11: return {0, 0, 208, 117};
      default: return {};
    }
  }
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) {
    if (k != AccessibleKind::Label) return false;
    TextItem* texts[] = {&heading, &body, &elided, &wrapped};
    // The range check has to come before the lookup: node 5 maps to texts[0] and node 8 to
    // texts[3], and other nodes would index outside the array.
    if (n < 5 || n > 8) return false;
    out = texts[n - 5]->text.get();
    return true;
  }
};

std::string output_path(const std::string& name) {
  // Does nothing if the directory is already there, so each test can simply ask for a path.
  std::filesystem::create_directories(ARWK_TEST_OUTPUT_DIR);
  return std::string(ARWK_TEST_OUTPUT_DIR) + "/" + name;
}

// Returns the first match or null. The pointer goes into the caller's vector and is valid as long
// as that vector lives unchanged.
const nlohmann::json* find(const std::vector<nlohmann::json>& items, const std::string& component, int node) {
  for (const auto& i : items)
    if (i["component"] == component && i["node"] == node) return &i;
  return nullptr;
}

void expect_rect(const nlohmann::json& item, ItemRect r) {
  const auto& j = item["rect"];
  // The expected values are float sums, so a small tolerance is allowed; a failure prints the
  // whole item.
  EXPECT_NEAR(j[0].get<double>(), r.x, 1e-3) << item.dump();
  EXPECT_NEAR(j[1].get<double>(), r.y, 1e-3) << item.dump();
  EXPECT_NEAR(j[2].get<double>(), r.width, 1e-3) << item.dump();
  EXPECT_NEAR(j[3].get<double>(), r.height, 1e-3) << item.dump();
}

TEST(Fonts, BothFamiliesAndTheSymbolFallbackAreFound) {
  ASSERT_TRUE(std::filesystem::exists(ui_font_dir() + "/Orbitron_800ExtraBold.ttf"))
      << "run scripts/setup.sh to fetch the fonts";
  EXPECT_TRUE(register_ui_fonts());
  // Getting the requested name back shows that the font lookup did not substitute another family.
  EXPECT_EQ(resolved_font_family({"Orbitron", 13, 800, 1.5}), "Orbitron");
  EXPECT_EQ(resolved_font_family({"Space Grotesk", 14, 400, 0}), "Space Grotesk");
  EXPECT_EQ(resolved_font_family({"DejaVu Sans", 14, 400, 0}), "DejaVu Sans");
  // The symbols the UI uses come from the fallback where the families lack them.
  const char* symbols = "✓ ❐ □ ← ↑ ↓ → › „ “ ° × –";
  EXPECT_EQ(missing_glyphs({"Space Grotesk", 14, 400, 0}, symbols), 0);
  EXPECT_EQ(missing_glyphs({"Orbitron", 13, 800, 0}, symbols), 0);
  EXPECT_EQ(missing_glyphs({"Space Grotesk", 14, 400, 0}, "\xF4\x8F\xBF\xBD"), 1);  // a private-use code point
  // A wrapping, eliding text shows the lines that fit its height, the last one elided.
  const TextStyle body{"Space Grotesk", 13, 600, 0};
  const std::string long_text = "Pfeil erkannt, aber die Kamera sieht das Board nur zum Teil; bitte neu ausrichten.";
  // Text and width are the same in both checks; the height alone decides whether the text is cut.
  EXPECT_TRUE(text_is_elided(body, long_text, 222, 34));
  EXPECT_FALSE(text_is_elided(body, long_text, 222, 200));
  // Real measurement: letter spacing widens a text; wrapping makes it taller.
  auto m = make_pango_text_measurer();
  // A width of -1 means no limit, so this is the natural width on one line.
  const TextSize plain = m->measure({"Orbitron", 13, 800, 0}, "ARROWMARK", -1, false);
  const TextSize spaced = m->measure({"Orbitron", 13, 800, 1.5}, "ARROWMARK", -1, false);
  EXPECT_GT(plain.width, 60);
  // Eight gaps of 1.5 make 12. The tolerance leaves room for one more spacing after the last
  // letter.
  EXPECT_NEAR(spaced.width - plain.width, 8 * 1.5, 1.5);  // between the nine letters
  const TextSize one = m->measure({"Space Grotesk", 14, 400, 0}, "Grüße aus Köln und Übersee", -1, false);
  const TextSize wrapped = m->measure({"Space Grotesk", 14, 400, 0}, "Grüße aus Köln und Übersee", 80, true);
  EXPECT_LE(wrapped.width, 80);
  // More than two line heights means the text broke into at least three lines at 80 px.
  EXPECT_GT(wrapped.height, 2 * one.height);
  EXPECT_GT(m->ellipsis_width({"Space Grotesk", 14, 400, 0}), 0);
}

TEST(Render, DemoTreeToPngAndItsDumpMatchesTheLayout) {
  ComponentRc demo = make_root_component<Demo>();
  auto window = std::make_shared<OffscreenWindow>(640.f, 400.f);
  window->set_root(demo);
  demo->window_shared->window = window;
  Demo& d = static_cast<Demo&>(*demo);

  const std::string png = output_path("ui_runtime_demo.png");
  ASSERT_TRUE(window->save_png(png));
  EXPECT_GT(std::filesystem::file_size(png), 10000u);

  // The dump places every item where the layout cache says, in window coordinates.
  const std::vector<nlohmann::json> items = flatten_dump(window->dump_tree());
  const std::vector<float> c = d.column.get();
  // Two floats for each of the five cells; the indexing below relies on it, so the test stops here
  // if it fails.
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0], Demo::kPad);
  // Each cell starts where the one before ends, plus the spacing: the icon runs from 20 to 52, so
  // the heading starts at 64.
  for (int k = 1; k < 5; ++k) EXPECT_NEAR(c[2 * k], c[2 * k - 2] + c[2 * k - 1] + 12, 1e-3);
  const float x0 = Demo::kCardX + Demo::kPad;
  // The padding is added to x0 but not here, because c[0] already holds it.
  const float y0 = Demo::kCardY;
  const nlohmann::json* icon = find(items, "Demo", 4);
  ASSERT_TRUE(icon);
  expect_rect(*icon, {x0, y0 + c[0], 32, 32});
  EXPECT_EQ((*icon)["colorize"], "#3EC6FF");
  EXPECT_EQ((*icon)["role"], "image");
  const char* kinds[] = {"heading", "body", "elided", "wrapped"};
  for (int k = 0; k < 4; ++k) {
    const nlohmann::json* t = find(items, "Demo", 5 + k);
    ASSERT_TRUE(t) << kinds[k];
    // Text k uses cell k + 1: for the elided text, k = 2, that is c[6] and c[7].
    expect_rect(*t, {x0, y0 + c[2 + 2 * k], 320, c[3 + 2 * k]});
    EXPECT_EQ((*t)["kind"], "text");
    EXPECT_EQ((*t)["role"], "text");
    EXPECT_EQ((*t)["label"], (*t)["text"]);
  }
  EXPECT_EQ((*find(items, "Demo", 5))["font_family"], "Orbitron");
  EXPECT_EQ((*find(items, "Demo", 5))["text"], "ÜBERSICHT · GRÖSSE");
  EXPECT_EQ((*find(items, "Demo", 2))["border_radius"], 16);
  EXPECT_EQ((*find(items, "Demo", 0))["background"], "linear-gradient(180deg, #46536E, #1A2130)");
  // The wrapped text takes several lines, the elided one a single line that is shortened.
  EXPECT_GT(c[9], 2.5 * c[7]);
  EXPECT_TRUE(text_is_elided(d.elided.style(), d.elided.text.get(), 320));
  EXPECT_FALSE(text_is_elided(d.body.style(), d.body.text.get(), 320));
  // The badge: a child component placed relative to the opacity layer.
  const nlohmann::json* label = find(items, "Badge", 1);
  ASSERT_TRUE(label);
  expect_rect(*label, {408 + 8, 24 + 125, 192, 28});
  EXPECT_EQ((*label)["label"], "✓ Bereit „Kamera“");

  // Pixels: the tinted icon's ring, the rounded card corner, the shadow below the card.
  const std::vector<std::uint8_t> px = window->render_rgba();
  // Gives the red byte of a pixel in tightly packed RGBA rows of 640 pixels; there is no bounds
  // check.
  auto at = [&](int x, int y) { return &px[(static_cast<std::size_t>(y) * 640 + x) * 4]; };
  const int icon_x = static_cast<int>(x0), icon_y = static_cast<int>(y0 + c[0]);
  const std::uint8_t* ring = at(icon_x + 16, icon_y + 4);  // top of the outer circle (r 9 of 12 at 32/24)
  EXPECT_GT(ring[2], 150);
  // The tint has 0x3E red and 0xFF blue. The loose limits allow for soft edges and the layers
  // below.
  EXPECT_GT(ring[2], ring[0] + 60);
  // One pixel in from both edges lies about 21 px from the centre of the 16 px corner arc, so it
  // is outside the card's shape.
  const std::uint8_t* corner = at(static_cast<int>(Demo::kCardX) + 1, static_cast<int>(Demo::kCardY) + 1);
  const std::uint8_t* inside = at(static_cast<int>(Demo::kCardX) + 40, static_cast<int>(Demo::kCardY) + 4);
  EXPECT_NE(corner[0], inside[0]);  // the corner shows the background, not the card
  // The card ends at y 324, so this samples y 330, under the shadow that is shifted 10 px down;
  // the open point at 370 is beyond its reach. The background darkens downwards, so without a
  // shadow the comparison would fail.
  const int below = static_cast<int>(Demo::kCardY + Demo::kCardH) + 6;
  const std::uint8_t* shaded = at(200, below);
  const std::uint8_t* open = at(200, below + 40);
  EXPECT_LT(shaded[0] + shaded[1] + shaded[2], open[0] + open[1] + open[2]);

  // Switching the badge off removes it from the live tree.
  d.ready.set(false);
  const std::vector<nlohmann::json> after = flatten_dump(window->dump_tree());
  EXPECT_EQ(find(after, "Badge", 1), nullptr);
  // The badge takes its two items along, the pill and the label.
  EXPECT_EQ(after.size(), items.size() - 2);
}

}  // namespace
}  // namespace arwk::ui

namespace arwk::ui {
namespace {

// A source rectangle that reaches past the image draws only the part on the image, at its
// place; the rest of the target keeps what was there (no edge pixels smeared outwards).
TEST(Render, SourceRectangleIsClippedToTheImage) {
  std::vector<std::uint8_t> red(10 * 10 * 4);
  // Sets red and alpha and leaves green and blue at zero: opaque red.
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
  const Image img = Image::from_rgba(10, 10, red.data());
  // In the first case source -5 to 5 covers target 0 to 100, so the image begins at target 50:
  // pixel 75 shows source 2.5, while pixel 25 would need source -2.5 and stays empty.
  struct Case {
    double sx, sy, sw, sh;
    int inside_x, inside_y;    // a target pixel that shows the image
    int outside_x, outside_y;  // one that must stay empty (-1: none)
  };
  // Target 100 x 100, 10 target pixels per source pixel.
  const Case cases[] = {{-5, -5, 10, 10, 75, 75, 25, 25},   // the top-left quarter is off the image
                        {5, 5, 10, 10, 25, 25, 75, 75},     // the bottom-right quarter is off
                        {20, 20, 10, 10, -1, -1, 50, 50},   // wholly off: nothing
                        {0, 0, 10, 10, 50, 50, -1, -1}};
  for (const Case& c : cases) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(s);
    img.draw(cr, 0, 0, 100, 100, false, nullptr, c.sx, c.sy, c.sw, c.sh);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface is flushed before its memory is read.
    cairo_surface_flush(s);
    // This format stores each pixel as one 32-bit number with alpha on top, so opaque red is
    // 0xFFFF0000 whatever the machine's byte order.
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the row length in bytes, possibly with padding; the index below counts pixels.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    if (c.inside_x >= 0) {
      EXPECT_EQ(px[c.inside_y * stride + c.inside_x], 0xFFFF0000u) << c.sx;
    }
    if (c.outside_x >= 0) {
      EXPECT_EQ(px[c.outside_y * stride + c.outside_x], 0u) << c.sx;
    }
    // The checks above are EXPECT, not ASSERT, so a failing case still gets here and frees its
    // surface.
    cairo_surface_destroy(s);
  }
}

}  // namespace
}  // namespace arwk::ui
