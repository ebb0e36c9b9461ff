/*
 * Shows the camera picture with its calibration points and turns pointer input into selecting or
 * moving a point. init() binds the data to the main window and fits the picture into the page's
 * view cell. Points are fractions of the picture's width and height, so drawing multiplies by the
 * picture size and input divides by it. Moves leave through place_point to the main window, and
 * the rings follow once the rows change.
 */
#include "ui/calibration/manual_point_view.h"

#include <any>
#include <cmath>

#include "ui/calibration/calibration_page.h"
#include "ui/play/page_support.h"
#include "ui/runtime/text.h"

namespace arwk::ui {

namespace {
constexpr float kRadiusPx = 14;
constexpr float kRingPx = 22;
float to_f32(double v) { return static_cast<float>(v); }

// Falls back to a default point for a null model, an index out of range or a row of another type:
// the pointer form of any_cast returns null there instead of throwing.
ManualPoint row_at(const ModelRc& model, int i) {
  if (!model || i < 0 || static_cast<std::size_t>(i) >= model->row_count()) return {};
  const std::any row = model->row_data(static_cast<std::size_t>(i));
  const ManualPoint* p = std::any_cast<ManualPoint>(&row);
  return p ? *p : ManualPoint{};
}
}  // namespace

std::span<const ItemNode> ManualPointView::item_tree_nodes() {
  static const std::vector<ItemNode> nodes =
      build_node_array(node({node({node({accessible_node(), dynamic_node(0), node()})}), node()}));
  return nodes;
}

void ManualPointView::init() {
  if (ComponentRc r = page_root(*this)) link_two_way(selected_point, main_window_of(r).selected_manual_point);
  rows.set_binding([this] { return root_value<ModelRc>(*this, [](MainWindow& m) { return m.manual_points.get(); }); });
  aspect.set_binding([this] { return root_value<float>(*this, [](MainWindow& m) { return m.camera_aspect.get(); }); });
  picture.source.set_binding([this] { return root_value<Image>(*this, [](MainWindow& m) { return m.camera_image.get(); }); });
  picture.fit.set(ImageFit::Contain);
  backing.background.set(Colour::hex("#05080D"));
  backing.border_radius.set(kRadiusPx);
  clip.border_radius.set(kRadiusPx);
  frame.border_width.set(1);
  frame.border_colour.set(Colour::hex("#263146"));
  frame.border_radius.set(kRadiusPx);
  const auto cell = [this] {
    CalibrationPage* p = calibration_page_of(*this);
    return p ? p->view_cell() : ItemRect{};
  };
  // Largest rectangle of the given aspect inside the cell. A 1000 x 450 cell with aspect 1.6 gives
  // width min(1000, 720) = 720, height min(450, 625) = 450 and x = (1000 - 720) / 2 = 140. Spare
  // height stays below the picture, as item_geometry() puts it at y = 0.
  image_width.set_binding([this, cell] {
    const ItemRect c = cell();
    return min_num(c.width, to_f32(static_cast<double>(c.height) * aspect.get()));
  });
  image_height.set_binding([this, cell] {
    const ItemRect c = cell();
    return min_num(c.height, to_f32(static_cast<double>(c.width) / aspect.get()));
  });
  image_x.set_binding([this, cell] { return to_f32((static_cast<double>(cell().width) - image_width.get()) * 0.5); });

  area.cursor.set(MouseCursor::Crosshair);
  area.pointer_event.set_handler([this](PointerEvent e) {
    if (e.button != PointerButton::Left || e.kind != PointerEventKind::Down) return;
    press(area.mouse_x.get_untracked(), area.mouse_y.get_untracked());
  });
  // The pressed test limits this to drags. A press that caught a ring has already selected it, so
  // the moves after it drag that ring.
  area.moved.set_handler([this] {
    if (!area.pressed.get_untracked()) return;
    place_point.call(selected_point.get_untracked(), area.mouse_x.get_untracked() / image_width.get_untracked(),
                     area.mouse_y.get_untracked() / image_height.get_untracked());
  });
  place_point.set_handler([this](int i, float x, float y) {
    if (ComponentRc r = page_root(*this)) main_window_of(r).place_manual_point.call(i, x, y);
  });

  points.model.set_binding([this] { return rows.get(); });
  points.factory = [this](ComponentBase& host) { return make_child_component<ManualPointRow>(host, points); };
  points.update_row = [](ComponentBase& instance, int row, const std::any& data) {
    auto& r = static_cast<ManualPointRow&>(instance);
    r.index.set(row);
    if (const ManualPoint* p = std::any_cast<ManualPoint>(&data)) r.point.set(*p);
  };
}

// Where two catch areas overlap, the lower index wins. In a picture 800 px wide, a point at x =
// 0.25 is centred at 200 and catches presses between 182 and 218, both ends excluded. A catch only
// selects and leaves the point where it is.
void ManualPointView::press(float x, float y) {
  const ModelRc model = rows.get_untracked();
  const double w = image_width.get_untracked(), h = image_height.get_untracked();
  for (int i = 0; i < 4; ++i) {
    const ManualPoint p = row_at(model, i);  // a missing row counts as (0, 0)
    if (std::abs(x - p.x * w) < kPointCatchPx && std::abs(y - p.y * h) < kPointCatchPx) {
      selected_point.set(i);
      return;
    }
  }
  place_point.call(selected_point.get_untracked(), to_f32(x / w), to_f32(y / h));
}

// Positions are relative to the parent node, so only 1 and 2 carry image_x. The touch area (6)
// covers exactly the picture, which lets the handlers divide mouse positions by its size.
ItemRect ManualPointView::item_geometry(std::uint32_t n) {
  const float w = image_width.get(), h = image_height.get();
  switch (n) {
    case 0: {
      CalibrationPage* p = calibration_page_of(*this);
      return p ? p->view_cell() : ItemRect{};
    }
    case 1:
    case 2: return {image_x.get(), 0, w, h};
    case 3:
    case 4:
    case 6: return {0, 0, w, h};
    default: return {};
  }
}

// ---- one drawn point ----

std::span<const ItemNode> ManualPointRow::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = build_node_array(node({node(), node(), node({accessible_node()})}));
  return nodes;
}

