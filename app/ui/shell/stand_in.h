#pragma once
// A stand-in for a child whose component is not built yet: a plain area that fills its
// place and shows its name, so the frame around it can be seen and tested.
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

// 0 area (1 caption).
struct StandInPage : ComponentBase {
  static constexpr const char* kTypeName = "StandInPage";
  EmptyItem area;
  TextItem caption;
  // Where the stand-in lies in its parent (constant or bound by the creator).
  Property<float> x{0.f}, y{0.f}, width{0.f}, height{0.f};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&area, &caption}; }
  void init();
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);
};

}  // namespace arwk::ui
