#include "ui/shell/main_window.h"

#include <SDL.h>

#include "ui/common/logo.h"
#include "ui/runtime/event_loop.h"
#include "ui/runtime/sdl_window.h"
#include "ui/runtime/text.h"
#include "ui/shell/child_table.h"

namespace arwk::ui {

namespace {

constexpr float kTitleRowSpacingPx = 10;
constexpr float kTitleRowPaddingStartPx = 14;
constexpr float kLogoSizePx = 24;
constexpr float kDragAreaInsetPx = 150;  // 75 px at each end start no move
constexpr int kMaxChildPasses = 10;

LayoutConstraints stretchy() { return {kUnboundedPx, 100, 0, 0, 0, 1}; }

LayoutConstraints clamp_fixed(LayoutConstraints c, float size) {
  c.min = c.max = size;
  return c;
}

}  // namespace

std::vector<std::string> default_resolution_choices() {
  return {"1280 \xC3\x97 720 (empfohlen)", "1920 \xC3\x97 1080", "640 \xC3\x97 480"};
}

std::span<const ItemNode> MainWindow::item_tree_nodes() {
  auto button = [] { return node({accessible_node(), node()}); };
  static const std::vector<ItemNode> nodes = build_node_array(node({
      node({node(), node(), node({accessible_node()}), accessible_node(), accessible_node(), node(), dynamic_node(0),
            button(), button(), button()}),
      node({dynamic_node(1), dynamic_node(2)}),
      node(),
      dynamic_node(3),
  }));
  return nodes;
}

std::vector<Item*> MainWindow::items() {
  return {&window_root,
          &title_bar,
          &content,
          &frame,
          &title_bottom_line,
          &drag_area,
          &logo_box,
          &brand_name,
          &brand_edition,
          &header_spacer,
          &minimize_button.body,
          &maximize_button.body,
          &close_button.body,
          &logo,
          &minimize_button.glyph,
          &minimize_button.area,
          &maximize_button.glyph,
          &maximize_button.area,
          &close_button.glyph,
          &close_button.area};
}

DynamicSlot* MainWindow::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &status_bar_slot;
    case 1: return &login_page_slot;
    case 2: return &app_shell_slot;
    case 3: return &dialog_slot;
    default: return nullptr;
  }
}

std::shared_ptr<WindowAdapter> MainWindow::window() {
  std::shared_ptr<WindowAdapter> w;
  ops().window_adapter(*this, true, w);
  return w;
}

WindowCore* MainWindow::window_core() {
  std::shared_ptr<WindowAdapter> w;
  ops().window_adapter(*this, false, w);
  return dynamic_cast<WindowCore*>(w.get());
}

float MainWindow::width() {
  WindowCore* c = window_core_of(*this);
  return c ? c->width_property().get() : 0.f;
}

float MainWindow::height() {
  WindowCore* c = window_core_of(*this);
  return c ? c->height_property().get() : 0.f;
}

void MainWindow::init_button(TitleBarButton& b, const char* hover, Callback<void()>& clicked) {
  const Colour hover_colour = Colour::hex(hover);
  b.body.background.set_animated_binding(
      [&b, hover_colour] { return Brush(b.area.has_hover.get() ? hover_colour : Colour()); },
      Animation{kTitleButtonFadeMs});
  b.glyph.colour.set_binding([&b] { return Colour::hex(b.area.has_hover.get() ? "#FFFFFF" : "#9AA5B6"); });
  b.glyph.font_size.set_binding([&b] { return b.glyph.text.get() == kCloseGlyph ? 20.f : 14.f; });
  b.glyph.horizontal_alignment.set(TextHAlign::Center);
  b.glyph.vertical_alignment.set(TextVAlign::Center);
  b.area.enabled.set(true);
  b.area.clicked.set_handler([&clicked] { clicked.call(); });
}

