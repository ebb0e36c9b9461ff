#pragma once
// Drives the main window offscreen for UI tests: fixed text metrics (7 px a character at
// 14 px, lines 1.25 × the size), a fake UI clock, an offscreen window of a chosen size,
// the root's properties set directly as the application would, and lookups in the live
// tree dump. Header-only; link arwk_ui_app.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/runtime/clock.h"
#include "ui/runtime/offscreen.h"
#include "ui/runtime/text.h"
#include "ui/shell/child_table.h"
#include "ui/shell/main_window.h"

namespace arwk::ui::uitest {

// Every code point is half the font size wide (plus the letter spacing); lines are 1.25 ×
// the size high; wrapping breaks at blanks greedily (a longer word stays whole).
class FixedMetrics : public TextMeasurer {
 public:
  static int code_points(std::string_view s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
  static float advance(const TextStyle& st) { return st.size_px * 0.5f + st.letter_spacing_px; }
  TextSize measure(const TextStyle& st, std::string_view text, float max_width, bool wrap) override {
    const float cw = advance(st), lh = st.size_px * 1.25f;
    if (!wrap || max_width < 0) return {cw * code_points(text), lh};
    int lines = 1;
    float line = 0, widest = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
      std::size_t j = text.find(' ', i);
      if (j == std::string_view::npos) j = text.size();
      const float w = cw * code_points(text.substr(i, j - i));
      if (line > 0 && line + cw + w > max_width) {
        widest = std::max(widest, line);
        line = w;
        ++lines;
      } else {
        line = line > 0 ? line + cw + w : w;
      }
      i = j + 1;
    }
    widest = std::max(widest, line);
    return {widest, lh * lines};
  }
};

// A fake UI clock that tests move by hand.
struct FakeUiClock {
  double ms = next_start();
  // Each clock starts later than the last one ended: the animation tick only wakes
  // bindings when its value changes.
  static double next_start() {
    static double start = 0;
    return start += 1e9;
  }
  FakeUiClock() {
    set_ui_clock_for_test([this] { return ms; });
  }
  ~FakeUiClock() { set_ui_clock_for_test({}); }
  FakeUiClock(const FakeUiClock&) = delete;
  FakeUiClock& operator=(const FakeUiClock&) = delete;
  void advance(double d) {
    ms += d;
    update_animations();
  }
};

// The main window in an offscreen window of width × height.
class RootFixture {
 public:
  enum class Text { Fixed, Real };
  // Text::Real measures with pango on the UI fonts (for pictures that should look right).
  explicit RootFixture(float width = 1280, float height = 800, Text text = Text::Fixed)
      : previous_metrics_(set_text_measurer(text == Text::Fixed ? std::make_shared<FixedMetrics>() : nullptr)) {
    if (text == Text::Real) register_ui_fonts();
    window_ = std::make_shared<OffscreenWindow>(width, height);
    auto w = window_;
    previous_factory_ = set_window_factory([w](WindowShared&) { return w; });
    root_ = make_root_component<MainWindow>();
    window_->set_root(root_);
    root_->window_shared->window = window_;
    window_->update();
  }
  ~RootFixture() {
    root_->window_shared->window.reset();
    root_.reset();
    window_.reset();
    set_window_factory(std::move(previous_factory_));
    set_text_measurer(previous_metrics_);
  }
  RootFixture(const RootFixture&) = delete;
  RootFixture& operator=(const RootFixture&) = delete;

  MainWindow& root() { return main_window_of(root_); }
  const ComponentRc& root_handle() const { return root_; }
  OffscreenWindow& window() { return *window_; }
  FakeUiClock& clock() { return clock_; }

  // Brings the children up to date, as the window does before each frame.
  void update() { window_->update(); }
  void resize(float width, float height) {
    window_->set_size(width, height);
    update();
  }
  void sign_in(int page = 0) {
    root().current_page.set(page);
    root().logged_in.set(true);
    update();
  }
  void sign_out() {
    root().logged_in.set(false);
    update();
  }

  nlohmann::json dump() { return window_->dump_tree(); }
  std::vector<nlohmann::json> items() { return flatten_dump(dump()); }

  // Items of the dump that satisfy `pred`.
  std::vector<nlohmann::json> find(const std::function<bool(const nlohmann::json&)>& pred) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& it : items())
      if (pred(it)) out.push_back(it);
    return out;
  }
  // The one item of `component` at `node`; fails the test when there is none.
  nlohmann::json item(std::string_view component, int node) {
    for (const nlohmann::json& it : items())
      if (it["component"] == component && it["node"] == node) return it;
    ADD_FAILURE() << "no item " << component << " #" << node;
    return nlohmann::json::object();
  }
  bool has_component(std::string_view component) {
    return !find([&](const nlohmann::json& it) { return it["component"] == component; }).empty();
  }
  // The rect of an item as {x, y, width, height}.
  static std::vector<float> rect(const nlohmann::json& item) {
    if (!item.contains("rect")) return {};
    return item["rect"].get<std::vector<float>>();
  }
  std::vector<float> rect(std::string_view component, int node) { return rect(item(component, node)); }
  // Items with this accessible label.
  std::vector<nlohmann::json> labelled(std::string_view label) {
    return find([&](const nlohmann::json& it) { return it.contains("label") && it["label"] == label; });
  }

  // Pointer input at the centre of an item.
  void click_item(std::string_view component, int node) {
    const std::vector<float> r = rect(component, node);
    if (r.size() != 4) return;
    window_->click(r[0] + r[2] / 2, r[1] + r[3] / 2);
    update();
  }
  void hover_item(std::string_view component, int node) {
    const std::vector<float> r = rect(component, node);
    if (r.size() != 4) return;
    window_->pointer_move(r[0] + r[2] / 2, r[1] + r[3] / 2);
    frame();
  }
  // What a frame of the real window does: everything shown is read (and animations that
  // a change started begin now).
  void frame() { window_->dump_tree(); }

 private:
  FakeUiClock clock_;
  std::shared_ptr<TextMeasurer> previous_metrics_;
  WindowFactory previous_factory_;
  std::shared_ptr<OffscreenWindow> window_;
  ComponentRc root_;
};

// Replaces entries of the child table for one test and restores the table afterwards.
class ChildTableOverride {
 public:
  ChildTableOverride() : saved_(shell_children()) {}
  ~ChildTableOverride() { shell_children() = saved_; }
  ChildTableOverride(const ChildTableOverride&) = delete;
  ChildTableOverride& operator=(const ChildTableOverride&) = delete;
  ShellChildren& table() { return shell_children(); }

 private:
  ShellChildren saved_;
};

}  // namespace arwk::ui::uitest
