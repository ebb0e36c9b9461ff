/*
 * Lays out the start page as one numbered item tree, with the camera picture over three setup
 * steps on the left and a readiness card, four status tiles and a hint on the right. Main-window
 * properties reach texts, levels and colours through bindings; clicks go back as page changes or
 * callbacks on that window. Measuring functions feed the solved layout caches, and item_geometry
 * reads positions and sizes from them. Tree, item list, geometry and accessibility share the node
 * numbers, so a change to the tree has to be carried through them together.
 */
#include "ui/play/start_page.h"

#include <cmath>

#include "ui/common/button_behaviour.h"
#include "ui/common/icon_component.h"
#include "ui/common/status_level.h"
#include "ui/common/web_site.h"
#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {

constexpr float kColumnGapPx = 18;
constexpr float kLeftSpacingPx = 14;
constexpr float kStepsSpacingPx = 12;
constexpr float kRightSpacingPx = 12;
constexpr float kCardPaddingPx = 20;
constexpr float kCardSpacingPx = 12;
constexpr float kMainButtonPx = 56;
constexpr float kCalibrateButtonPx = 40;
constexpr float kButtonMinWidthPx = 110;
constexpr float kButtonRowSpacingPx = 8;
constexpr float kButtonRowPaddingPx = 14;
constexpr float kTilePaddingStartPx = 14;
constexpr float kTilePaddingEndPx = 10;
constexpr float kTilePaddingYPx = 10;
constexpr float kTileSpacingPx = 12;
constexpr float kTileTextSpacingPx = 2;
constexpr float kDotPx = 12;
constexpr double kTileFadeMs = 120;

const char* const kHint = "Wird Kamera oder Board bewegt, vermisst die App das Board selbst neu.";

LayoutConstraints dot_cell() { return {kDotPx, 100, kDotPx, 0, 0, 1}; }

float to_f32(double v) { return static_cast<float>(v); }

}  // namespace

// ---- status tile ----

TreeShape StatusTile::shape() {
  // Numbering within a tile: 0 dot column, 1 text column, 2 chevron column, 3 touch area, 4 glow,
  // 5 dot, 6 title, 7 text, 8 chevron. These nine nodes are the 9 by which the page divides when
  // it maps its nodes 54 to 89 to tiles.
  return node({node({node(), node()}), node({accessible_node(), accessible_node()}), node({accessible_node()}),
               node()});
}

// The page supplies height, level and both texts after this call. That works because the bindings
// below read those properties instead of copying their values here.
void StatusTile::init() {
  body.border_width.set(1);
  body.border_radius.set(12);
  // Hovering switches the border colour at once, while the background below fades to its new
  // colour over kTileFadeMs.
  body.border_colour.set_binding([this] { return Colour::hex(area.has_hover.get() ? "#3A4A66" : "#263146"); });
  body.background.set_animated_binding(
      [this] { return Brush(Colour::hex(area.has_hover.get() ? "#182133" : "#141B28")); }, Animation{kTileFadeMs});
  glow.blur.set(8);
  // Half of the 12 px side gives a radius of 6, which turns the square into a circle. The dot uses
  // the same radius and the same rectangle, so the glow stays concentric with it.
  glow.border_radius.set(kDotPx / 2);
  glow.colour.set_binding([this] { return glow_colour(level_colour(level.get())); });
  dot.border_radius.set(kDotPx / 2);
  dot.background.set_binding([this] { return Brush(level_colour(level.get())); });
  title.font_size.set(11);
  title.font_weight.set(700);
  title.letter_spacing.set(1);
  title.colour.set(Colour::hex("#9AA5B6"));
  text.font_size.set(13);
  text.colour.set(Colour::hex("#F3F6FB"));
  text.wrap.set(TextWrap::WordWrap);
  chevron.text.set("\xE2\x80\xBA");  // ›
  chevron.font_size.set(18);
  chevron.colour.set(Colour::hex("#5F6B7E"));
  area.cursor.set(MouseCursor::Pointer);
  // The touch area's click is passed on to the tile's own callback, so the page can choose the
  // target without knowing the tile's inner items.
  area.clicked.set_handler([this] { clicked.call(); });

  // The row is solved over the constant column width. With paddings of 14 and 10, two gaps of 12
  // and the 12 px dot, the text column gets kStartRightColumnPx - 60 minus the chevron's width.
  row_cache.set_binding([this] {
    return solve_box_layout({kStartRightColumnPx, kTileSpacingPx, {kTilePaddingStartPx, kTilePaddingEndPx},
                             LayoutAlignment::Stretch, row_cells(), {}});
  });
  // Height left between the upper and lower padding: a tile 66 high gives 46. The three column
  // caches centre their content within this height, and item_geometry repeats the formula for the
  // columns themselves.
  auto inner = [this] { return to_f32(static_cast<double>(height.get()) - kTilePaddingYPx - kTilePaddingYPx); };
  dot_cache.set_binding([this, inner] {
    return solve_box_layout({inner(), 0, {}, LayoutAlignment::Center, {dot_cell()}, {}});
  });
  text_cache.set_binding([this, inner] {
    return solve_box_layout(
        {inner(), kTileTextSpacingPx, {}, LayoutAlignment::Center, text_cells(Orientation::Vertical), {}});
  });
  chevron_cache.set_binding([this, inner] {
    return solve_box_layout(
        {inner(), 0, {}, LayoutAlignment::Center, {text_layout_info(chevron, Orientation::Vertical, 0)}, {}});
  });
}

