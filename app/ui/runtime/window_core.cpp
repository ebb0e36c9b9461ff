#include "ui/runtime/window_core.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/clock.h"
#include "ui/runtime/renderer.h"

namespace arwk::ui {

namespace {
constexpr double kDoubleClickMs = 500;
constexpr float kDoubleClickSlopPx = 4;
// Text inputs keep their text this far from their edges.
constexpr float kTextInsetPx = 0;

std::vector<FrameCheck*>& frame_checks() {
  static std::vector<FrameCheck*> v;
  return v;
}

bool inside(const ItemRect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}
}  // namespace

FrameCheck::FrameCheck(std::function<void()> check) : check_(std::move(check)) { frame_checks().push_back(this); }
FrameCheck::~FrameCheck() {
  auto& v = frame_checks();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
void FrameCheck::run_all() {
  std::vector<FrameCheck*> copy = frame_checks();
  for (FrameCheck* c : copy)
    if (std::find(frame_checks().begin(), frame_checks().end(), c) != frame_checks().end()) c->check_();
}

// Marks the window for a redraw when anything that the last drawing read changes.
class WindowCore::RedrawObserver : public Observer {
 public:
  explicit RedrawObserver(WindowCore* w) : w_(w) {}
  void mark_dirty() override { w_->dirty_ = true; }

 private:
  WindowCore* w_;
};

WindowCore::WindowCore(float width, float height)
    : width_(width), height_(height), redraw_(std::make_unique<RedrawObserver>(this)) {}

WindowCore::~WindowCore() {
  std::vector<Popup> popups = std::move(popups_);
  popups.clear();
}

void WindowCore::set_size(float width, float height) {
  width_.set(width);
  height_.set(height);
}

void WindowCore::unregister_item_tree(ComponentBase& component, std::span<const ItemLocator> items) {
  if (on_unregister) on_unregister(component, items.size());
}

void WindowCore::update() {
  FrameCheck::run_all();
  if (ComponentRc r = root()) r.ops().update_dynamic_children(*r);
  std::vector<ComponentRc> ps;
  for (const Popup& p : popups_) ps.push_back(p.component);
  for (const ComponentRc& p : ps) p.ops().update_dynamic_children(*p);
}

void WindowCore::render(cairo_t* cr) {
  update();
  std::vector<std::pair<PopupPoint, ComponentRc>> ps;
  for (const Popup& p : popups_) ps.push_back({popup_origin(p.id), p.component});
  redraw_->clear_sources();
  EvaluationScope scope(redraw_.get());
  dirty_ = false;
  if (ComponentRc r = root()) render_tree(cr, r);
  for (auto& [origin, c] : ps) {
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    render_tree(cr, c);
    cairo_restore(cr);
  }
}

ItemRef WindowCore::resolve(const ItemHandle& h, ComponentRc& keep) const {
  keep = h.component.lock();
  if (!keep) return {};
  return keep.ops().item_at(*keep, h.node);
}

std::vector<HitItem> WindowCore::hits_at(float x, float y, int* popup_index) {
  for (int i = static_cast<int>(popups_.size()) - 1; i >= 0; --i) {
    const PopupPoint o = popup_origin(popups_[i].id);
    std::vector<HitItem> hits = items_at(popups_[i].component, x - o.x, y - o.y);
    if (!hits.empty()) {
      for (HitItem& h : hits) {
        h.rect.x += o.x;
        h.rect.y += o.y;
      }
      *popup_index = i;
      return hits;
    }
  }
  *popup_index = -1;
  ComponentRc r = root();
  return r ? items_at(r, x, y) : std::vector<HitItem>{};
}

void WindowCore::update_hover(float x, float y) {
  std::vector<ItemHandle> now;
  MouseCursor cursor = MouseCursor::Default;
  int pi = 0;
  std::vector<HitItem> hits = hits_at(x, y, &pi);
  if (!grab_.empty()) {
    if (inside(grab_rect_, x, y)) now.push_back(grab_);
    ComponentRc keep;
    ItemRef ref = resolve(grab_, keep);
    if (ref.item && ref.kind() == ItemKind::PointerArea) cursor = ref.as<PointerArea>().cursor.get_untracked();
    if (ref.item && ref.kind() == ItemKind::TextInput) cursor = MouseCursor::Text;
  } else {
    for (const HitItem& h : hits) {
      if (h.item.kind() == ItemKind::TextInput && h.item.as<TextInputItem>().enabled.get_untracked()) {
        cursor = MouseCursor::Text;
        break;
      }
      if (h.item.kind() == ItemKind::PointerArea && h.item.as<PointerArea>().enabled.get_untracked()) {
        now.push_back({ComponentWeak(h.component), h.node});
        cursor = h.item.as<PointerArea>().cursor.get_untracked();
        break;
      }
    }
  }
  std::vector<ItemHandle> old = std::move(hovered_);
  hovered_ = now;
  for (const ItemHandle& o : old) {
    if (std::find(now.begin(), now.end(), o) != now.end()) continue;
    ComponentRc keep;
    ItemRef ref = resolve(o, keep);
    if (ref.item && ref.kind() == ItemKind::PointerArea) ref.as<PointerArea>().has_hover.set(false);
  }
  for (const HitItem& h : hits) {
    ItemHandle hh{ComponentWeak(h.component), h.node};
    if (std::find(now.begin(), now.end(), hh) == now.end() || h.item.kind() != ItemKind::PointerArea) continue;
    auto& pa = h.item.as<PointerArea>();
    pa.mouse_x.set(x - h.rect.x);
    pa.mouse_y.set(y - h.rect.y);
    pa.has_hover.set(true);
  }
  if (!grab_.empty() && std::find(now.begin(), now.end(), grab_) == now.end()) {
    ComponentRc keep;
    ItemRef ref = resolve(grab_, keep);
    if (ref.item && ref.kind() == ItemKind::PointerArea) ref.as<PointerArea>().has_hover.set(false);
  }
  if (cursor != cursor_) set_cursor(cursor);
}

void WindowCore::deliver_pointer(const ItemHandle& h, PointerEvent ev) {
  ComponentRc keep;
  ItemRef ref = resolve(h, keep);
  if (ref.item && ref.kind() == ItemKind::PointerArea) ref.as<PointerArea>().pointer_event.call(ev);
}

void WindowCore::pointer_move(float x, float y) {
  update();
  pointer_x_ = x;
  pointer_y_ = y;
  if (!grab_.empty()) {
    ComponentRc keep;
    ItemRef ref = resolve(grab_, keep);
    if (!ref.item) {
      grab_ = {};
    } else if (ref.kind() == ItemKind::PointerArea) {
      auto& pa = ref.as<PointerArea>();
      pa.mouse_x.set(x - grab_rect_.x);
      pa.mouse_y.set(y - grab_rect_.y);
      pa.pointer_event.call({grab_button_, PointerEventKind::Move});
      if (pa.pressed.get_untracked()) pa.moved.call();
    } else if (ref.kind() == ItemKind::TextInput) {
      auto& in = ref.as<TextInputItem>();
      in.cursor_position.set(offset_at_x(in, x - grab_rect_.x - kTextInsetPx + in.scroll_x.get_untracked()));
    }
  }
  update_hover(x, y);
}

void WindowCore::pointer_press(float x, float y, PointerButton button) {
  update();
  pointer_x_ = x;
  pointer_y_ = y;
  int pi = -1;
  std::vector<HitItem> hits = hits_at(x, y, &pi);
  if (!popups_.empty() && pi != static_cast<int>(popups_.size()) - 1 &&
      popups_.back().policy == PopupClosePolicy::CloseOnClickOutside) {
    close_popup(popups_.back().id);
    update_hover(x, y);
    return;
  }
  for (const HitItem& h : hits) {
    const ItemHandle hh{ComponentWeak(h.component), h.node};
    switch (h.item.kind()) {
      case ItemKind::MenuArea: {
        auto& m = h.item.as<MenuAreaItem>();
        if (button != PointerButton::Right || !m.enabled.get_untracked()) continue;
        m.activated.call(x, y);
        return;
      }
      case ItemKind::TextInput: {
        auto& in = h.item.as<TextInputItem>();
        if (!in.enabled.get_untracked()) continue;
        set_focus(hh);
        if (button != PointerButton::Left) return;
        const double now = now_ms();
        if (last_click_ == hh && now - last_click_ms_ < kDoubleClickMs) {
          select_all(in);
          last_click_ = {};
          return;
        }
        last_click_ = hh;
        last_click_ms_ = now;
        in.cursor_position.set(offset_at_x(in, x - h.rect.x - kTextInsetPx + in.scroll_x.get_untracked()));
        in.anchor_position.set(in.cursor_position.get_untracked());
        grab_ = hh;
        grab_button_ = button;
        grab_rect_ = h.rect;
        return;
      }
      case ItemKind::PointerArea: {
        auto& pa = h.item.as<PointerArea>();
        if (!pa.enabled.get_untracked()) continue;
        grab_ = hh;
        grab_button_ = button;
        grab_rect_ = h.rect;
        pa.mouse_x.set(x - h.rect.x);
        pa.mouse_y.set(y - h.rect.y);
        if (button == PointerButton::Left) {
          pa.pressed_x.set(x - h.rect.x);
          pa.pressed_y.set(y - h.rect.y);
          pa.pressed.set(true);
        }
        ComponentRc keep = h.component;
        pa.pointer_event.call({button, PointerEventKind::Down});
        return;
      }
      default: continue;
    }
  }
}

void WindowCore::pointer_release(float x, float y, PointerButton button) {
  update();
  pointer_x_ = x;
  pointer_y_ = y;
  if (!grab_.empty() && button == grab_button_) {
    const ItemHandle g = grab_;
    grab_ = {};
    ComponentRc keep;
    ItemRef ref = resolve(g, keep);
    if (ref.item && ref.kind() == ItemKind::PointerArea) {
      auto& pa = ref.as<PointerArea>();
      const bool was_pressed = pa.pressed.get_untracked();
      pa.pressed.set(false);
      pa.pointer_event.call({button, PointerEventKind::Up});
      if (was_pressed && inside(grab_rect_, x, y)) {
        pa.clicked.call();
        const double now = now_ms();
        if (last_click_ == g && now - last_click_ms_ < kDoubleClickMs &&
            std::hypot(x - last_click_x_, y - last_click_y_) < kDoubleClickSlopPx) {
          last_click_ = {};
          pa.double_clicked.call();
        } else {
          last_click_ = g;
          last_click_ms_ = now;
          last_click_x_ = x;
          last_click_y_ = y;
        }
      }
    }
  }
  update_hover(x, y);
}

void WindowCore::pointer_leave() {
  for (const ItemHandle& o : hovered_) {
    ComponentRc keep;
    ItemRef ref = resolve(o, keep);
    if (ref.item && ref.kind() == ItemKind::PointerArea) ref.as<PointerArea>().has_hover.set(false);
  }
  hovered_.clear();
  pointer_x_ = pointer_y_ = -1;
}

void WindowCore::wheel(float x, float y, float dx, float dy) {
  update();
  int pi = -1;
  std::vector<HitItem> hits = hits_at(x, y, &pi);
  for (const HitItem& h : hits) {
    if (h.item.kind() == ItemKind::PointerArea) {
      auto& pa = h.item.as<PointerArea>();
      if (pa.enabled.get_untracked() && pa.scrolled.call(dx, dy)) return;
    } else if (h.item.kind() == ItemKind::Scroll) {
      auto& s = h.item.as<ScrollItem>();
      const float max_x = std::max(0.f, s.viewport_width.get_untracked() - h.rect.width);
      const float max_y = std::max(0.f, s.viewport_height.get_untracked() - h.rect.height);
      const float ox = s.viewport_x.get_untracked(), oy = s.viewport_y.get_untracked();
      const float nx = std::clamp(ox + dx, -max_x, 0.f), ny = std::clamp(oy + dy, -max_y, 0.f);
      if (nx == ox && ny == oy) continue;
      s.viewport_x.set(nx);
      s.viewport_y.set(ny);
      return;
    }
  }
}

void WindowCore::key_press(const KeyEvent& key) {
  update();
  if (!focus_.empty()) {
    ComponentRc keep;
    ItemRef ref = resolve(focus_, keep);
    if (ref.item && ref.kind() == ItemKind::FocusArea) {
      auto& f = ref.as<FocusArea>();
      if (f.enabled.get_untracked() && f.key_pressed.call(key.text)) return;
    } else if (ref.item && ref.kind() == ItemKind::TextInput) {
      if (text_input_key(ref.as<TextInputItem>(), key, *this)) return;
    }
  }
  if (key.text == keys::kTab || key.text == keys::kBacktab) {
    focus_next(key.text == keys::kBacktab || key.modifiers.shift);
  } else if (key.text == keys::kEscape && !popups_.empty() &&
             popups_.back().policy == PopupClosePolicy::CloseOnClickOutside) {
    close_popup(popups_.back().id);
  }
}

void WindowCore::key_release(const KeyEvent& key) {
  update();
  if (focus_.empty()) return;
  ComponentRc keep;
  ItemRef ref = resolve(focus_, keep);
  if (ref.item && ref.kind() == ItemKind::FocusArea && ref.as<FocusArea>().enabled.get_untracked())
    ref.as<FocusArea>().key_released.call(key.text);
}

void WindowCore::type_text(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    KeyEvent k{std::string(utf8.substr(i, n)), {}, false};
    key_press(k);
    key_release(k);
    i += n;
  }
}

void WindowCore::click(float x, float y, PointerButton button) {
  pointer_move(x, y);
  pointer_press(x, y, button);
  pointer_release(x, y, button);
}

void WindowCore::set_focus(const ItemHandle& item) {
  if (item == focus_) return;
  const ItemHandle old = focus_;
  focus_ = item;
  auto set_flag = [this](const ItemHandle& h, bool v) {
    ComponentRc keep;
    ItemRef ref = resolve(h, keep);
    if (!ref.item) return;
    if (ref.kind() == ItemKind::FocusArea) ref.as<FocusArea>().has_focus.set(v);
    if (ref.kind() == ItemKind::TextInput) ref.as<TextInputItem>().has_focus.set(v);
  };
  set_flag(old, false);
  set_flag(item, true);
}

void WindowCore::clear_focus() { set_focus({}); }

void WindowCore::focus_next(bool backwards) {
  update();
  ComponentRc scope = popups_.empty() ? root() : popups_.back().component;
  if (!scope) return;
  std::vector<ItemHandle> order;
  walk_items(scope, [&](const WalkItem& w) {
    const ItemKind k = w.item.kind();
    if ((k == ItemKind::FocusArea && w.item.as<FocusArea>().enabled.get_untracked()) ||
        (k == ItemKind::TextInput && w.item.as<TextInputItem>().enabled.get_untracked()))
      order.push_back({ComponentWeak(*w.component), w.node});
    return true;
  });
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  std::size_t i;
  if (it == order.end()) {
    i = backwards ? order.size() - 1 : 0;
  } else {
    const std::size_t at = static_cast<std::size_t>(it - order.begin());
    i = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  set_focus(order[i]);
}

std::uint32_t WindowCore::show_popup(const ComponentRc& popup, std::function<PopupPoint()> position,
                                     const ItemHandle& anchor, PopupClosePolicy policy) {
  if (next_popup_id_ == 0) next_popup_id_ = 1;
  const std::uint32_t id = next_popup_id_++;
  popups_.push_back({id, popup, std::move(position), anchor, policy});
  clear_focus();
  request_redraw();
  return id;
}

void WindowCore::close_popup(std::uint32_t id) {
  auto it = std::find_if(popups_.begin(), popups_.end(), [id](const Popup& p) { return p.id == id; });
  if (it == popups_.end()) return;
  ComponentRc c = std::move(it->component);
  popups_.erase(it);
  request_redraw();
  c.reset();  // destroyed after the list no longer names it
}

bool WindowCore::popup_open(std::uint32_t id) const {
  return std::any_of(popups_.begin(), popups_.end(), [id](const Popup& p) { return p.id == id; });
}

ComponentRc WindowCore::popup_component(std::uint32_t id) const {
  for (const Popup& p : popups_)
    if (p.id == id) return p.component;
  return {};
}

PopupPoint WindowCore::popup_origin(std::uint32_t id) {
  for (const Popup& p : popups_) {
    if (p.id != id) continue;
    PopupPoint at = p.position ? p.position() : PopupPoint{};
    ItemRect r;
    if (!p.anchor.empty() && item_rect(p.anchor, r)) {
      at.x += r.x;
      at.y += r.y;
    }
    return at;
  }
  return {};
}

bool WindowCore::item_rect(const ItemHandle& item, ItemRect& out) {
  ComponentRc c = item.component.lock();
  if (!c) return false;
  bool found = false;
  auto search = [&](const ComponentRc& top, float ox, float oy) {
    walk_items(top, [&](const WalkItem& w) {
      if (found) return false;
      if (*w.component == c && w.node == item.node) {
        out = {w.rect.x + ox, w.rect.y + oy, w.rect.width, w.rect.height};
        found = true;
        return false;
      }
      return true;
    });
  };
  if (ComponentRc r = root()) search(r, 0, 0);
  for (std::size_t i = 0; i < popups_.size() && !found; ++i) {
    // Popups anchored to popups are placed from their own anchors; one level is enough here.
    PopupPoint at = popups_[i].position ? popups_[i].position() : PopupPoint{};
    ItemRect ar;
    if (!popups_[i].anchor.empty() && popups_[i].anchor.component.lock() != c && item_rect(popups_[i].anchor, ar)) {
      at.x += ar.x;
      at.y += ar.y;
    }
    search(popups_[i].component, at.x, at.y);
  }
  return found;
}

WindowCore* window_core_of(ComponentBase& component) {
  std::shared_ptr<WindowAdapter> w;
  component.ops().window_adapter(component, true, w);
  return dynamic_cast<WindowCore*>(w.get());
}

}  // namespace arwk::ui
