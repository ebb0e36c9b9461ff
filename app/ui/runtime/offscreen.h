#pragma once
// The offscreen window: renders its root component to RGBA pixels or a PNG file and dumps
// the live item tree as JSON, for tests; input is injected through WindowCore, the same
// delivery that the on-screen window uses.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/runtime/window_core.h"

namespace arwk::ui {

class OffscreenWindow : public WindowCore {
 public:
  OffscreenWindow(float width, float height) : WindowCore(width, height) {}

  void request_redraw() override {
    ++redraw_requests_;
    WindowCore::request_redraw();
  }
  // Straight-alpha RGBA pixels of the window (width x height times the device scale,
  // rounded up).
  std::vector<std::uint8_t> render_rgba(double scale = 1);
  bool save_png(const std::string& path, double scale = 1);
  // Per item: component, node, kind, rect in window coordinates, texts, colours, and the
  // accessible role and label; children nested. Open popups follow under "popups".
  nlohmann::json dump_tree();

  int redraw_requests() const { return redraw_requests_; }

 private:
  int redraw_requests_ = 0;
};

// Flattens a dump into its items in pre-order.
std::vector<nlohmann::json> flatten_dump(const nlohmann::json& dump);

}  // namespace arwk::ui
