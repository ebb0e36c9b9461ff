#pragma once
// The navigation shell while signed in: the sidebar (six page entries, a spacer, the
// status card with the account and the web-game line, the version line) and the page
// host that holds the one page that MainWindow::current_page names.
#include <array>
#include <string>

#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"
#include "ui/shell/child_table.h"

namespace arwk::ui {

struct MainWindow;

inline constexpr float kSidebarWidthPx = 204;
inline constexpr float kSidebarEntryWidthPx = 180;
inline constexpr float kSidebarEntryHeightPx = 44;
inline constexpr double kSidebarFadeMs = 120;

// Items: 0 root (1 sidebar, 2 page host); sidebar: 3 border line, 4 + k entry k background,
// 10 spacer, 11 status card, 12 version label; entry k: 13 + 5k selection bar, 14 + 5k icon
// box, 15 + 5k label, 16 + 5k touch area, 17 + 5k icon (in the icon box); status card:
// 43 status row, 44 status text; status row: 45 dot box, 46 title; dot box: 47 glow,
// 48 dot; then the page host's six dynamic nodes (pages 0 to 5).
struct AppShell : ComponentBase {
  static constexpr const char* kTypeName = "AppShell";

  struct SidebarEntry {
    FramedRectangleItem background;
    FramedRectangleItem selection_bar;
    EmptyItem icon_box;
    TextItem label;
    PointerArea area;
    ImageItem icon;
    Callback<void()> clicked;
    Property<LayoutCache> row_cache;       // horizontal: icon box, label
    Property<LayoutCache> icon_box_cache;  // vertical: the icon
  };

  ComponentWeak root_link;  // the main window

  EmptyItem root;
  RectangleItem sidebar;
  EmptyItem page_host;
  RectangleItem border_line;
  EmptyItem spacer;
  FramedRectangleItem status_card;
  TextItem version_label;
  std::array<SidebarEntry, kPageCount> entries;
  EmptyItem status_row;
  TextItem status_text;
  EmptyItem dot_box;
  TextItem status_title;
  DropShadowItem dot_glow;
  FramedRectangleItem dot;

  Property<LayoutCache> outer_layout_cache;   // horizontal: sidebar, page host
  Property<LayoutCache> sidebar_column_cache; // vertical: entries, spacer, card, version
  Property<LayoutCache> status_card_cache;    // vertical: status row, status text
  Property<LayoutCache> status_row_cache;     // horizontal: dot box, title
  Property<LayoutCache> dot_box_cache;        // vertical: the dot
  Property<float> sidebar_column_height{0.f};
  Property<float> page_host_width{0.f};
  Property<float> page_host_height{0.f};

  std::array<ConditionalSlot, kPageCount> pages{ConditionalSlot{49}, ConditionalSlot{50}, ConditionalSlot{51},
                                                ConditionalSlot{52}, ConditionalSlot{53}, ConditionalSlot{54}};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items();
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  AccessibleRole accessible_role(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i < kPageCount ? &pages[i] : nullptr; }
  std::uint32_t dynamic_slot_count() { return kPageCount; }

  // The main window, or an empty handle while it is gone.
  ComponentRc root_window() const { return root_link.lock(); }
  // The main window of a shell handle, which it consumes.
  static ComponentRc root_window(ComponentRc shell);

 private:
  LayoutConstraints entry_row_info(SidebarEntry& e, Orientation o);
  LayoutConstraints status_row_info(Orientation o);
  LayoutConstraints status_card_info(Orientation o);
  std::vector<LayoutConstraints> sidebar_cells(Orientation o);
  LayoutConstraints sidebar_column_info(Orientation o);
  LayoutConstraints sidebar_cell(Orientation o);
  float window_width();
  float content_height();
};

// The shell that hosts a page (its parent), or null.
AppShell* shell_of(ComponentBase& page);

}  // namespace arwk::ui
