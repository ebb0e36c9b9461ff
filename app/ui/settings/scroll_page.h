#pragma once
// The frame of the settings and account pages: a page of the shell's page-area size whose
// one child is a scroll view (bars as needed, 14 px, over the right and bottom edge); the
// view's content is the page's column, at least the column's minimum size.
#include <functional>

#include "ui/runtime/component.h"
#include "ui/runtime/scroll_view.h"

namespace arwk::ui {

struct MainWindow;

// Nodes: 0 page (1 [0 scroll view]).
struct ScrollPage : ComponentBase {
  EmptyItem root;
  ConditionalSlot scroll_slot{1};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root}; }
  ItemRect item_geometry(std::uint32_t node);
  // A scroll view's constraints: minimum 50, unbounded, preferred 0, stretch 1.
  LayoutConstraints layout_info(Orientation) { return {kUnboundedPx, 100, 50, 0, 0, 1}; }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &scroll_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }

  float page_width() const;
  float page_height() const;
  // The main window through the shell, or an empty handle.
  ComponentRc root_window() const;
  ScrollView* scroll_view() const;

 protected:
  // Makes the scroll view with `make_content` as its content's factory.
  void install_scroll(std::function<ComponentRc(ComponentBase& view, const DynamicSlot& slot)> make_content);
};

// The scroll view that holds a column component, or null.
ScrollView* scroll_view_of(ComponentBase& column);
// The page of a column (the scroll view's parent), or null.
ScrollPage* scroll_page_of(ComponentBase& column);

// What a column reads of its frame: the main window (or an empty handle), the viewport's
// size (0 while the scroll view is gone) and its own rectangle in the viewport.
ComponentRc column_root_window(ComponentBase& column);
float column_viewport_width(ComponentBase& column);
float column_viewport_height(ComponentBase& column);
ItemRect column_rect(ComponentBase& column);

// The card of the pages: #141B28, 1 px #263146, radius 16.
void style_card(FramedRectangleItem& card);

}  // namespace arwk::ui