std::vector<LayoutConstraints> StatusTile::text_cells(Orientation o) {
  // Entry 3 is the solved width of the text column, needed to find the height of wrapped text. The
  // horizontal pass must not read it: row_cache is itself computed from that pass, and the binding
  // would depend on itself.
  const float w = o == Orientation::Vertical ? cache_entry(row_cache.get(), 3) : 0.f;
  return {text_layout_info(title, o, w), text_layout_info(text, o, w)};
}

std::vector<LayoutConstraints> StatusTile::row_cells() {
  const LayoutConstraints d = dot_cell();
  const LayoutConstraints ch = text_layout_info(chevron, Orientation::Horizontal, 0);
  LayoutConstraints texts = box_layout_info_ortho(text_cells(Orientation::Horizontal), {});
  // The text column takes the spare width, which pushes the chevron to the right end of the tile.
  texts.stretch = 1;
  return {box_layout_info_ortho(std::span(&d, 1), {}), texts, box_layout_info_ortho(std::span(&ch, 1), {})};
}

LayoutConstraints StatusTile::layout_info(Orientation o) {
  if (o == Orientation::Horizontal)
    return box_layout_info(row_cells(), kTileSpacingPx, {kTilePaddingStartPx, kTilePaddingEndPx},
                           LayoutAlignment::Stretch);
  // This branch must not read height or the caches solved from it. The page takes the tile's
  // height from right_column_cache, which is built from this very result.
  const LayoutConstraints d = dot_cell();
  const LayoutConstraints ch = text_layout_info(chevron, Orientation::Vertical, 0);
  const std::vector<LayoutConstraints> columns = {
      box_layout_info(std::span(&d, 1), 0, {}, LayoutAlignment::Center),
      box_layout_info(text_cells(Orientation::Vertical), kTileTextSpacingPx, {}, LayoutAlignment::Center),
      box_layout_info(std::span(&ch, 1), 0, {}, LayoutAlignment::Center)};
  return box_layout_info_ortho(columns, {kTilePaddingYPx, kTilePaddingYPx});
}

// Rectangles are relative to the parent node. The columns already start below the upper padding,
// so their children use the cache positions without adding it again.
ItemRect StatusTile::item_geometry(std::uint32_t offset) {
  const float t = height.get();
  const float inner = to_f32(static_cast<double>(t) - kTilePaddingYPx - kTilePaddingYPx);
  const LayoutCache r = row_cache.get();
  switch (offset) {
    case 0:
    case 1:
    // Caches hold a position and a size per cell, so cell k sits at entries 2k and 2k + 1. The
    // chevron column, offset 2, reads entries 4 and 5.
    case 2: return {cache_entry(r, 2 * offset), kTilePaddingYPx, cache_entry(r, 2 * offset + 1), inner};
    case 3: return {0, 0, kStartRightColumnPx, t};
    case 4:
    case 5: return {0, cache_entry(dot_cache.get(), 0), kDotPx, kDotPx};
    case 6:
    case 7: {
      const LayoutCache c = text_cache.get();
      const std::size_t k = offset == 6 ? 0 : 2;
      return {0, cache_entry(c, k), cache_entry(r, 3), cache_entry(c, k + 1)};
    }
    case 8: {
      const LayoutCache c = chevron_cache.get();
      return {0, cache_entry(c, 0), cache_entry(r, 5), cache_entry(c, 1)};
    }
    default: return {};
  }
}

// ---- the page ----

