/*
 * Gives a page its one scroll view and lets the column inside it find its way back out. Sizes flow
 * down from the shell to the page and the scroll view, while the column's minimum size flows up
 * through content_min. The free functions walk the parent links from column to view to page and
 * yield null, zero or an empty value where a link is missing, so bindings can run while the tree
 * is being built or taken down.
 */
#include "ui/settings/scroll_page.h"

#include "ui/shell/app_shell.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

std::span<const ItemNode> ScrollPage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({dynamic_node(0)}));
  return nodes;
}

float ScrollPage::page_width() const {
  AppShell* s = shell_of(*const_cast<ScrollPage*>(this));
  return s ? s->page_host_width.get() : 0.f;
}

float ScrollPage::page_height() const {
  AppShell* s = shell_of(*const_cast<ScrollPage*>(this));
  return s ? s->page_host_height.get() : 0.f;
}

ComponentRc ScrollPage::root_window() const {
  AppShell* s = shell_of(*const_cast<ScrollPage*>(this));
  return s ? s->root_window() : ComponentRc();
}

ScrollView* ScrollPage::scroll_view() const {
  ComponentRc c = scroll_slot.instance();
  // The cast relies on install_scroll(), whose factory makes a ScrollView.
  return c ? static_cast<ScrollView*>(c.get()) : nullptr;
}

ItemRect ScrollPage::item_geometry(std::uint32_t n) {
  if (n == 0) return {0, 0, page_width(), page_height()};
  return {};
}

void ScrollPage::install_scroll(std::function<ComponentRc(ComponentBase& view, const DynamicSlot& slot)> make_content) {
  scroll_slot.condition.set(true);
  scroll_slot.factory = [this, make_content](ComponentBase& host) {
    ComponentRc c = make_child_component<ScrollView>(host, scroll_slot);
    auto& sv = static_cast<ScrollView&>(*c);
    sv.view_width.set_binding([this] { return page_width(); });
    sv.view_height.set_binding([this] { return page_height(); });
    // A plain pointer, because these closures are stored in the view itself: a counted handle
    // there would keep the view alive.
    ScrollView* svp = &sv;
    auto content_min = [svp](Orientation o) {
      svp->content.range();  // follow the column's coming
      ComponentRc col = svp->content.instance();
      // Asks the column for its constraints in this direction, so its horizontal layout must not
      // read the viewport's width, which would close a circle. Without a column the minimum is 0.
      return col ? std::max(col.ops().layout_info(*col, o).min, 0.f) : 0.f;
    };
    sv.content_min_width.set_binding([content_min] { return content_min(Orientation::Horizontal); });
    sv.content_min_height.set_binding([content_min] { return content_min(Orientation::Vertical); });
    sv.content.factory = [svp, make_content](ComponentBase& h) { return make_content(h, svp->content); };
    sv.content.condition.set(true);
    return c;
  };
}

ScrollView* scroll_view_of(ComponentBase& column) {
  ComponentRc p = column.parent.lock();
  // The type name is compared before the cast, so a column with some other parent gets null.
  if (!p || std::string_view(p->type_name()) != ScrollView::kTypeName) return nullptr;
  return static_cast<ScrollView*>(p.get());
}

ScrollPage* scroll_page_of(ComponentBase& column) {
  ScrollView* sv = scroll_view_of(column);
  ComponentRc p = sv ? sv->parent.lock() : ComponentRc();
  // Only a scroll page makes the scroll view of a column.
  return p ? static_cast<ScrollPage*>(p.get()) : nullptr;
}

ComponentRc column_root_window(ComponentBase& column) {
  ScrollPage* p = scroll_page_of(column);
  return p ? p->root_window() : ComponentRc();
}

float column_viewport_width(ComponentBase& column) {
  ScrollView* sv = scroll_view_of(column);
  return sv ? sv->viewport_width.get() : 0.f;
}

float column_viewport_height(ComponentBase& column) {
  ScrollView* sv = scroll_view_of(column);
  return sv ? sv->viewport_height.get() : 0.f;
}

ItemRect column_rect(ComponentBase& column) {
  ScrollView* sv = scroll_view_of(column);
  return sv ? sv->content_rect() : ItemRect{};
}

void style_card(FramedRectangleItem& card) {
  card.background.set(Colour::hex("#141B28"));
  card.border_width.set(1);
  card.border_colour.set(Colour::hex("#263146"));
  card.border_radius.set(16);
}

}  // namespace arwk::ui
