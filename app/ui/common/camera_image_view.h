#pragma once
// The camera picture in its frame: a near-black rounded frame of the picture's aspect
// fitted into the area that the owner gives (centred, or at the top), the picture clipped
// to the rounded corners, a thin outline over it, the message veil while there is a
// message, and, where the owner allows it, clicks reported as fractions of the frame.
//
// Inlined in its owner. The owner's tree holds the view as `CameraImageView::shape()`:
// the view root with the frame and the outline; the frame holds the clip; the clip holds
// the picture, the message slot (a dynamic node) and the click area. Local indices 0 to 6
// (root, frame, outline, clip, picture, message, click area) are node − first child + 1.
#include <string>

#include "ui/runtime/component.h"

namespace arwk::ui {

inline constexpr float kCameraFrameRadiusPx = 14;
inline constexpr float kCameraInitialAspect = 1.7778f;  // the decimal, not 16 / 9

struct CameraImageView {
  EmptyItem root;
  FramedRectangleItem frame;
  FramedRectangleItem outline;
  ClipItem clip;
  ImageItem picture;
  PointerArea area;

  // Inputs, set or bound by the owner.
  Property<float> width{0.f}, height{0.f};
  Property<Image> image;
  Property<float> aspect{kCameraInitialAspect};
  Property<std::string> message;
  Property<bool> clickable{false};
  Property<bool> align_top{false};
  Callback<void(float x, float y)> clicked;

  // The frame inside the area (x, y, width, height).
  Property<ItemRect> frame_rect;

  ConditionalSlot message_slot;

  explicit CameraImageView(std::uint32_t message_node) : message_slot(message_node) {}

  // The view's part of its owner's tree; `message_dyn` is the owner's dynamic index of the
  // message slot.
  static TreeShape shape(std::uint32_t message_dyn);
  // Sets the constants and the view's own bindings; the owner then binds the inputs and
  // answers message_slot among its dynamic slots.
  void init();
  // Local index 1 to 6 relative to its parent; 0 (the root, placed by the owner) and any
  // other index: the zero rectangle.
  ItemRect item_geometry(std::uint32_t local) const;
};

// The message veil over the picture: 0 veil (1 message text), sized by its view.
struct CameraImageMessage : ComponentBase {
  static constexpr const char* kTypeName = "CameraImageMessage";
  RectangleItem veil;
  TextItem text;
  CameraImageView* view = nullptr;  // lives as long as the owner, which is the parent

  Property<float> text_height{0.f};
  Property<float> text_y{0.f};

  static std::span<const ItemNode> item_tree_nodes();
  std::vector<Item*> items() { return {&veil, &text}; }
  void init();
  // Binds to the view (called by the view's factory).
  void attach(CameraImageView& owner_view);
  LayoutConstraints layout_info(Orientation o);
  ItemRect item_geometry(std::uint32_t node);
  bool accessible_text(std::uint32_t node, AccessibleKind kind, std::string& out);

 private:
  ItemRect frame() const;
};

}  // namespace arwk::ui