std::span<const ItemNode> StartPage::item_tree_nodes() {
  // Built once, on the first call, and kept for the life of the program, so the returned span
  // stays valid. Siblings are numbered as one run before the subtrees of those siblings follow in
  // turn, which is why the right column's children start at 33, after the whole left subtree.
  static const std::vector<ItemNode> nodes = [] {
    // The number given to dynamic_node is the index that dynamic_slot() answers to. The camera
    // view takes 0 for its message, so the two button icons are 1 and 2.
    const TreeShape face_main = accessible_node({dynamic_node(1), accessible_node(), node(), node()});
    const TreeShape face_calibrate = accessible_node({dynamic_node(2), accessible_node(), node(), node()});
    const TreeShape card =
        node({accessible_node(), accessible_node(), node({face_main}), node({face_calibrate})});
    std::vector<TreeShape> right{card};
    for (int k = 0; k < 4; ++k) right.push_back(StatusTile::shape());
    right.push_back(node());
    right.push_back(accessible_node());
    const TreeShape steps = node({SetupStepCard::shape(), SetupStepCard::shape(), SetupStepCard::shape()});
    const TreeShape left = node({CameraImageView::shape(0), steps, node()});
    return build_node_array(node({left, node(right)}));
  }();
  return nodes;
}

// The order follows the node numbers with the three dynamic nodes left out, as they have no item
// of their own: 87 items for 90 nodes. An item inserted at the wrong place would shift those
// behind it onto foreign nodes.
std::vector<Item*> StartPage::items() {
  std::vector<Item*> v{&root, &left_column, &right_column, &camera.root, &steps_row, &left_filler,
                       &camera.frame, &camera.outline, &camera.clip, &camera.picture, &camera.area};
  for (SetupStepCard& s : steps) v.push_back(&s.card);
  // The three card bodies are siblings (nodes 12 to 14) and come first; the six inner items per
  // card follow card by card as nodes 15 to 32. The tiles are split in the same way, bodies at 34
  // to 37 and inner items from 54 on.
  for (SetupStepCard& s : steps)
    v.insert(v.end(), {&s.badge_column, &s.text_column, &s.badge, &s.badge_text, &s.title, &s.text});
  v.push_back(&ready_card);
  for (StatusTile& t : tiles) v.push_back(&t.body);
  v.insert(v.end(), {&right_filler, &hint, &state_line, &status_text, &main_group, &calibrate_group, &main_face,
                     &main_label, &main_focus, &main_area, &calibrate_face, &calibrate_label, &calibrate_focus,
                     &calibrate_area});
  for (StatusTile& t : tiles)
    v.insert(v.end(), {&t.dot_column, &t.text_column, &t.chevron_column, &t.area, &t.glow, &t.dot, &t.title, &t.text,
                       &t.chevron});
  return v;
}

DynamicSlot* StartPage::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &camera.message_slot;
    case 1: return &play_icon_slot;
    case 2: return &calibrate_icon_slot;
    default: return nullptr;
  }
}

void StartPage::main_action() {
  // While the detection runs the button reads "ZUM SPIEL": it leads to the play page.
  if (root_value<bool>(*this, [](MainWindow& m) { return is_playing(m.app_state.get_untracked()); }))
    select_page(*this, 1);
  if (ComponentRc r = page_root(*this)) main_window_of(r).start_detection.call();
}

// Opens page 2 first and then asks the main window to calibrate; without a page root the request
// is dropped. The "Kalibrieren" button and the calibration tile lead to the same page, but the
// tile does not start a calibration.
void StartPage::calibrate_action() {
  select_page(*this, 2);
  if (ComponentRc r = page_root(*this)) main_window_of(r).start_calibration.call();
}