void MainWindow::init() {
  window_root.background.set(Colour::hex("#0B0F17"));
  window_root.title.set("Arrowmark Brisk");
  window_root.default_font_family.set("Space Grotesk");
  window_root.default_font_size.set(14);
  title_bar.background.set(Colour::hex("#080B12"));
  frame.background.set(Colour());
  frame.border_colour.set(Colour::hex("#263146"));
  frame.border_width.set(1);
  title_bottom_line.background.set(Colour::hex("#1B2333"));

  for (TextItem* t : {&brand_name, &brand_edition}) {
    t->font_family.set("Orbitron");
    t->font_size.set(13);
    t->font_weight.set(800);
    t->letter_spacing.set(1.5f);
    t->vertical_alignment.set(TextVAlign::Center);
  }
  brand_name.text.set("ARROWMARK");
  brand_name.colour.set(Colour::hex("#F3F6FB"));
  brand_edition.text.set("BRISK");
  brand_edition.colour.set(Colour::hex("#E5484D"));
  logo.source.set(product_logo());

  minimize_button.glyph.text.set(kMinimizeGlyph);
  maximize_glyph.set_binding([this] { return std::string(window_maximized.get() ? kRestoreGlyph : kMaximizeGlyph); });
  maximize_button.glyph.text.set_binding([this] { return maximize_glyph.get(); });
  close_button.glyph.text.set(kCloseGlyph);
  init_button(minimize_button, "#1E2839", minimize_clicked);
  init_button(maximize_button, "#1E2839", maximize_clicked);
  init_button(close_button, "#E5484D", close_clicked);
  minimize_clicked.set_handler([this] { minimize_window.call(); });
  maximize_clicked.set_handler([this] { toggle_maximize.call(); });
  close_clicked.set_handler([this] { close_window.call(); });

  drag_area.enabled.set(true);
  drag_area.pointer_event.set_handler([this](PointerEvent e) {
    if (e.button == PointerButton::Left && e.kind == PointerEventKind::Down) drag_window.call();
  });
  drag_area.double_clicked.set_handler([this] { toggle_maximize.call(); });

  rotation_choices.set(make_model<std::string>({"0\xC2\xB0", "90\xC2\xB0", "180\xC2\xB0", "270\xC2\xB0"}));
  resolution_choices.set(make_model(default_resolution_choices()));
  turn_darts.set(make_model<TurnDart>({}));
  manual_points.set(make_model<ManualPoint>({}));
  setup_check_rows.set(make_model<SetupCheckLine>({}));
  camera_choices.set(make_model<std::string>({}));

  // Layout.
  logo_column_cache.set_binding([this] {
    LayoutConstraints c = clamp_fixed(image_layout_info(logo.source.get(), Orientation::Vertical, kLogoSizePx),
                                      kLogoSizePx);
    return solve_box_layout({kTitleBarHeightPx, 0, {}, LayoutAlignment::Center, {c}, {}});
  });
  title_row_cache.set_binding([this] {
    BoxLayout box{width(), kTitleRowSpacingPx, {kTitleRowPaddingStartPx, 0}, LayoutAlignment::Stretch, {}, {}};
    box.cells = title_row_cells(Orientation::Horizontal, &box.repeaters);
    return solve_box_layout(box);
  });
  window_layout_cache.set_binding([this] {
    LayoutConstraints bar = clamp_fixed(title_row_info(Orientation::Vertical), kTitleBarHeightPx);
    return solve_box_layout({height(), 0, {}, LayoutAlignment::Stretch, {bar, stretchy()}, {}});
  });
  content_width.set_binding([this] { return width(); });
  content_height.set_binding([this] { return layout_cache_read(window_layout_cache); });
  drag_area_x.set_binding([this] {
    const float w = width();
    const float drag_w = w - kDragAreaInsetPx;
    return static_cast<float>((static_cast<double>(w) - drag_w) * 0.5);
  });

  // Children.
  status_bar_slot.condition.set_binding([this] { return logged_in.get(); });
  login_page_slot.condition.set_binding([this] { return !logged_in.get(); });
  app_shell_slot.condition.set_binding([this] { return logged_in.get(); });
  dialog_slot.condition.set_binding([this] { return dialog_visible.get(); });
  status_bar_slot.factory = [this](ComponentBase& host) { return shell_children().status_bar(host, status_bar_slot); };
  login_page_slot.factory = [this](ComponentBase& host) { return shell_children().login_page(host, login_page_slot); };
  app_shell_slot.factory = [this](ComponentBase& host) { return shell_children().app_shell(host, app_shell_slot); };
  dialog_slot.factory = [this](ComponentBase& host) { return shell_children().dialog_overlay(host, dialog_slot); };

  follow_maximized_ = std::make_unique<FrameCheck>([this] { follow_window_state(); });
}

// The window system may maximize or restore the window by itself (a shortcut, snapping):
// the glyph follows the window's real state, not only the button.
void MainWindow::follow_window_state() {
  WindowCore* core = window_core();
  if (!core) return;
  if (core != tracked_core_) {
    tracked_core_ = core;
    window_state_.init([core] { return core->maximized_property().get(); },
                       [this](const bool& maximized) { window_maximized.set(maximized); });
    window_maximized.set(core->maximized_property().get_untracked());
    return;
  }
  window_state_.check();
}

LayoutConstraints MainWindow::glyph_info(TitleBarButton& b, Orientation o) {
  return text_layout_info(b.glyph, o, 0);
}

std::vector<LayoutConstraints> MainWindow::title_row_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells;
  if (o == Orientation::Horizontal) {
    cells.push_back(clamp_fixed(image_layout_info(logo.source.get(), o, kLogoSizePx), kLogoSizePx));
  } else {
    LayoutConstraints c = clamp_fixed(image_layout_info(logo.source.get(), o, kLogoSizePx), kLogoSizePx);
    cells.push_back(box_layout_info(std::span(&c, 1), 0, {}, LayoutAlignment::Center));
  }
  cells.push_back(text_layout_info(brand_name, o, 0));
  cells.push_back(text_layout_info(brand_edition, o, 0));
  cells.push_back(stretchy());
  const IndexRange bars = status_bar_slot.range();
  if (repeaters) repeaters->push_back({4, static_cast<std::uint32_t>(bars.end - bars.start)});
  for (const ComponentRc& bar : status_bar_slot.instances()) {
    LayoutConstraints c = bar.ops().layout_info(*bar, o);
    c.stretch = 0;
    cells.push_back(c);
  }
  for (TitleBarButton* b : {&minimize_button, &maximize_button, &close_button}) {
    LayoutConstraints c = glyph_info(*b, o);
    cells.push_back(o == Orientation::Horizontal ? clamp_fixed(c, kTitleButtonWidthPx) : c);
  }
  return cells;
}

