#include "ui/common/camera_image_view.h"

#include <algorithm>

#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kMessageInsetPx = 30;
}  // namespace

TreeShape CameraImageView::shape(std::uint32_t message_dyn) {
  const TreeShape clip = node({accessible_node(), dynamic_node(message_dyn), node()});
  return node({node({clip}), node()});
}

void CameraImageView::init() {
  frame.background.set(Colour::hex("#05080D"));
  frame.border_radius.set(kCameraFrameRadiusPx);
  outline.border_width.set(1);
  outline.border_colour.set(Colour::hex("#263146"));
  outline.border_radius.set(kCameraFrameRadiusPx);
  clip.clip.set(true);
  clip.border_radius.set(kCameraFrameRadiusPx);
  picture.fit.set(ImageFit::Contain);
  picture.source.set_binding([this] { return image.get(); });

  frame_rect.set_binding([this] { return fit_aspect(width.get(), height.get(), aspect.get(), align_top.get()); });

  area.enabled.set_binding([this] { return clickable.get(); });
  area.cursor.set_binding([this] { return clickable.get() ? MouseCursor::Crosshair : MouseCursor::Default; });
  area.clicked.set_handler([this] {
    if (!clickable.get_untracked()) return;
    const ItemRect f = frame_rect.get_untracked();
    clicked.call(area.mouse_x.get_untracked() / f.width, area.mouse_y.get_untracked() / f.height);
  });

  message_slot.condition.set_binding([this] { return !message.get().empty(); });
  message_slot.factory = [this](ComponentBase& host) {
    ComponentRc c = make_child_component<CameraImageMessage>(host, message_slot);
    static_cast<CameraImageMessage&>(*c).attach(*this);
    return c;
  };
}

ItemRect CameraImageView::item_geometry(std::uint32_t local) const {
  const ItemRect f = frame_rect.get();
  switch (local) {
    case 1:
    case 2: return f;
    case 3:
    case 4:
    case 6: return {0, 0, f.width, f.height};
    default: return {};
  }
}

// ---- the message veil ----

std::span<const ItemNode> CameraImageMessage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({accessible_node()}));
  return nodes;
}

void CameraImageMessage::init() {
  veil.background.set(Colour::hex("#05080DD8"));
  text.font_size.set(15);
  text.colour.set(Colour::hex("#D6DEEA"));
  text.horizontal_alignment.set(TextHAlign::Center);
  text.vertical_alignment.set(TextVAlign::Center);
  text.wrap.set(TextWrap::WordWrap);
}

void CameraImageMessage::attach(CameraImageView& owner_view) {
  view = &owner_view;
  text.text.set_binding([this] { return parent.lock() ? view->message.get() : std::string(); });
  text_height.set_binding([this] {
    const LayoutConstraints c = text_layout_info(text, Orientation::Vertical, frame().width - 2 * kMessageInsetPx);
    return std::max(c.preferred, c.min);
  });
  text_y.set_binding([this] {
    return static_cast<float>((static_cast<double>(frame().height) - text_height.get()) * 0.5);
  });
}

ItemRect CameraImageMessage::frame() const {
  if (!view || !parent.lock()) return {};
  return view->frame_rect.get();
}

LayoutConstraints CameraImageMessage::layout_info(Orientation o) {
  return text_layout_info(text, o, frame().width - 2 * kMessageInsetPx);
}

ItemRect CameraImageMessage::item_geometry(std::uint32_t n) {
  const ItemRect f = frame();
  if (n == 0) return {0, 0, f.width, f.height};
  if (n == 1) return {kMessageInsetPx, text_y.get(), f.width - 2 * kMessageInsetPx, text_height.get()};
  return {};
}

bool CameraImageMessage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 1 || kind != AccessibleKind::Label) return false;
  out = text.text.get();
  return true;
}

}  // namespace arwk::ui