void StartPage::init() {
  // Shared by the third step, the state line and the main button's label. It reads app_state with
  // a tracked get(), so these bindings are evaluated again when the state changes.
  const auto playing = [this] {
    return root_value<bool>(*this, [](MainWindow& m) { return is_playing(m.app_state.get()); });
  };

  // Camera picture, top-aligned, not clickable.
  camera.init();
  camera.align_top.set(true);
  camera.width.set_binding([this] { return cache_entry(page_row_cache.get(), 1); });
  camera.height.set_binding([this] { return camera_height.get(); });
  camera.image.set_binding([this] { return root_value<Image>(*this, [](MainWindow& m) { return m.camera_image.get(); }); });
  camera.aspect.set_binding(
      [this] { return root_value<float>(*this, [](MainWindow& m) { return m.camera_aspect.get(); }); });
  camera.message.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.camera_message.get(); }); });
  // The picture keeps its aspect until the page gets too low, then the cap wins and leaves
  // kStartBelowCameraPx for what stands below. A width of 640 at aspect 1.6 asks for 400; if the
  // cap is 350, the height is 350.
  camera_height.set_binding([this] {
    const double w = cache_entry(page_row_cache.get(), 1);
    const double aspect = root_value<float>(*this, [](MainWindow& m) { return m.camera_aspect.get(); });
    const float by_width = to_f32(w / aspect);
    const float cap = to_f32(static_cast<double>(page_height(*this)) - kStartMarginPx - kStartMarginPx -
                             kStartBelowCameraPx);
    return min_num(by_width, cap);
  });

  // The three steps.
  const char* const numbers[3] = {"1", "2", "3"};
  const char* const titles[3] = {"Aufbauen", "Kalibrieren", "Starten & werfen"};
  // Some literals are split because a hex escape swallows any hex digits that follow it: without
  // the break, the "ff" after \xB6 would become part of the escape. The host name is read once
  // here, so the text does not follow a later change.
  const std::string texts[3] = {
      "Webcam fest vor dem Board montieren. Ganzes Board im Bild, die 20 oben.",
      "Board leer lassen. Ringe, Dr\xC3\xA4hte und die 20 werden automatisch gefunden.",
      "W\xC3\xBC" "rfe gehen ins Web-Spiel, sobald es auf " + web_host() + " ge\xC3\xB6" "ffnet ist."};
  for (int k = 0; k < 3; ++k) {
    SetupStepCard& s = steps[k];
    s.init();
    s.number.set(numbers[k]);
    s.title.text.set(titles[k]);
    s.text.text.set(texts[k]);
    // k is captured by value, as the binding outlives the loop. Step k reads its width at entry 2k
    // + 1, while the three cards share the height of the steps row, which is cell 1 of the left
    // column.
    s.width.set_binding([this, k] { return cache_entry(steps_row_cache.get(), 2 * k + 1); });
    s.height.set_binding([this] { return cache_entry(left_column_cache.get(), 3); });
  }
  // Unlike the calibration step below, which also accepts level 1, the camera step counts as done
  // at level 0 alone.
  steps[0].done.set_binding(
      [this] { return root_value<bool>(*this, [](MainWindow& m) { return m.camera_status_level.get() == 0; }); });
  // Calibrated means good or attention; a problem, the unknown start value and any other
  // value are not done.
  steps[1].done.set_binding([this] {
    return root_value<bool>(*this, [](MainWindow& m) {
      const int level = m.calibration_status_level.get();
      return level == 0 || level == 1;
    });
  });
  steps[2].done.set_binding(playing);

  hint.text.set(kHint);
  hint.font_size.set(12);
  hint.colour.set(Colour::hex("#6F7B8E"));
  hint.wrap.set(TextWrap::WordWrap);

  // The readiness card.
  ready_card.background.set(Brush::linear(140, {{Colour::hex("#1D1118"), 0}, {Colour::hex("#121A28"), 0.7f}}));
  ready_card.border_width.set(1);
  ready_card.border_colour.set(Colour::hex("#263146"));
  ready_card.border_radius.set(16);
  state_line.text.set_binding([playing] {
    return std::string(playing() ? "ERKENNUNG L\xC3\x84UFT" : "BEREIT F\xC3\x9CR DEN N\xC3\x84" "CHSTEN WURF");
  });
  state_line.font_family.set("Orbitron");
  state_line.font_size.set(11);
  state_line.font_weight.set(700);
  state_line.letter_spacing.set(2);
  state_line.colour.set(Colour::hex("#E5484D"));
  status_text.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.status_text.get(); }); });
  status_text.font_size.set(15);
  status_text.font_weight.set(600);
  status_text.wrap.set(TextWrap::WordWrap);
  status_text.colour.set_binding([this] {
    const bool alert = root_value<bool>(*this, [](MainWindow& m) { return m.status_alert.get(); });
    return Colour::hex(alert ? "#FFB4B6" : "#E6ECF5");
  });

  main_face.border_width.set(1);
  main_face.border_radius.set(14);
  main_face.background.set_animated_binding(
      [this] {
        // Pressed is tested before hover because a pressed button is normally hovered too; in the
        // other order its colour would not show.
        if (main_area.pressed.get()) return Brush(Colour::hex("#C93C41"));
        if (main_area.has_hover.get()) return Brush(Colour::hex("#F05A5F"));
        return Brush(Colour::hex("#E5484D"));
      },
      Animation{kButtonFadeMs});
  main_face.border_colour.set_binding([this] {
    // Focus outranks hover, so the keyboard position stays visible while the pointer is over the
    // button.
    if (main_focus.has_focus.get()) return Colour::hex("#3EC6FF");
    if (main_area.has_hover.get()) return Colour::hex("#F05A5F");
    return Colour::hex("#E5484D");
  });
  main_label.text.set_binding([playing] { return std::string(playing() ? "ZUM SPIEL" : "STARTEN"); });
  main_label.font_family.set("Orbitron");
  main_label.font_size.set(19);
  main_label.font_weight.set(700);
  main_label.letter_spacing.set(1);
  main_label.colour.set(Colour::hex("#F3F6FB"));
  main_label.vertical_alignment.set(TextVAlign::Center);
  main_label.overflow.set(TextOverflow::Elide);
  main_area.cursor.set(MouseCursor::Pointer);
  // The node constant has to name the focus item's place in the tree, 47 for this button and 52
  // for the calibrate button, and must be adjusted when nodes are added before them.
  install_button_behaviour(*this, kMainFocusNode, main_area, main_focus, [this] { main_action(); });

  calibrate_face.border_width.set(1);
  calibrate_face.border_radius.set(10);
  calibrate_face.background.set_animated_binding(
      [this] { return dark_button_background(true, calibrate_area.pressed.get(), calibrate_area.has_hover.get()); },
      Animation{kButtonFadeMs});
  calibrate_face.border_colour.set_binding(
      [this] { return dark_button_border(calibrate_focus.has_focus.get(), calibrate_area.has_hover.get()); });
  calibrate_label.text.set("Kalibrieren");
  calibrate_label.font_family.set("Space Grotesk");
  calibrate_label.font_size.set(13);
  calibrate_label.font_weight.set(600);
  calibrate_label.colour.set(Colour::hex("#F3F6FB"));
  calibrate_label.vertical_alignment.set(TextVAlign::Center);
  calibrate_label.overflow.set(TextOverflow::Elide);
  calibrate_area.cursor.set(MouseCursor::Pointer);
  install_button_behaviour(*this, kCalibrateFocusNode, calibrate_area, calibrate_focus,
                           [this] { calibrate_action(); });

  play_icon_slot.condition.set(true);
  // The factory hands the icon a reader for the row cache in which the icon has its cell. The cast
  // in that reader relies on the component passed in being this page.
  play_icon_slot.factory = [this](ComponentBase& host) {
    return make_icon_component(host, play_icon_slot, IconPicture::Target, IconSize::Large,
                               [](ComponentBase& p) { return static_cast<StartPage&>(p).main_row_cache.get(); });
  };
  calibrate_icon_slot.condition.set(true);
  calibrate_icon_slot.factory = [this](ComponentBase& host) {
    return make_icon_component(host, calibrate_icon_slot, IconPicture::SearchFrame, IconSize::Small,
                               [](ComponentBase& p) { return static_cast<StartPage&>(p).calibrate_row_cache.get(); });
  };

  // The four tiles.
  const char* const tile_titles[4] = {"Kamera", "Kalibrierung", "Web-Spiel", "Update"};
  // Parallel to tile_titles: the entry at position k is the page opened by tile k, so both lists
  // and the text and level bindings below must be reordered together.
  const int tile_pages[4] = {3, 2, 5, 4};
  for (int k = 0; k < 4; ++k) {
    StatusTile& t = tiles[k];
    t.init();
    t.title.text.set(tile_titles[k]);
    // Cell 0 of the right column is the readiness card, so tile k is cell k + 1 and its height is
    // entry 2(k + 1) + 1 = 2k + 3; the last tile reads entry 9.
    t.height.set_binding([this, k] { return cache_entry(right_column_cache.get(), 2 * k + 3); });
    const int page = tile_pages[k];
    t.clicked.set_handler([this, page] { select_page(*this, page); });
  }
  tiles[0].text.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.camera_status_text.get(); }); });
  tiles[0].level.set_binding(
      [this] { return root_value<int>(*this, [](MainWindow& m) { return m.camera_status_level.get(); }, 3); });
  tiles[1].text.text.set_binding([this] {
    return root_value<std::string>(*this, [](MainWindow& m) { return m.calibration_status_text.get(); });
  });
  tiles[1].level.set_binding(
      [this] { return root_value<int>(*this, [](MainWindow& m) { return m.calibration_status_level.get(); }, 3); });
  tiles[2].text.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.web_game_status_text.get(); }); });
  tiles[2].level.set_binding(
      [this] { return root_value<int>(*this, [](MainWindow& m) { return m.connection_state.get(); }, 3); });
  tiles[3].text.text.set_binding(
      [this] { return root_value<std::string>(*this, [](MainWindow& m) { return m.update_status_text.get(); }); });
  // An available update gives level 1, the attention level, and not a problem; otherwise the tile
  // shows the good level 0.
  tiles[3].level.set_binding(
      [this] { return root_value<bool>(*this, [](MainWindow& m) { return m.update_available.get(); }) ? 1 : 0; });

  // Layouts.
  page_row_cache.set_binding([this] {
    return solve_box_layout({page_width(*this), kColumnGapPx, {kStartMarginPx, kStartMarginPx},
                             LayoutAlignment::Stretch,
                             {left_column_info(Orientation::Horizontal), fixed_cell(kStartRightColumnPx)}, {}});
  });
  // The camera's cell is built from camera_height, so the steps and the spacer share what remains
  // of the column.
  left_column_cache.set_binding([this] {
    const float h = to_f32(static_cast<double>(page_height(*this)) - kStartMarginPx - kStartMarginPx);
    return solve_box_layout({h, kLeftSpacingPx, {}, LayoutAlignment::Stretch,
                             {{camera_height.get(), 100, camera_height.get(), 0, 0, 1},
                              steps_row_info(Orientation::Vertical), spacer_cell()},
                             {}});
  });
  steps_row_cache.set_binding([this] {
    BoxLayout b{cache_entry(page_row_cache.get(), 1), kStepsSpacingPx, {}, LayoutAlignment::Stretch, {}, {}};
    for (SetupStepCard& s : steps) {
      // Same cell rules as the horizontal case of steps_row_info. Keep the two alike, or the page
      // would be measured with other step widths than it is solved with.
      LayoutConstraints c = bounded(s.layout_info(Orientation::Horizontal));
      c.stretch = 1;
      b.cells.push_back(c);
    }
    return solve_box_layout(b);
  });
  right_column_cache.set_binding([this] {
    const float h = to_f32(static_cast<double>(page_height(*this)) - kStartMarginPx - kStartMarginPx);
    return solve_box_layout({h, kRightSpacingPx, {}, LayoutAlignment::Stretch, right_cells(Orientation::Vertical), {}});
  });
  card_column_cache.set_binding([this] {
    return solve_box_layout({cache_entry(right_column_cache.get(), 1), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx},
                             LayoutAlignment::Stretch, card_cells(Orientation::Vertical), {}});
  });
  main_row_cache.set_binding([this] { return solve_button_row(play_icon_slot, main_label); });
  calibrate_row_cache.set_binding([this] { return solve_button_row(calibrate_icon_slot, calibrate_label); });
}

