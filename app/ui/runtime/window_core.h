#pragma once
// What every window of the toolkit shares, on screen and offscreen: the root, the size as
// properties, delivery of pointer and key input through the item tree, keyboard focus and
// Tab order, popups, the clipboard, the cursor and the redraw check.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/runtime/keys.h"
#include "ui/runtime/text_edit.h"
#include "ui/runtime/window.h"

namespace arwk::ui {

// An item named by its component and node; survives as long as the component.
struct ItemHandle {
  ComponentWeak component;
  std::uint32_t node = 0;
  bool operator==(const ItemHandle& o) const { return component == o.component && node == o.node; }
  bool empty() const { return component.empty(); }
};

struct PopupPoint {
  float x = 0, y = 0;
};

enum class PopupClosePolicy : std::uint8_t { CloseOnClickOutside, NoAutoClose };

class WindowCore : public WindowAdapter, public Clipboard {
 public:
  WindowCore(float width, float height);
  ~WindowCore() override;

  void set_root(const ComponentWeak& root) { root_ = root; }
  void set_root(const ComponentRc& root) { root_ = ComponentWeak(root); }
  ComponentRc root() const { return root_.lock(); }

  // Size in logical pixels; bindings read the properties.
  float width() const override { return width_.get(); }
  float height() const override { return height_.get(); }
  void set_size(float width, float height) override;
  const Property<float>& width_property() const { return width_; }
  const Property<float>& height_property() const { return height_; }

  void unregister_item_tree(ComponentBase& component, std::span<const ItemLocator> items) override;
  std::function<void(const ComponentBase&, std::size_t)> on_unregister;

  // Brings the dynamic children up to date and runs the frame checks (done before every
  // drawing and every delivered event).
  void update();
  // Draws the root and the open popups into `cr` (logical pixels); afterwards, needs_redraw()
  // turns true as soon as anything that the drawing read changes.
  void render(cairo_t* cr);
  bool needs_redraw() const { return dirty_; }
  void request_redraw() override { dirty_ = true; }

  // ---- input, in window coordinates ----
  void pointer_move(float x, float y);
  void pointer_press(float x, float y, PointerButton button);
  void pointer_release(float x, float y, PointerButton button);
  void pointer_leave();
  // Wheel deltas in logical pixels; positive dy moves towards the start.
  void wheel(float x, float y, float dx, float dy);
  void key_press(const KeyEvent& key);
  void key_release(const KeyEvent& key);
  // Convenience for tests: one key press and release per code point (or per key code).
  void type_text(std::string_view utf8);
  void click(float x, float y, PointerButton button = PointerButton::Left);

  // ---- focus ----
  void set_focus(const ItemHandle& item);
  void clear_focus();
  ItemHandle focused() const { return focus_; }
  void focus_next(bool backwards);

  // ---- popups ----
  // Shows `popup` at the position that `position` answers, relative to `anchor` (an item
  // of the window, or empty for the window itself); asked again whenever it is placed.
  // Returns the popup's id, never 0 and never reused.
  std::uint32_t show_popup(const ComponentRc& popup, std::function<PopupPoint()> position, const ItemHandle& anchor,
                           PopupClosePolicy policy = PopupClosePolicy::CloseOnClickOutside);
  // Closes by id; an unknown or closed id is ignored.
  void close_popup(std::uint32_t id);
  bool popup_open(std::uint32_t id) const;
  std::size_t popup_count() const { return popups_.size(); }
  // Where a popup lies now, in window coordinates.
  PopupPoint popup_origin(std::uint32_t id);
  ComponentRc popup_component(std::uint32_t id) const;

  // ---- clipboard (in-memory here; the on-screen window uses the system's) ----
  void set_text(const std::string& text) override { clipboard_ = text; }
  std::string text() override { return clipboard_; }

  // ---- window operations (the on-screen window acts on the system window) ----
  virtual void set_cursor(MouseCursor cursor) { cursor_ = cursor; }
  MouseCursor cursor() const { return cursor_; }
  virtual void minimize() { minimized_ = true; }
  virtual void set_maximized(bool maximized) {
    maximized_ = maximized;
    report_maximized(maximized);
  }
  virtual bool is_maximized() const { return maximized_; }
  // The window's maximized state as the window system last reported it (set through
  // set_maximized or by the window system itself); bindings and trackers read it.
  const Property<bool>& maximized_property() const { return maximized_state_; }
  virtual bool is_minimized() const { return minimized_; }
  // Starts a move of the window that follows the pointer while the button stays down.
  virtual void start_window_drag() { drag_requested_ = true; }
  bool drag_requested() const { return drag_requested_; }
  virtual void show() { visible_ = true; }
  virtual void hide() { visible_ = false; }
  bool visible() const { return visible_; }

  // Window position of an item (its rectangle in window coordinates), if it is shown.
  bool item_rect(const ItemHandle& item, ItemRect& out);

 protected:
  struct Popup {
    std::uint32_t id;
    ComponentRc component;
    std::function<PopupPoint()> position;
    ItemHandle anchor;
    PopupClosePolicy policy;
  };
  // Hit test over the popups (topmost first) and then the root.
  std::vector<HitItem> hits_at(float x, float y, int* popup_index);

  // Called by the windows whenever the maximized state changes, whoever changed it.
  void report_maximized(bool maximized) { maximized_state_.set(maximized); }

  Property<float> width_, height_;
  Property<bool> maximized_state_{false};
  std::vector<Popup> popups_;

 private:
  class RedrawObserver;
  void update_hover(float x, float y);
  void deliver_pointer(const ItemHandle& h, PointerEvent ev);
  ItemRef resolve(const ItemHandle& h, ComponentRc& keep) const;

  ComponentWeak root_;
  std::unique_ptr<RedrawObserver> redraw_;
  bool dirty_ = true;
  ItemHandle focus_;
  std::vector<ItemHandle> hovered_;
  ItemHandle grab_;
  PointerButton grab_button_ = PointerButton::None;
  ItemRect grab_rect_;
  ItemHandle last_click_;
  double last_click_ms_ = -1e9;
  float last_click_x_ = 0, last_click_y_ = 0;
  float pointer_x_ = -1, pointer_y_ = -1;
  std::uint32_t next_popup_id_ = 1;
  std::string clipboard_;
  MouseCursor cursor_ = MouseCursor::Default;
  bool minimized_ = false, maximized_ = false, drag_requested_ = false, visible_ = false;
};

// Checks run before every frame and every delivered event (for example a scroll view
// that brings its offset back into range after its content shrank).
class FrameCheck {
 public:
  explicit FrameCheck(std::function<void()> check);
  ~FrameCheck();
  FrameCheck(const FrameCheck&) = delete;
  FrameCheck& operator=(const FrameCheck&) = delete;
  static void run_all();

 private:
  std::function<void()> check_;
};

// The window of a component as a WindowCore (null for other adapters).
WindowCore* window_core_of(ComponentBase& component);

}  // namespace arwk::ui