LayoutConstraints MainWindow::title_row_info(Orientation o) {
  std::vector<LayoutConstraints> cells = title_row_cells(o, nullptr);
  if (o == Orientation::Horizontal)
    return box_layout_info(cells, kTitleRowSpacingPx, {kTitleRowPaddingStartPx, 0}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

LayoutConstraints MainWindow::layout_info(Orientation o) {
  LayoutConstraints c;
  if (o == Orientation::Horizontal) {
    const LayoutConstraints cells[] = {title_row_info(o), stretchy()};
    c = box_layout_info_ortho(cells, {});
    c.min = kWindowMinWidthPx;
    c.preferred = kWindowPreferredWidthPx;
  } else {
    const LayoutConstraints cells[] = {clamp_fixed(title_row_info(o), kTitleBarHeightPx), stretchy()};
    c = box_layout_info(cells, 0, {}, LayoutAlignment::Stretch);
    c.min = kWindowMinHeightPx;
    c.preferred = kWindowPreferredHeightPx;
  }
  c.stretch = 0;
  return c;
}

ItemRect MainWindow::glyph_rect(TitleBarButton& b) {
  const LayoutConstraints h = glyph_info(b, Orientation::Horizontal);
  const LayoutConstraints v = glyph_info(b, Orientation::Vertical);
  const float w = std::max(h.preferred, h.min);
  const float g = std::max(v.preferred, v.min);
  return {static_cast<float>((kTitleButtonWidthPx - static_cast<double>(w)) * 0.5),
          static_cast<float>((kTitleBarHeightPx - static_cast<double>(g)) * 0.5), w, g};
}

ItemRect MainWindow::item_geometry(std::uint32_t n) {
  switch (n) {
    case 0:
    case 3: return {0, 0, width(), height()};
    case 1: return {0, cache_entry(window_layout_cache.get(), 0), width(), kTitleBarHeightPx};
    case 2: {
      const LayoutCache v = window_layout_cache.get();
      return {0, cache_entry(v, 2), width(), cache_entry(v, 3)};
    }
    case 5: return {0, kTitleBarHeightPx - 1, width(), 1};
    case 6: return {drag_area_x.get(), 0, width() - kDragAreaInsetPx, kTitleBarHeightPx};
    case 7:
    case 8:
    case 9:
    case 10: {
      const LayoutCache t = title_row_cache.get();
      const std::size_t k = 2 * (n - 7);
      return {cache_entry(t, k), 0, cache_entry(t, k + 1), kTitleBarHeightPx};
    }
    case 12:
    case 13:
    case 14: {
      const LayoutCache t = title_row_cache.get();
      return {cache_entry(t, 10 + 2 * (n - 12)), 0, kTitleButtonWidthPx, kTitleBarHeightPx};
    }
    case 15: return {0, cache_entry(logo_column_cache.get(), 0), kLogoSizePx, kLogoSizePx};
    case 16: return glyph_rect(minimize_button);
    case 18: return glyph_rect(maximize_button);
    case 20: return glyph_rect(close_button);
    case 17:
    case 19:
    case 21: return {0, 0, kTitleButtonWidthPx, kTitleBarHeightPx};
    default: return {};
  }
}

bool MainWindow::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (n) {
    case 8: out = "ARROWMARK"; return true;
    case 9: out = "BRISK"; return true;
    case 16: out = kMinimizeGlyph; return true;
    case 18: out = maximize_glyph.get(); return true;
    case 20: out = kCloseGlyph; return true;
    default: return false;
  }
}

std::string MainWindow::run() {
  std::shared_ptr<WindowAdapter> adapter = window();
  auto* core = dynamic_cast<WindowCore*>(adapter.get());
  if (!core) return "Kein Fenster";
  core->show();
  ui_loop().run();
  if (auto* again = dynamic_cast<WindowCore*>(window().get())) again->hide();
  return {};
}

MainWindow& main_window_of(const ComponentRc& root) { return static_cast<MainWindow&>(*root); }

ComponentRc create_main_window(std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return {};
  }
  register_ui_fonts();
  ComponentRc root = make_root_component<MainWindow>();
  std::string failure;
  std::shared_ptr<SdlWindow> window = SdlWindow::create(root, &failure);
  if (!window) {
    if (error) *error = failure;
    return {};
  }
  root->window_shared->window = window;
  window->set_title("Arrowmark Brisk");
  window->set_icon(product_logo());
  window->attach_to_loop(ui_loop());
  for (int pass = 0; pass < kMaxChildPasses; ++pass)
    if (!root.ops().update_dynamic_children(*root)) break;
  return root;
}

}  // namespace arwk::ui