// Solves icon and label as one group, centred in the card's inner width. Both buttons use it with
// their own icon slot and label, so their spacing stays the same.
LayoutCache StartPage::solve_button_row(ConditionalSlot& icon, TextItem& label) {
  BoxLayout b{kStartCardInnerPx, kButtonRowSpacingPx, {kButtonRowPaddingPx, kButtonRowPaddingPx},
              LayoutAlignment::Center, {}, {}};
  const IndexRange range = icon.range();
  for (const ComponentRc& c : icon.instances()) b.cells.push_back(c.ops().layout_info(*c, Orientation::Horizontal));
  // Tells the solver that the cells from index 0 on belong to the icon slot, one while the icon
  // exists and none otherwise. The label's pair follows at entries 2 and 3, where item_geometry
  // reads it.
  b.repeaters.push_back({0, static_cast<std::uint32_t>(range.end - range.start)});
  b.cells.push_back(text_layout_info(label, Orientation::Horizontal, 0));
  return solve_box_layout(b);
}

LayoutConstraints StartPage::button_row_info(ConditionalSlot& icon, TextItem& label, Orientation o) {
  std::vector<LayoutConstraints> cells;
  icon.range();
  for (const ComponentRc& c : icon.instances()) cells.push_back(c.ops().layout_info(*c, o));
  cells.push_back(text_layout_info(label, o, 0));
  if (o == Orientation::Horizontal)
    return box_layout_info(cells, kButtonRowSpacingPx, {kButtonRowPaddingPx, kButtonRowPaddingPx},
                           LayoutAlignment::Center);
  return box_layout_info_ortho(cells, {});
}

