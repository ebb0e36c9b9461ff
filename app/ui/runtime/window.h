#pragma once
// The window adapter: what the runtime needs of a window (its size, redraws, and the
// release of a destroyed component's items). The offscreen adapter renders to PNG; the
// on-screen adapter implements the same interface.
#include <cstdint>
#include <span>

#include "ui/runtime/component.h"

namespace arwk::ui {

class WindowAdapter {
 public:
  virtual ~WindowAdapter() = default;
  // Lets go of the items of a component that is being destroyed.
  virtual void unregister_item_tree(ComponentBase& component, std::span<const ItemLocator> items) = 0;
  virtual void request_redraw() {}
  virtual float width() const = 0;
  virtual float height() const = 0;
  virtual void set_size(float width, float height) = 0;
};

// The window of a component, created on demand (ComponentOps::window_adapter).
std::shared_ptr<WindowAdapter> window_of(const ComponentRc& component, bool create = true);

}  // namespace arwk::ui