// The cast is unchecked: a ManualPointRow must be created under a ManualPointView, as the points
// factory does.
ManualPointView* ManualPointRow::view() const {
  ComponentRc p = parent.lock();
  return p ? static_cast<ManualPointView*>(p.get()) : nullptr;
}

void ManualPointRow::init() {
  const auto colour = [this] {
    ManualPointView* v = view();
    const bool selected = v && v->selected_point.get() == index.get();
    return Colour::hex(selected ? "#FFE680" : "#3EC6FF");
  };
  ring.background.set(Colour::hex("#10172280"));
  ring.border_width.set(2);
  ring.border_radius.set(kRingPx / 2);
  ring.border_colour.set_binding(colour);
  horizontal.background.set_binding([colour] { return Brush(colour()); });
  vertical.background.set_binding([colour] { return Brush(colour()); });
  label_box.border_radius.set(7);
  label_box.background.set_binding([colour] { return Brush(colour()); });
  text.text.set_binding([this] { return decimal(index.get() + 1) + " \xC2\xB7 " + point.get().label; });
  text.font_size.set(11);
  text.font_weight.set(700);
  text.colour.set(Colour::hex("#101722"));
  text.horizontal_alignment.set(TextHAlign::Center);
  text.vertical_alignment.set(TextVAlign::Center);
}

ItemRect ManualPointRow::item_geometry(std::uint32_t n) {
  ManualPointView* v = view();
  const double w = v ? v->image_width.get() : 0.0, h = v ? v->image_height.get() : 0.0;
  switch (n) {
    // Centres the ring on the point: with w = 800 and x = 0.25 its left edge is 200 - 11 = 189.
    // The nodes below are relative to the ring; the hairs run from -6 to 28, 6 px past it at both
    // ends.
    case 0: return {to_f32(w * point.get().x - kRingPx / 2), to_f32(h * point.get().y - kRingPx / 2), kRingPx, kRingPx};
    case 1: return {-6, 10, 34, 1};
    case 2: return {10, -6, 1, 34};
    case 3: return {20, -18, 52, 22};
    case 4: return {0, 0, 52, 22};
    default: return {};
  }
}

bool ManualPointRow::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (n != 4 || kind != AccessibleKind::Label) return false;
  out = text.text.get();
  return true;
}

}  // namespace arwk::ui