// Measures the card's four rows in node order, 40 to 43. Vertically the two texts get the real
// inner width, since the wrapping status text grows with its line count, and the buttons are fixed
// at 56 and 40. This height does not depend on card_column_cache, which is solved from it.
std::vector<LayoutConstraints> StartPage::card_cells(Orientation o) {
  auto button = [&](ConditionalSlot& icon, TextItem& label, float px) {
    LayoutConstraints c = bounded(button_row_info(icon, label, o));
    if (o == Orientation::Vertical) return with_fixed(c, px);
    // Raises the minimum for a short label but keeps a larger one: a row needing 90 becomes 110, a
    // row needing 150 stays at 150.
    c.min = std::max(c.min, kButtonMinWidthPx);
    return c;
  };
  const float w = o == Orientation::Vertical ? kStartCardInnerPx : 0.f;
  return {text_layout_info(state_line, o, w), text_layout_info(status_text, o, w),
          button(play_icon_slot, main_label, kMainButtonPx),
          button(calibrate_icon_slot, calibrate_label, kCalibrateButtonPx)};
}

// Seven cells in the order of nodes 33 to 39: card, four tiles, spacer, hint. right_column_cache
// is indexed by this order, so a new cell shifts the entries read in init() and item_geometry.
std::vector<LayoutConstraints> StartPage::right_cells(Orientation o) {
  std::vector<LayoutConstraints> cells;
  LayoutConstraints card =
      o == Orientation::Vertical
          ? box_layout_info(card_cells(o), kCardSpacingPx, {kCardPaddingPx, kCardPaddingPx}, LayoutAlignment::Stretch)
          : box_layout_info_ortho(card_cells(o), {kCardPaddingPx, kCardPaddingPx});
  card = bounded(card);
  // The card takes no share of the spare height.
  card.stretch = 0;
  cells.push_back(card);
  for (StatusTile& t : tiles) {
    LayoutConstraints c = bounded(t.layout_info(o));
    // Replaces the measured minimum instead of raising it, so when the page is low a tile may be
    // squeezed below the height its wrapped text asks for, down to kStatusTileMinPx.
    if (o == Orientation::Vertical) c.min = kStatusTileMinPx;
    cells.push_back(c);
  }
  cells.push_back(spacer_cell());
  cells.push_back(text_layout_info(hint, o, kStartRightColumnPx));
  return cells;
}

