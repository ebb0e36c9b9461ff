#pragma once
// The small icon component: one tinted line-art picture, centred vertically in a slot of
// fixed height, placed by its parent as the first cell of one of the parent's horizontal
// rows. Small: 16 px in a 40 px slot; large: 20 px in a 56 px slot.
#include <functional>

#include "ui/common/icons.h"
#include "ui/common/layout_reads.h"
#include "ui/runtime/component.h"

namespace arwk::ui {

enum class IconSize { Small, Large };

inline constexpr float icon_px(IconSize s) { return s == IconSize::Small ? 16.f : 20.f; }
inline constexpr float icon_slot_px(IconSize s) { return s == IconSize::Small ? 40.f : 56.f; }

// 0 root (1 image).
struct IconComponent : ComponentBase {
  static constexpr const char* kTypeName = "IconComponent";
  EmptyItem root;
  ImageItem image;
  Property<LayoutCache> layout_cache;  // vertical: the image in its slot
  IconSize size = IconSize::Small;
  // Reads the parent's layout cache of the row that holds the icon (entries 0 and 1 hold
  // the indices of the icon's x and width).
  std::function<LayoutCache(ComponentBase& parent)> parent_row_cache;

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&root, &image}; }
  void init();
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
};

// Creates an icon for `slot` of `host`.
ComponentRc make_icon_component(ComponentBase& host, const DynamicSlot& slot, IconPicture picture, IconSize size,
                                std::function<LayoutCache(ComponentBase& parent)> parent_row_cache);

}  // namespace arwk::ui
