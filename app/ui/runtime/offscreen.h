#pragma once
// The offscreen window: renders its root component to RGBA pixels or a PNG file and dumps
// the live item tree as JSON, for tests. Input events reach it later through the same
// dispatch that the on-screen window uses.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/runtime/window.h"

namespace arwk::ui {

class OffscreenWindow : public WindowAdapter {
 public:
  OffscreenWindow(float width, float height) : width_(width), height_(height) {}

  void set_root(const ComponentWeak& root) { root_ = root; }
  void set_root(const ComponentRc& root) { root_ = ComponentWeak(root); }
  ComponentRc root() const { return root_.lock(); }

  void unregister_item_tree(ComponentBase& component, std::span<const ItemLocator> items) override;
  void request_redraw() override { ++redraw_requests_; }
  float width() const override { return width_; }
  float height() const override { return height_; }
  void set_size(float width, float height) override {
    width_ = width;
    height_ = height;
  }

  // Brings the root's dynamic children up to date (the toolkit does this before every
  // walk, layout, drawing and hit test).
  void update();
  // Straight-alpha RGBA pixels of the window (width x height, rounded up).
  std::vector<std::uint8_t> render_rgba();
  bool save_png(const std::string& path);
  // Per item: component, node, kind, rect in window coordinates, texts, colours, and the
  // accessible role and label; children nested.
  nlohmann::json dump_tree();

  // Called for every unregistered item tree (component type, its item count).
  std::function<void(const ComponentBase&, std::size_t)> on_unregister;
  int redraw_requests() const { return redraw_requests_; }

 private:
  ComponentWeak root_;
  float width_, height_;
  int redraw_requests_ = 0;
};

// Flattens a dump into its items in pre-order.
std::vector<nlohmann::json> flatten_dump(const nlohmann::json& dump);

}  // namespace arwk::ui