LayoutConstraints StartPage::steps_row_info(Orientation o) {
  std::vector<LayoutConstraints> cells;
  for (SetupStepCard& s : steps) {
    LayoutConstraints c = bounded(s.layout_info(o));
    if (o == Orientation::Vertical) {
      // As with the tiles, the measured minimum is replaced, which lets the steps row give way on
      // a low page.
      c.min = kStartStepsMinPx;
    } else {
      c.stretch = 1;
    }
    cells.push_back(c);
  }
  if (o == Orientation::Horizontal) return box_layout_info(cells, kStepsSpacingPx, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

LayoutConstraints StartPage::left_column_info(Orientation o) {
  if (o == Orientation::Horizontal) {
    // Default constraints stand in for the camera here. camera_height is derived from
    // page_row_cache, which is solved from this result, so reading it in this branch would close a
    // binding loop.
    const std::vector<LayoutConstraints> cells = {LayoutConstraints::defaults(),
                                                  steps_row_info(Orientation::Horizontal), spacer_cell()};
    LayoutConstraints c = box_layout_info_ortho(cells, {});
    // Together with the fixed right column this gives the whole spare page width to the left one.
    c.stretch = 1;
    return c;
  }
  const float c = camera_height.get();
  const std::vector<LayoutConstraints> cells = {
      {c, 100, c, 0, 0, 1}, steps_row_info(Orientation::Vertical), spacer_cell()};
  return box_layout_info(cells, kLeftSpacingPx, {}, LayoutAlignment::Stretch);
}

LayoutConstraints StartPage::layout_info(Orientation o) {
  if (o == Orientation::Horizontal)
    return box_layout_info(std::vector<LayoutConstraints>{left_column_info(o), fixed_cell(kStartRightColumnPx)},
                           kColumnGapPx, {kStartMarginPx, kStartMarginPx}, LayoutAlignment::Stretch);
  // The taller column sets the page's height, with the margin added above and below.
  const std::vector<LayoutConstraints> columns = {
      left_column_info(o), box_layout_info(right_cells(o), kRightSpacingPx, {}, LayoutAlignment::Stretch)};
  return box_layout_info_ortho(columns, {kStartMarginPx, kStartMarginPx});
}

ItemRect StartPage::item_geometry(std::uint32_t n) {
  // Page nodes 6 to 11 are the camera view's own nodes 1 to 6; its root, number 0 there, is page
  // node 3 and is placed further down.
  if (n >= 6 && n <= 11) return camera.item_geometry(n - 5);
  // Node 22 gives (22 - 15) / 6 = 1 and 7 % 6 + 1 = 2: the second card, its inner node 2. The + 1
  // skips the card body, which has its own page node from 12 to 14.
  if (n >= 15 && n <= 32) return steps[(n - 15) / 6].item_geometry((n - 15) % 6 + 1);
  // Node 70 lies 16 past the first tile node: 16 / 9 = 1 and 16 % 9 = 7, the text of the
  // calibration tile.
  if (n >= 54 && n <= 89) return tiles[(n - 54) / 9].item_geometry((n - 54) % 9);
  const float h = page_height(*this);
  const float column_h = to_f32(static_cast<double>(h) - kStartMarginPx - kStartMarginPx);
  switch (n) {
    case 0: return {0, 0, page_width(*this), h};
    case 1: {
      const LayoutCache p = page_row_cache.get();
      return {cache_entry(p, 0), kStartMarginPx, cache_entry(p, 1), column_h};
    }
    case 2: return {cache_entry(page_row_cache.get(), 2), kStartMarginPx, kStartRightColumnPx, column_h};
    case 3:
    case 4:
    case 5: {
      const LayoutCache l = left_column_cache.get();
      const float w = cache_entry(page_row_cache.get(), 1);
      const std::size_t k = 2 * (n - 3);
      // The camera's box takes the same height that the view itself is bound to, instead of the
      // solved cell size, so the two cannot drift apart.
      return {0, cache_entry(l, k), w, n == 3 ? camera_height.get() : cache_entry(l, k + 1)};
    }
    case 12:
    case 13:
    case 14: {
      const LayoutCache s = steps_row_cache.get();
      const std::size_t k = 2 * (n - 12);
      return {cache_entry(s, k), 0, cache_entry(s, k + 1), cache_entry(left_column_cache.get(), 3)};
    }
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39: {
      const LayoutCache r = right_column_cache.get();
      const std::size_t k = 2 * (n - 33);
      return {0, cache_entry(r, k), kStartRightColumnPx, cache_entry(r, k + 1)};
    }
    case 40:
    case 41: {
      const LayoutCache c = card_column_cache.get();
      const std::size_t k = 2 * (n - 40);
      return {kCardPaddingPx, cache_entry(c, k), kStartCardInnerPx, cache_entry(c, k + 1)};
    }
    // Entries 4 and 6 are the positions of cells 2 and 3 in the card column. The heights come from
    // the constants that card_cells fixes for the same cells.
    case 42: return {kCardPaddingPx, cache_entry(card_column_cache.get(), 4), kStartCardInnerPx, kMainButtonPx};
    case 43: return {kCardPaddingPx, cache_entry(card_column_cache.get(), 6), kStartCardInnerPx, kCalibrateButtonPx};
    case 44:
    case 47:
    case 48: return {0, 0, kStartCardInnerPx, kMainButtonPx};
    case 46: {
      const LayoutCache b = main_row_cache.get();
      // The label's box spans the full button height and its text is centred vertically inside it,
      // so the row cache has to supply just x and width.
      return {cache_entry(b, 2), 0, cache_entry(b, 3), kMainButtonPx};
    }
    case 49:
    case 52:
    case 53: return {0, 0, kStartCardInnerPx, kCalibrateButtonPx};
    case 51: {
      const LayoutCache b = calibrate_row_cache.get();
      return {cache_entry(b, 2), 0, cache_entry(b, 3), kCalibrateButtonPx};
    }
    default: return {};
  }
}

AccessibleRole StartPage::accessible_role(std::uint32_t n) {
  // The two button faces are plain rectangles, so their role must be set here; other nodes get the
  // default role for their item's kind.
  if (n == 44 || n == 49) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

bool StartPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  // Kinds other than Label are answered with false before out is touched, so callers must check
  // the result before using the string.
  if (kind != AccessibleKind::Label) return false;
  if (n >= 15 && n <= 32) return steps[(n - 15) / 6].accessible_text((n - 15) % 6 + 1, kind, out);
  if (n >= 54 && n <= 89) {
    StatusTile& t = tiles[(n - 54) / 9];
    switch ((n - 54) % 9) {
      case 6: out = t.title.text.get(); return true;
      case 7: out = t.text.text.get(); return true;
      case 8: out = t.chevron.text.get(); return true;
      default: return false;
    }
  }
  switch (n) {
    case 39: out = hint.text.get(); return true;
    case 40: out = state_line.text.get(); return true;
    case 41: out = status_text.text.get(); return true;
    // A button's face and its label item return the same text, so the button has a name of its own
    // that changes along with the visible label.
    case 44:
    case 46: out = main_label.text.get(); return true;
    case 49:
    case 51: out = calibrate_label.text.get(); return true;
    default: return false;
  }
}

}  // namespace arwk::ui
