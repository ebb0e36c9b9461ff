#include "ui/common/icon_component.h"

namespace arwk::ui {

namespace {

// The image with its fixed size along an axis; the other fields are the picture's own.
LayoutConstraints image_cell(const ImageItem& image, Orientation o, float px) {
  LayoutConstraints c = image_layout_info(image.source.get(), o, px);
  c.min = c.max = px;
  return c;
}

}  // namespace

std::span<const ItemNode> IconComponent::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
  return nodes;
}

void IconComponent::init() {
  image.colorize.set(Colour::hex("#F3F6FB"));
  layout_cache.set_binding([this] {
    const LayoutConstraints c = image_cell(image, Orientation::Vertical, icon_px(size));
    return solve_box_layout({icon_slot_px(size), 0, {}, LayoutAlignment::Center, {c}, {}});
  });
}

LayoutConstraints IconComponent::layout_info(Orientation o) {
  const LayoutConstraints c = image_cell(image, o, icon_px(size));
  if (o == Orientation::Horizontal) return box_layout_info_ortho(std::span(&c, 1), {});
  return box_layout_info(std::span(&c, 1), 0, {}, LayoutAlignment::Center);
}

ItemRect IconComponent::item_geometry(std::uint32_t n) {
  if (n == 1) return {0, cache_entry(layout_cache.get(), 0), icon_px(size), icon_px(size)};
  if (n != 0) return {};
  ItemRect r{0, 0, 0, icon_slot_px(size)};
  if (ComponentRc p = parent.lock(); p && parent_row_cache) {
    const LayoutCache row = parent_row_cache(*p);
    r.x = cache_entry_indexed(row, 0);
    r.width = cache_entry_indexed(row, 1);
  }
  return r;
}

ComponentRc make_icon_component(ComponentBase& host, const DynamicSlot& slot, IconPicture picture, IconSize size,
                                std::function<LayoutCache(ComponentBase& parent)> parent_row_cache) {
  ComponentRc c = make_child_component<IconComponent>(host, slot);
  auto& icon = static_cast<IconComponent&>(*c);
  icon.size = size;
  icon.image.source.set(icon_image(picture));
  icon.parent_row_cache = std::move(parent_row_cache);
  return c;
}

}  // namespace arwk::ui
