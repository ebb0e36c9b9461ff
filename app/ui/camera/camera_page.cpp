/*
 * Lays out and wires the camera page: the picture and its caption on the left, a scrolling column
 * of settings on the right. init() sets up bindings that look up the main window afresh, and user
 * actions return to it through page callbacks. Sizes flow from the host's page size through
 * page_layout and the scroll viewport to the column, then into the cards. items(), item_geometry()
 * and the accessibility methods share the node numbers fixed by item_tree_nodes(), so they must
 * change together.
 */
#include "ui/camera/camera_page.h"

#include <cmath>

#include "ui/camera/auto_exposure_row.h"
#include "ui/camera/digital_zoom_text.h"
#include "ui/camera/dropdown_popup.h"
#include "ui/camera/exposure_hints.h"
#include "ui/camera/exposure_reset_button.h"
#include "ui/camera/optical_zoom_header.h"
#include "ui/camera/sharpness_row.h"
#include "ui/camera/slider_rows.h"
#include "ui/runtime/text.h"
#include "ui/runtime/window_core.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

// A \x escape swallows every hex digit that follows it, so the literal is split after \x93: joined
// to "90" it would read as one overlong escape. The same holds before "abgleich" below, which
// starts with the hex digit a.
constexpr const char* kZoomHint =
    "Board soll 60\xE2\x80\x93" "90 % der Bildh\xC3\xB6he f\xC3\xBCllen. Nach dem Zoomen wird das Board neu vermessen.";
constexpr const char* kInfoText =
    "Belichtung, Wei\xC3\x9F" "abgleich und Fokus stellen sich 2 Sekunden automatisch ein und werden dann "
    "festgehalten \xE2\x80\x93 so bleibt das Bild zwischen den W\xC3\xBC" "rfen gleich.";
constexpr const char* kNoiseFilterHint =
    "Mittelt mehrere Bilder wie eine Handykamera: weniger Bildrauschen, keine Fehlw\xC3\xBC"
    "rfe durch flimmernde Pixel.";
constexpr const char* kChevron =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
    R"(<path d="M5 7.5L10 12.5L15 7.5" fill="none" stroke="#69daff" stroke-width="1.7" )"
    R"(stroke-linecap="round" stroke-linejoin="round"/></svg>)";

constexpr float kPadPx = 18, kFieldPx = 40;

// Subtracts in double precision and rounds to float once, on return.
float minus_d(float a, double b) { return static_cast<float>(static_cast<double>(a) - b); }

// Takes the constraints by value, so the caller's copy keeps its own stretch.
LayoutConstraints with_stretch(LayoutConstraints c, float s) {
  c.stretch = s;
  return c;
}

void section_label(TextItem& t, const char* text, float letter_spacing) {
  t.text.set(text);
  t.font_size.set(12);
  t.font_weight.set(700);
  t.letter_spacing.set(letter_spacing);
  t.colour.set(Colour::hex("#9AA5B6"));
}

void muted(TextItem& t, float size, const char* text) {
  t.text.set(text);
  t.font_size.set(size);
  t.colour.set(Colour::hex("#9AA5B6"));
  t.wrap.set(TextWrap::WordWrap);
}

// The tree's shapes.
TreeShape field_shape() { return node({node({accessible_node(), accessible_node(), node()})}); }

}  // namespace

// Turns a model and an index into the text of a closed field. A null or empty model gives a dash,
// which is tested first so that it wins over a bad index; with three rows, index -1 or 3 gives an
// empty text, and 0 to 2 give the row's text.
std::string dropdown_field_text(const ModelRc& model, int index) {
  if (!model || model->row_count() == 0) return "\xE2\x80\x93";
  if (index < 0 || static_cast<std::size_t>(index) >= model->row_count()) return "";
  const std::any row = model->row_data(static_cast<std::size_t>(index));
  // The pointer form of any_cast yields null for a row of another type instead of throwing, so
  // such a row shows as empty.
  const std::string* text = std::any_cast<std::string>(&row);
  return text ? *text : std::string();
}

std::span<const ItemNode> CameraPage::item_tree_nodes() {
  // Siblings are numbered together, then each sibling's subtree follows in turn: the root has 1
  // and 2, the camera column 3 to 5, the view's inner nodes are 6 to 11, and the scroll parts
  // start at 12. Adding or moving a node shifts the numbers behind it, which are written out by
  // hand in the methods below.
  static const std::vector<ItemNode> nodes = [] {
    const TreeShape group = node({accessible_node(), field_shape()});
    // The number given to a dynamic node, or to the shape of a part that contains one, is the slot
    // number that dynamic_slot() answers to. Slots 1 and 2 here are the optical zoom rows.
    const TreeShape zoom_card =
        node({node({accessible_node(), accessible_node()}), SliderParts::tree_shape(), dynamic_node(1),
              dynamic_node(2), accessible_node()});
    const TreeShape exposure_card = node({node({accessible_node(), accessible_node()}), dynamic_node(3),
                                          dynamic_node(4), dynamic_node(5), dynamic_node(6)});
    const TreeShape column =
        node({accessible_node(), field_shape(), node({group, group}), TextButtonParts::tree_shape(0), zoom_card,
              exposure_card, dynamic_node(7), SwitchRowParts::tree_shape(8), dynamic_node(9),
              TextButtonParts::tree_shape(10), accessible_node()});
    return build_node_array(
        node({node({CameraImageView::shape(11), accessible_node(), node()}),
              node({ScrollParts::viewport_shape(column), ScrollBarParts::shape(), ScrollBarParts::shape()})}));
  }();
  return nodes;
}

std::vector<Item*> CameraPage::items() {
  // Filled by node number first, so that the entries can be checked against the tree. The gaps
  // (10, 22, 24, 46, 52, 53, 66 to 69, 77 and 81) are the dynamic nodes, whose content comes from
  // slots instead.
  std::vector<Item*> by(109, nullptr);
  by[0] = &root;
  by[1] = &camera_column;
  by[2] = &settings_root;
  by[3] = &view.root;
  by[4] = &camera_caption;
  by[5] = &camera_spacer;
  by[6] = &view.frame;
  by[7] = &view.outline;
  by[8] = &view.clip;
  by[9] = &view.picture;
  by[11] = &view.area;
  by[12] = &scroll.viewport;
  by[13] = &scroll.vbar.group;
  by[14] = &scroll.hbar.group;
  by[15] = &settings_column;
  by[16] = &webcam_label;
  by[17] = &webcam.visibility;
  by[18] = &row;
  by[19] = &rescan.visibility;
  by[20] = &zoom_card;
  by[21] = &exposure_card;
  by[23] = &denoise.visibility;
  by[25] = &driver.visibility;
  by[26] = &info_text;
  // A field takes four consecutive nodes from its box on; field_geometry() counts the same four as
  // 1 to 4.
  auto put_field = [&](std::size_t at, DropdownField& f) {
    by[at] = &f.box;
    by[at + 1] = &f.value;
    by[at + 2] = &f.chevron;
    by[at + 3] = &f.touch;
  };
  put_field(27, webcam);
  by[31] = &resolution_group;
  by[32] = &rotation_group;
  by[33] = &resolution_label;
  by[34] = &resolution.visibility;
  put_field(35, resolution);
  by[39] = &rotation_label;
  by[40] = &rotation.visibility;
  put_field(41, rotation);
  by[45] = &rescan.box;
  by[47] = &rescan.label;
  by[48] = &rescan.key_area;
  by[49] = &rescan.touch;
  by[50] = &zoom_header;
  // The slider's root is a child of the zoom card at 51, but its eight inner nodes come after the
  // card's other children and the header texts, so they land at 57 to 64.
  const std::vector<Item*> sl = zoom_slider.items();
  by[51] = sl[0];
  by[54] = &zoom_hint;
  by[55] = &zoom_title;
  by[56] = &zoom_value;
  for (std::size_t k = 1; k < 9; ++k) by[56 + k] = sl[k];
  by[65] = &exposure_header;
  by[70] = &exposure_title;
  by[71] = &exposure_status;
  // This list leaves out the hint, so its numbers fall one behind the nodes after the label: entry
  // 5 goes to node 76, entry 6 to 78, with 77 left to the hint slot.
  const std::vector<Item*> sw = denoise.items();  // 0 visibility, 1 box, 2, 3, 4 touch, 5 label, 6 track, 7 knob
  by[72] = sw[1];
  by[73] = sw[2];
  by[74] = sw[3];
  by[75] = sw[4];
  by[76] = sw[5];
  by[78] = sw[6];
  by[79] = sw[7];
  by[80] = &driver.box;
  by[82] = &driver.label;
  by[83] = &driver.key_area;
  by[84] = &driver.touch;
  const std::vector<Item*> vb = scroll.vbar.inner_items(), hb = scroll.hbar.inner_items();
  // Twelve inner nodes per bar: the vertical one fills 85 to 96, the horizontal one 97 to 108, the
  // last node of the tree.
  for (std::size_t k = 0; k < 12; ++k) {
    by[85 + k] = vb[k];
    by[97 + k] = hb[k];
  }
  // Dropping the gaps keeps the order but not the numbers: of 109 places, 97 items remain, so a
  // position in the result is not a node number.
  std::vector<Item*> out;
  for (Item* i : by)
    if (i) out.push_back(i);
  return out;
}

DynamicSlot* CameraPage::dynamic_slot(std::uint32_t i) {
  // The case numbers must match those passed to the dynamic nodes in item_tree_nodes(); a swap
  // would put one slot's component in another's place.
  switch (i) {
    case 0: return &rescan.icon_slot;
    case 1: return &optical_header;
    case 2: return &optical_slider;
    case 3: return &auto_exposure;
    case 4: return &exposure_slider;
    case 5: return &exposure_hint;
    case 6: return &no_exposure_hint;
    case 7: return &sharpness;
    case 8: return &denoise.hint;
    case 9: return &reset_button;
    case 10: return &driver.icon_slot;
    case 11: return &view.message_slot;
    default: return nullptr;
  }
}

ComponentRc CameraPage::root_window() const {
  // The lock keeps the parent alive during the lookup. Once the parent is gone the result is an
  // empty handle, which the bindings in init() turn into their fallback values.
  ComponentRc p = parent.lock();
  return p ? AppShell::root_window(p) : ComponentRc();
}

DropdownField& CameraPage::field(List which) {
  return which == kWebcam ? webcam : which == kResolution ? resolution : rotation;
}

Property<std::uint32_t>& CameraPage::popup_id(List which) {
  return which == kWebcam ? webcam_popup_id : which == kResolution ? resolution_popup_id : rotation_popup_id;
}

Property<int>& CameraPage::index_of(List which) {
  return which == kWebcam ? camera_index : which == kResolution ? resolution_index : rotation_index;
}

std::uint32_t CameraPage::field_touch_node(List which) {
  // The fourth node of each field: 27 + 3, 35 + 3 and 41 + 3. open_list() anchors the popup to it.
  return which == kWebcam ? 30 : which == kResolution ? 38 : 44;
}

float CameraPage::content_width() { return scroll.viewport_width.get(); }

float CameraPage::field_width(List which) {
  // The webcam field has the column to itself, less the 8 px right margin. The other two share a
  // row, so their widths are the size entries 1 and 3 of that row's solved layout.
  if (which == kWebcam) return minus_d(content_width(), 8);
  return cache_entry(row_layout.get(), which == kResolution ? 1 : 3);
}

// ---- layout cells ----

LayoutConstraints CameraPage::group_info(bool resolution_side, Orientation o) {
  TextItem& label = resolution_side ? resolution_label : rotation_label;
  const LayoutConstraints cells[] = {text_layout_info(label, o, -1),
                                     o == Orientation::Vertical ? LayoutConstraints{kFieldPx, 100, kFieldPx, 0, 0, 1}
                                                                : LayoutConstraints::defaults()};
  // The label sits above the field, so heights add up with a gap of 6, while widths are merged
  // across the two cells.
  if (o == Orientation::Vertical) return box_layout_info(cells, 6, {}, LayoutAlignment::Start);
  return box_layout_info_ortho(cells, {});
}

LayoutConstraints CameraPage::header_info(bool zoom, Orientation o) {
  TextItem& title = zoom ? zoom_title : exposure_title;
  TextItem& value = zoom ? zoom_value : exposure_status;
  const LayoutConstraints cells[] = {with_stretch(text_layout_info(title, o, -1), 1), text_layout_info(value, o, -1)};
  // The mirror image of a group: title and value stand side by side, so here the widths add up and
  // the heights are merged. The title's stretch of 1 lets it take up spare width ahead of the
  // value.
  if (o == Orientation::Horizontal) return box_layout_info(cells, 0, {}, LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {});
}

namespace {

LayoutConstraints child_info(const ConditionalSlot& s, Orientation o) {
  // The slot must hold an instance, since the handle is dereferenced without a test;
  // add_conditional() calls this only after checking.
  ComponentRc c = s.instance();
  return bounded(c.ops().layout_info(*c, o));
}

void add_conditional(std::vector<LayoutConstraints>& cells, std::vector<RepeaterRange>* reps,
                     const ConditionalSlot& s, const std::function<LayoutConstraints(LayoutConstraints)>& adjust,
                     Orientation o) {
  // Called for its effect on the slot, before the instance is read.
  s.range();
  ComponentRc c = s.instance();
  // The range is recorded before the cell is added, so it starts at the cell's own index. With
  // both optical rows the zoom card reports {2, 1} and {3, 1}; with neither it reports {2, 0}
  // twice. An absent slot still reports an empty range, which lets later entries keep their fixed
  // numbers in the cache.
  if (reps) reps->push_back({static_cast<std::uint32_t>(cells.size()), c ? 1u : 0u});
  if (c) cells.push_back(adjust ? adjust(child_info(s, o)) : child_info(s, o));
}

}  // namespace

std::vector<LayoutConstraints> CameraPage::zoom_cells(Orientation o, std::vector<RepeaterRange>* reps) {
  // The width matters only for the heights (and reading it for the widths would loop).
  const float w = o == Orientation::Vertical ? minus_d(content_width(), 36) : -1.f;
  // The cells follow the order of the card's child nodes. Slot s owns cache entries 2s and 2s + 1,
  // so the slider reads 2 and 3 and the hint, slot 4, reads 8 and 9.
  std::vector<LayoutConstraints> cells{header_info(true, o), zoom_slider.constraints(o)};
  add_conditional(cells, reps, optical_header, {}, o);
  add_conditional(cells, reps, optical_slider, {}, o);
  // In the vertical pass the hint wraps at the card's inner width, so a narrower column makes this
  // cell taller.
  cells.push_back(text_layout_info(zoom_hint, o, w));
  return cells;
}

std::vector<LayoutConstraints> CameraPage::exposure_cells(Orientation o, std::vector<RepeaterRange>* reps) {
  std::vector<LayoutConstraints> cells{header_info(false, o)};
  add_conditional(cells, reps, auto_exposure,
                  [o](LayoutConstraints c) {
                    // Lifts only the height: a row that reports a smaller minimum is still given
                    // the switch row's minimum, and the width stays as reported.
                    if (o == Orientation::Vertical) c.min = std::max(c.min, kSwitchRowMinHeightPx);
                    return c;
                  },
                  o);
  add_conditional(cells, reps, exposure_slider, {}, o);
  add_conditional(cells, reps, exposure_hint, {}, o);
  add_conditional(cells, reps, no_exposure_hint, {}, o);
  return cells;
}

std::vector<LayoutConstraints> CameraPage::content_cells(Orientation o, std::vector<RepeaterRange>* reps) {
  const bool v = o == Orientation::Vertical;
  auto button = [v](LayoutConstraints c) {
    c = bounded(c);
    // Buttons are pinned to exactly 40 high, which matches the fixed height that item_geometry()
    // gives them; horizontally they just get a lower limit.
    if (v) c.min = c.max = kFieldPx;
    else c.min = std::max(c.min, kTextButtonMinWidthPx);
    return c;
  };
  // The order here fixes the column's entries. Slot s has its offset at 2s and its size at 2s + 1:
  // label 0, field 2, the resolution and rotation row 4, rescan 6, zoom card 8, exposure card 10,
  // sharpness 12, noise filter 14, reset 16, driver 18, info text 20. A new cell moves the later
  // entries, including the constants that the rows read.
  std::vector<LayoutConstraints> cells;
  cells.push_back(text_layout_info(webcam_label, o, -1));
  cells.push_back(v ? LayoutConstraints{kFieldPx, 100, kFieldPx, 0, 0, 1} : LayoutConstraints::defaults());
  {
    // Resolution gets twice the stretch of rotation. The same 2 to 1 and the gap of 10 appear in
    // row_layout, which must agree with this cell.
    const LayoutConstraints g[] = {with_stretch(group_info(true, o == Orientation::Vertical ? o : Orientation::Horizontal), 2),
                                   with_stretch(group_info(false, o), 1)};
    cells.push_back(v ? box_layout_info_ortho(g, {}) : box_layout_info(g, 10, {}, LayoutAlignment::Stretch));
  }
  cells.push_back(button(rescan.constraints(o)));
  // The cards' own ranges are not passed on: their indices count cells inside a card and would be
  // mistaken for slots of the column.
  std::vector<LayoutConstraints> zc = zoom_cells(o, nullptr), ec = exposure_cells(o, nullptr);
  // Gap and padding must equal those used to solve zoom_card_layout, or the card's outer height
  // would not fit its content.
  cells.push_back(bounded(v ? box_layout_info(zc, 6, {14, 14}, LayoutAlignment::Stretch)
                            : box_layout_info_ortho(zc, {14, 14})));
  cells.push_back(bounded(v ? box_layout_info(ec, 6, {14, 14}, LayoutAlignment::Stretch)
                            : box_layout_info_ortho(ec, {14, 14})));
  add_conditional(cells, reps, sharpness, {}, o);
  cells.push_back(bounded(denoise.constraints(o)));
  add_conditional(cells, reps, reset_button, button, o);
  cells.push_back(button(driver.constraints(o)));
  // The text's height depends on the width it wraps at, so the vertical pass measures at W - 8.
  // The horizontal pass passes -1 and does not read the content width, which itself depends on
  // this result.
  cells.push_back(text_layout_info(info_text, o, v ? minus_d(content_width(), 8) : -1.f));
  return cells;
}

// ---- init ----

void CameraPage::init() {
  // Looks the window up at each call rather than keeping a pointer, so the bindings and handlers
  // that copy this lambda see null once the page loses its parent.
  auto mw = [this]() -> MainWindow* {
    ComponentRc r = root_window();
    return r ? &main_window_of(r) : nullptr;
  };
  // The handle is held in a local so that m0 stays valid until the links further down are made.
  ComponentRc root_rc = root_window();
  MainWindow* m0 = root_rc ? &main_window_of(root_rc) : nullptr;

  // Conditions: false while the main window cannot be reached, the negated one true.
  auto cond = [this, mw](ConditionalSlot& s, Property<bool> MainWindow::*flag) {
    // Passing the flag as a member pointer lets one binding serve several slots; get() runs inside
    // the binding, on whichever main window is found at that time.
    s.condition.set_binding([mw, flag] {
      MainWindow* m = mw();
      return m && (m->*flag).get();
    });
  };
  cond(optical_header, &MainWindow::optical_zoom_available);
  cond(optical_slider, &MainWindow::optical_zoom_available);
  cond(auto_exposure, &MainWindow::exposure_available);
  cond(exposure_slider, &MainWindow::exposure_available);
  cond(exposure_hint, &MainWindow::exposure_available);
  // The exact opposite of the three exposure conditions above, so the card shows either the
  // controls or this hint, not both and not neither.
  no_exposure_hint.condition.set_binding([mw] {
    MainWindow* m = mw();
    return !m || !m->exposure_available.get();
  });
  cond(sharpness, &MainWindow::focus_available);
  // `exposure_reset_available` is the automatic-exposure state: the reset button exists while it holds.
  cond(reset_button, &MainWindow::exposure_reset_available);
  // The factories keep references to the slot and the column, both members of this page, and hand
  // the column to the new row as its source of sizes.
  optical_header.factory = [this](ComponentBase& h) { return make_optical_zoom_header(h, optical_header, column); };
  optical_slider.factory = [this](ComponentBase& h) {
    return make_optical_zoom_slider_row(h, optical_slider, column);
  };
  auto_exposure.factory = [this](ComponentBase& h) { return make_auto_exposure_row(h, auto_exposure, column); };
  exposure_slider.factory = [this](ComponentBase& h) {
    return make_exposure_slider_row(h, exposure_slider, column);
  };
  exposure_hint.factory = [this](ComponentBase& h) { return make_exposure_slider_hint(h, exposure_hint, column); };
  no_exposure_hint.factory = [this](ComponentBase& h) {
    return make_no_exposure_control_hint(h, no_exposure_hint, column);
  };
  sharpness.factory = [this](ComponentBase& h) { return make_sharpness_row(h, sharpness, column); };
  reset_button.factory = [this](ComponentBase& h) { return make_exposure_reset_button(h, reset_button, column); };
  // Rows reach the main window through this function, so they get the page's own fallback: an
  // empty handle without a parent.
  column.root_window = [this] { return root_window(); };

  // The camera view.
  view.init();
  view.image.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->camera_image.get() : Image();
  });
  // The fallback is the same constant as in view_height, so the view's shape and its height agree
  // before a main window is found.
  view.aspect.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->camera_aspect.get() : kCameraInitialAspect;
  });
  view.message.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->camera_message.get() : std::string();
  });
  view.align_top.set(true);
  // Entry 1 of the page layout is the width of the camera column.
  view.width.set_binding([this] { return cache_entry(page_layout.get(), 1); });
  view.height.set_binding([this] { return view_height.get(); });

  // The zoom slider.
  zoom_slider.install(*this, 64);
  zoom_slider.minimum.set(1);
  zoom_slider.maximum.set(4);

  // The five links; the main window's values survive.
  if (m0) {
    // These links are made once. If the main window is not reachable at this moment, the five
    // properties stay local to the page.
    link_two_way(camera_index, m0->camera_index);
    link_two_way(resolution_index, m0->resolution_index);
    link_two_way(rotation_index, m0->rotation_index);
    link_two_way(denoise_enabled, m0->denoise_enabled);
    link_two_way(digital_zoom, m0->digital_zoom);
  }
  // Joined after the page's own zoom is linked to the main window, with the page's property
  // second, so the slider takes over the window's value instead of pushing its own start value
  // outwards.
  link_two_way(zoom_slider.value, digital_zoom);
  link_two_way(denoise.checked, denoise_enabled);
  camera_choices.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->camera_choices.get() : ModelRc();
  });
  resolution_choices.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->resolution_choices.get() : ModelRc();
  });
  rotation_choices.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->rotation_choices.get() : ModelRc();
  });

  // Page callbacks.
  auto choice = [mw] {
    // One handler serves the three lists and passes no index. The new index has already arrived
    // through the two-way link, because choose() sets it before raising the callback.
    if (MainWindow* m = mw()) m->camera_choice_changed.call();
  };
  webcam_selected.set_handler(choice);
  resolution_selected.set_handler(choice);
  rotation_selected.set_handler(choice);
  rescan_clicked.set_handler([mw] {
    if (MainWindow* m = mw()) m->rescan_cameras.call();
  });
  driver_settings_clicked.set_handler([mw] {
    if (MainWindow* m = mw()) m->open_driver_settings.call();
  });
  denoise_toggled.set_handler([mw](bool on) {
    if (MainWindow* m = mw()) m->set_denoise.call(on);
  });
  // Carries the value at release on to the main window's callback, in addition to the two-way link
  // that shares the value itself.
  zoom_released.set_handler([mw](float v) {
    if (MainWindow* m = mw()) m->set_digital_zoom.call(v);
  });
  zoom_slider.released.set_handler([this](float v) { zoom_released.call(v); });

  // Sizes and layouts.
  page_width.set_binding([this] {
    ComponentRc p = parent.lock();
    // The cast relies on the page's direct parent being an AppShell. Without a parent the size is
    // 0.
    return p ? static_cast<AppShell&>(*p).page_host_width.get() : 0.f;
  });
  page_height.set_binding([this] {
    ComponentRc p = parent.lock();
    return p ? static_cast<AppShell&>(*p).page_host_height.get() : 0.f;
  });
  page_layout.set_binding([this] {
    const LayoutConstraints cc[] = {LayoutConstraints::defaults(),
                                    text_layout_info(camera_caption, Orientation::Horizontal, -1),
                                    LayoutConstraints::defaults()};
    // Entries 0 and 1 are the camera column's x and width, 2 and 3 those of the settings column.
    // Two paddings and one gap of 18 take 54, so a page 1254 wide leaves 1200 for both columns;
    // the settings column's part is fixed and the camera column takes the rest.
    return solve_box_layout({page_width.get(), kPadPx, {kPadPx, kPadPx}, LayoutAlignment::Stretch,
                             {with_stretch(box_layout_info_ortho(cc, {}), 1),
                              LayoutConstraints::fixed(kSettingsColumnPx, 1)},
                             {}});
  });
  view_height.set_binding([this, mw] {
    const double c = cache_entry(page_layout.get(), 1);
    MainWindow* m = mw();
    const double aspect = m ? m->camera_aspect.get() : kCameraInitialAspect;
    // The column is H - 36 high, so this cap leaves at least 60 below the picture for the gaps and
    // the caption.
    const double cap = static_cast<double>(page_height.get()) - 96.0;
    // An aspect of 0 makes the quotient infinite, or not a number when the width is 0 too;
    // std::min could not be relied on for the latter, hence the test that follows.
    const double q = c / aspect;
    if (!std::isfinite(q)) return static_cast<float>(cap);  // no picture shape yet: the cap
    // Width 800 at aspect 1.6 wants 500. A page 700 high caps at 604, so 500 stands; a page 500
    // high caps at 404, and the picture's height is 404.
    return static_cast<float>(std::min(q, cap));
  });
  camera_column_layout.set_binding([this] {
    const float c = cache_entry(page_layout.get(), 1);
    const float h = view_height.get();
    // Entries 0 and 1 belong to the picture, 2 and 3 to the caption, 4 and 5 to the spacer below.
    // The caption is measured at the column's width so that its wrapped lines count.
    return solve_box_layout({minus_d(page_height.get(), 36), 10, {}, LayoutAlignment::Stretch,
                             {LayoutConstraints{h, 100, h, 0, 0, 1},
                              text_layout_info(camera_caption, Orientation::Vertical, c), LayoutConstraints::defaults()},
                             {}});
  });

  scroll.view_width.set(kSettingsColumnPx);
  scroll.view_height.set_binding([this] { return minus_d(page_height.get(), 36); });
  scroll.plain_horizontal_floor = true;
  // Uses the horizontal cells, with 8 px of right padding; this is the margin that the W - 8
  // widths elsewhere leave free.
  scroll.content_min_width.set_binding([this] {
    return box_layout_info_ortho(content_cells(Orientation::Horizontal, nullptr), {0, 8}).min;
  });
  // The content is as tall as its cells want, not as short as they can be squeezed: rows
  // whose minimum is a fixed 60 would otherwise draw their hints over the next row.
  scroll.content_min_height.set_binding([this] {
    const LayoutConstraints c =
        box_layout_info(content_cells(Orientation::Vertical, nullptr), 10, {}, LayoutAlignment::Start);
    return std::max(c.min, c.preferred);
  });
  scroll.install();
  column.column_width.set_binding([this] { return content_width(); });
  column.column_layout.set_binding([this] {
    std::vector<RepeaterRange> reps;
    // The ranges must come from the same call as the cells, since their indices point into that
    // very list. For a conditional slot the solved pair then holds indices, which the rows follow
    // through the indexed reads.
    std::vector<LayoutConstraints> cells = content_cells(Orientation::Vertical, &reps);
    return solve_box_layout({scroll.viewport_height.get(), 10, {}, LayoutAlignment::Start, cells, reps});
  });
  column.zoom_card_layout.set_binding([this] {
    std::vector<RepeaterRange> reps;
    std::vector<LayoutConstraints> cells = zoom_cells(Orientation::Vertical, &reps);
    // The card's height is the size entry of slot 4 in the column, so the column is solved first
    // and the card divides what it was given. The exposure card does the same with entry 11.
    return solve_box_layout(
        {cache_entry(column.column_layout.get(), 9), 6, {14, 14}, LayoutAlignment::Stretch, cells, reps});
  });
  column.exposure_card_layout.set_binding([this] {
    std::vector<RepeaterRange> reps;
    std::vector<LayoutConstraints> cells = exposure_cells(Orientation::Vertical, &reps);
    return solve_box_layout(
        {cache_entry(column.column_layout.get(), 11), 6, {14, 14}, LayoutAlignment::Stretch, cells, reps});
  });
  row_layout.set_binding([this] {
    // Solved at W - 8 with the same gap and stretch as the row's cell in content_cells(). Entries
    // 0 and 1 place the resolution group, 2 and 3 the rotation group.
    return solve_box_layout({minus_d(content_width(), 8), 10, {}, LayoutAlignment::Stretch,
                             {with_stretch(group_info(true, Orientation::Horizontal), 2),
                              with_stretch(group_info(false, Orientation::Horizontal), 1)},
                             {}});
  });
  auto group_layout = [this](bool res) {
    TextItem& label = res ? resolution_label : rotation_label;
    // Both groups are as high as their row, entry 5. In the result, 0 and 1 are the label's y and
    // height, 2 and 3 the field's.
    return solve_box_layout({cache_entry(column.column_layout.get(), 5), 6, {}, LayoutAlignment::Start,
                             {text_layout_info(label, Orientation::Vertical, -1),
                              LayoutConstraints{kFieldPx, 100, kFieldPx, 0, 0, 1}},
                             {}});
  };
  resolution_group_layout.set_binding([group_layout] { return group_layout(true); });
  rotation_group_layout.set_binding([group_layout] { return group_layout(false); });
  auto header_layout = [this](bool zoom) {
    TextItem& title = zoom ? zoom_title : exposure_title;
    TextItem& value = zoom ? zoom_value : exposure_status;
    // Only the horizontal split is solved here: entries 0 and 1 for the title, 2 and 3 for the
    // value. The height comes from the card's own layout.
    return solve_box_layout({minus_d(content_width(), 36), 0, {}, LayoutAlignment::Stretch,
                             {with_stretch(text_layout_info(title, Orientation::Horizontal, -1), 1),
                              text_layout_info(value, Orientation::Horizontal, -1)},
                             {}});
  };
  zoom_header_layout.set_binding([header_layout] { return header_layout(true); });
  exposure_header_layout.set_binding([header_layout] { return header_layout(false); });

  // Elements in tree order.
  camera_caption.font_size.set(12);
  camera_caption.colour.set(Colour::hex("#9AA5B6"));
  camera_caption.wrap.set(TextWrap::WordWrap);
  camera_caption.text.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->camera_info_text.get() : std::string();
  });
  section_label(webcam_label, "WEBCAM", 1);
  section_label(resolution_label, "AUFL\xC3\x96SUNG", 1);
  section_label(rotation_label, "DREHUNG", 1);
  // Parsed once and shared by the three fields.
  const Image chevron = Image::from_svg_data(kChevron);
  // The references captured below point at members of this page, so they outlive a turn of the
  // loop; the click handler copies the list's identity instead.
  for (List which : {kWebcam, kResolution, kRotation}) {
    DropdownField& f = field(which);
    Property<ModelRc>& model = which == kWebcam ? camera_choices : which == kResolution ? resolution_choices
                                                                                         : rotation_choices;
    Property<int>& index = index_of(which);
    f.visibility.opacity.set(1);
    f.box.border_width.set(1);
    f.box.border_radius.set(10);
    f.box.background.set_binding([&f] { return Brush(Colour::hex(f.touch.has_hover.get() ? "#1E2839" : "#161E2D")); });
    f.box.border_colour.set_binding([&f] { return Colour::hex(f.touch.has_hover.get() ? "#3A4A66" : "#222C3D"); });
    // Depends on both the model and the index, so the text follows a new choice as well as a
    // refilled list.
    f.shown.set_binding([&model, &index] { return dropdown_field_text(model.get(), index.get()); });
    f.value.text.set_binding([&f] { return f.shown.get(); });
    f.value.font_size.set(13);
    f.value.colour.set(Colour::hex("#E8ECF1"));
    f.value.vertical_alignment.set(TextVAlign::Center);
    f.value.overflow.set(TextOverflow::Elide);
    f.chevron.source.set(chevron);
    f.touch.cursor.set(MouseCursor::Pointer);
    f.touch.clicked.set_handler([this, which] { open_list(which); });
  }

  // 48 is the node of this button's key area, as listed in items(); the driver button passes 83
  // for the same reason. Both must follow when the tree's numbers shift.
  rescan.install(*this, 48, "Kameras neu suchen", dark_text_button_style());
  rescan.width.set_binding([this] { return minus_d(content_width(), 8); });
  // A click takes two steps: the button raises the page's callback, whose handler above calls the
  // main window.
  rescan.clicked.set_handler([this] { rescan_clicked.call(); });
  driver.install(*this, 83, "Treiber-Einstellungen der Webcam", dark_text_button_style());
  driver.width.set_binding([this] { return minus_d(content_width(), 8); });
  driver.clicked.set_handler([this] { driver_settings_clicked.call(); });

  for (FramedRectangleItem* card : {&zoom_card, &exposure_card}) {
    card->background.set(Colour::hex("#141B28"));
    card->border_colour.set(Colour::hex("#263146"));
    card->border_width.set(1);
    card->border_radius.set(16);
  }
  section_label(zoom_title, "ZOOM", 0);
  section_label(exposure_title, "BELICHTUNG", 0);
  zoom_value.font_size.set(12);
  zoom_value.colour.set(Colour::hex("#F3F6FB"));
  // Reads the main window's zoom rather than the slider's, and formats 0 when the window cannot be
  // reached.
  zoom_value.text.set_binding([mw] {
    MainWindow* m = mw();
    return digital_zoom_text(m ? m->digital_zoom.get() : 0.f);
  });
  exposure_status.font_size.set(12);
  exposure_status.colour.set(Colour::hex("#F3F6FB"));
  exposure_status.text.set_binding([mw] {
    MainWindow* m = mw();
    return m ? m->exposure_text.get() : std::string();
  });
  zoom_slider.x.set(14);
  // Slot 1 of the card: y and height come from entries 2 and 3, relative to the card and not to
  // the column.
  zoom_slider.y.set_binding([this] { return cache_entry(column.zoom_card_layout.get(), 2); });
  zoom_slider.width.set_binding([this] { return minus_d(content_width(), 36); });
  zoom_slider.height.set_binding([this] { return cache_entry(column.zoom_card_layout.get(), 3); });
  muted(zoom_hint, 11, kZoomHint);

  denoise.install(*this, "Rauschfilter (empfohlen)", kNoiseFilterHint);
  denoise.row_width.set_binding([this] { return minus_d(content_width(), 8); });
  // Entry 15 is the solved height of slot 7, so the row grows when its wrapped hint needs more
  // room.
  denoise.row_height.set_binding([this] { return cache_entry(column.column_layout.get(), 15); });
  denoise.toggled.set_handler([this](bool on) { denoise_toggled.call(on); });

  muted(info_text, 11, kInfoText);
}

// ---- lists ----

void CameraPage::open_list(List which) {
  WindowCore* w = window_core_of(*this);
  // Without a window there is nowhere to show a list, so the click has no effect.
  if (!w) return;
  ComponentRc popup = make_component<CameraDropdownPopup>(window_shared, self_weak, 0);
  auto& list = static_cast<CameraDropdownPopup&>(*popup);
  Property<ModelRc>& model = which == kWebcam ? camera_choices : which == kResolution ? resolution_choices
                                                                                       : rotation_choices;
  list.options.set_binding([&model] { return model.get(); });
  // The bindings hold the page weakly, so the popup does not keep it alive; once the page is gone
  // they fall back to width 0 and the height of an empty list.
  ComponentWeak page = self_weak;
  list.width.set_binding([page, which] {
    ComponentRc p = page.lock();
    return p ? static_cast<CameraPage&>(*p).field_width(which) : 0.f;
  });
  list.height.set_binding([page, which] {
    ComponentRc p = page.lock();
    if (!p) return dropdown_list_height(0);
    ComponentRc r = static_cast<CameraPage&>(*p).root_window();
    if (!r) return dropdown_list_height(0);
    MainWindow& m = main_window_of(r);
    const ModelRc model = which == kWebcam ? m.camera_choices.get()
                          : which == kResolution ? m.resolution_choices.get()
                                                 : m.rotation_choices.get();
    // A null model counts as 0 rows, so the height helper gets a valid number in either case.
    return dropdown_list_height(model ? model->row_count() : 0);
  });
  list.choose = [page, which](int index) {
    if (ComponentRc p = page.lock()) static_cast<CameraPage&>(*p).choose(which, index);
  };
  Property<std::uint32_t>& id = popup_id(which);
  // Read untracked, so that whoever calls this does not come to depend on the id.
  const std::uint32_t old = id.get_untracked();
  // Cleared before the old popup closes, so code that runs during the close already sees that this
  // list has none open.
  id.set(0);
  if (old != 0) w->close_popup(old);
  // The field is 40 high, so an offset of 44 puts the list 4 px below it.
  const std::uint32_t shown = w->show_popup(popup, [] { return PopupPoint{0, 44}; },
                                            ItemHandle{self_weak, field_touch_node(which)},
                                            PopupClosePolicy::CloseOnClickOutside);
  id.set(shown);
}

void CameraPage::choose(List which, int index) {
  ComponentRc keep = self();  // the handlers below may close the list that called us
  // The index goes first: the handler passes no value, so it must find the new index already in
  // place on the linked main window.
  index_of(which).set(index);
  (which == kWebcam ? webcam_selected : which == kResolution ? resolution_selected : rotation_selected).call();
  Property<std::uint32_t>& id = popup_id(which);
  // Read after the callback, so it names the popup that is open now; 0 means there is none left to
  // close. As in open_list(), the id is cleared before closing.
  const std::uint32_t old = id.get_untracked();
  id.set(0);
  if (old != 0)
    if (WindowCore* w = window_core_of(*this)) w->close_popup(old);
}

// ---- geometry ----

ItemRect CameraPage::field_geometry(DropdownField& f, std::uint32_t local, float w) {
  // Local numbers: 1 box, 2 text, 3 chevron, 4 touch area. The touch area covers the whole box, so
  // a click on the text or the arrow opens the list too.
  switch (local) {
    case 1:
    case 4: return {0, 0, w, kFieldPx};
    case 2: {
      // Centred by its preferred height: 16 gives y 12. In a field 200 wide the text runs from 12
      // to 172, where the 20 px chevron begins, leaving 8 at the right edge.
      const float h = text_layout_info(f.value, Orientation::Vertical, -1).preferred;
      return {12, (kFieldPx - h) / 2, minus_d(w, 40), h};
    }
    case 3: return {minus_d(w, 28), 10, 20, 20};
    default: return {};
  }
}

ItemRect CameraPage::item_geometry(std::uint32_t n) {
  const float W = page_width.get(), H = page_height.get();
  // Shorthands for the page, settings column and camera column caches. An even entry is an offset
  // and the odd one after it a size.
  auto P = [this](std::size_t k) { return cache_entry(page_layout.get(), k); };
  auto C = [this](std::size_t k) { return cache_entry(column.column_layout.get(), k); };
  auto K = [this](std::size_t k) { return cache_entry(camera_column_layout.get(), k); };
  const float V = content_width();
  // Rectangles are relative to the parent node, so a card's children start at x 14 and a field's
  // box at 0.
  switch (n) {
    case 0: return {0, 0, W, H};
    case 1: return {P(0), kPadPx, P(1), minus_d(H, 36)};
    case 2: return {P(2), kPadPx, kSettingsColumnPx, minus_d(H, 36)};
    case 3: return {0, K(0), P(1), view_height.get()};
    case 4: return {0, K(2), P(1), K(3)};
    case 5: return {0, K(4), P(1), K(5)};
    // The view counts its own nodes from 1, which is n - 5 here. Node 10 is missing because it is
    // the message slot.
    case 6: return view.item_geometry(1);
    case 7: return view.item_geometry(2);
    case 8: return view.item_geometry(3);
    case 9: return view.item_geometry(4);
    case 11: return view.item_geometry(6);
    case 12: return scroll.viewport_rect();
    case 13:
    // The bar groups have no rectangle of their own; their inner nodes are placed by
    // bar_geometry() below.
    case 14: return {};
    case 15: return scroll.content_rect();
    case 16: return {0, C(0), minus_d(V, 8), C(1)};
    case 17: return {0, C(2), minus_d(V, 8), kFieldPx};
    case 18: return {0, C(4), minus_d(V, 8), C(5)};
    case 19: return {0, C(6), minus_d(V, 8), kFieldPx};
    case 20: return {0, C(8), minus_d(V, 8), C(9)};
    case 21: return {0, C(10), minus_d(V, 8), C(11)};
    case 23: return {0, C(14), minus_d(V, 8), C(15)};
    case 25: return {0, C(18), minus_d(V, 8), kFieldPx};
    case 26: return {0, C(20), minus_d(V, 8), C(21)};
    // Both groups take the row's full height, entry 5, even if one of them needs less.
    case 31: return {cache_entry(row_layout.get(), 0), 0, cache_entry(row_layout.get(), 1), C(5)};
    case 32: return {cache_entry(row_layout.get(), 2), 0, cache_entry(row_layout.get(), 3), C(5)};
    case 33:
    case 39: {
      const LayoutCache g = (n == 33 ? resolution_group_layout : rotation_group_layout).get();
      return {0, cache_entry(g, 0), field_width(n == 33 ? kResolution : kRotation), cache_entry(g, 1)};
    }
    case 34:
    case 40: {
      const LayoutCache g = (n == 34 ? resolution_group_layout : rotation_group_layout).get();
      return {0, cache_entry(g, 2), field_width(n == 34 ? kResolution : kRotation), kFieldPx};
    }
    case 50: return {14, cache_entry(column.zoom_card_layout.get(), 0), minus_d(V, 36),
                     cache_entry(column.zoom_card_layout.get(), 1)};
    case 51: return zoom_slider.geometry(0);
    // Entry 8 is the hint's in either case, because absent optical rows still keep their entries.
    case 54: return {14, cache_entry(column.zoom_card_layout.get(), 8), minus_d(V, 36),
                     cache_entry(column.zoom_card_layout.get(), 9)};
    case 55:
    case 56: {
      const LayoutCache h = zoom_header_layout.get();
      const std::size_t k = n == 55 ? 0 : 2;
      return {cache_entry(h, k), 0, cache_entry(h, k + 1), cache_entry(column.zoom_card_layout.get(), 1)};
    }
    case 65: return {14, cache_entry(column.exposure_card_layout.get(), 0), minus_d(V, 36),
                     cache_entry(column.exposure_card_layout.get(), 1)};
    case 70:
    case 71: {
      const LayoutCache h = exposure_header_layout.get();
      const std::size_t k = n == 70 ? 0 : 2;
      return {cache_entry(h, k), 0, cache_entry(h, k + 1), cache_entry(column.exposure_card_layout.get(), 1)};
    }
    // The switch row counts n - 71, this time with the hint as 6, so the track is 7 here although
    // it is entry 6 in its item list.
    case 72: return denoise.geometry(1);
    case 73: return denoise.geometry(2);
    case 74: return denoise.geometry(3);
    case 75: return denoise.geometry(4);
    case 76: return denoise.geometry(5);
    case 78: return denoise.geometry(7);
    case 79: return denoise.geometry(8);
    // The buttons count n - 44 and n - 79; local number 2 is the icon slot and is skipped.
    case 45: return rescan.geometry(1);
    case 47: return rescan.geometry(3);
    case 48: return rescan.geometry(4);
    case 49: return rescan.geometry(5);
    case 80: return driver.geometry(1);
    case 82: return driver.geometry(3);
    case 83: return driver.geometry(4);
    case 84: return driver.geometry(5);
    default: break;
  }
  // Runs of consecutive nodes are shifted to local numbers that start at 1: node 30 is 4 in the
  // webcam field, node 57 is 1 in the slider, and node 97 is 1 in the horizontal bar.
  if (n >= 27 && n <= 30) return field_geometry(webcam, n - 26, field_width(kWebcam));
  if (n >= 35 && n <= 38) return field_geometry(resolution, n - 34, field_width(kResolution));
  if (n >= 41 && n <= 44) return field_geometry(rotation, n - 40, field_width(kRotation));
  if (n >= 57 && n <= 64) return zoom_slider.geometry(n - 56);
  if (n >= 85 && n <= 96) return scroll.bar_geometry(true, n - 84);
  if (n >= 97 && n <= 108) return scroll.bar_geometry(false, n - 96);
  // Reached by the dynamic nodes and by numbers beyond the tree.
  return {};
}

LayoutConstraints CameraPage::layout_info(Orientation o) {
  const LayoutConstraints cc[] = {LayoutConstraints::defaults(),
                                  text_layout_info(camera_caption, Orientation::Horizontal, -1),
                                  LayoutConstraints::defaults()};
  if (o == Orientation::Horizontal) {
    // The camera column is as wide as its caption and spacers ask for; beside it stands the fixed
    // settings column.
    const LayoutConstraints cells[] = {with_stretch(box_layout_info_ortho(cc, {}), 1),
                                       LayoutConstraints::fixed(kSettingsColumnPx, 1)};
    return box_layout_info(cells, kPadPx, {kPadPx, kPadPx}, LayoutAlignment::Stretch);
  }
  // Uses the solved picture height, so the page's vertical wish depends on the size it was last
  // given.
  const float h = view_height.get();
  const LayoutConstraints col[] = {LayoutConstraints{h, 100, h, 0, 0, 1},
                                   text_layout_info(camera_caption, Orientation::Vertical, cache_entry(page_layout.get(), 1)),
                                   LayoutConstraints::defaults()};
  LayoutConstraints scroll_cell = LayoutConstraints::defaults();
  // The settings scroll, so their full height is not demanded, just a minimum of 50.
  scroll_cell.min = 50;
  const LayoutConstraints cells[] = {box_layout_info(col, 10, {}, LayoutAlignment::Stretch), scroll_cell};
  // The two columns stand side by side, so their heights are merged, not added, and 18 is put
  // above and below.
  return box_layout_info_ortho(cells, {kPadPx, kPadPx});
}

// ---- accessibility ----

AccessibleRole CameraPage::accessible_role(std::uint32_t n) {
  // 9 is the camera picture; 29, 37 and 43 are the chevrons. Nodes without a case report Text,
  // even those for which accessible_text() has no label.
  switch (n) {
    case 9:
    case 29:
    case 37:
    case 43: return AccessibleRole::Image;
    case 45:
    case 80: return AccessibleRole::Button;
    case 51: return AccessibleRole::Slider;
    case 72: return AccessibleRole::Checkbox;
    default: return AccessibleRole::Text;
  }
}

bool CameraPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  // The composite parts come first, because they may answer kinds other than the label; the test
  // for Label below would cut those off. Node numbers are turned into the part's own, so 72
  // becomes 1 and 76 becomes 5.
  if (n == 51) return zoom_slider.accessible(0, kind, out);
  if (n == 72 || n == 76) return denoise.accessible(n == 72 ? 1 : 5, kind, out);
  if (n == 45 || n == 47) return rescan.accessible(n == 45 ? 1 : 3, kind, out);
  if (n == 80 || n == 82) return driver.accessible(n == 80 ? 1 : 3, kind, out);
  if (kind != AccessibleKind::Label) return false;
  TextItem* t = nullptr;
  switch (n) {
    case 4: t = &camera_caption; break;
    case 16: t = &webcam_label; break;
    case 26: t = &info_text; break;
    case 28: t = &webcam.value; break;
    case 33: t = &resolution_label; break;
    case 36: t = &resolution.value; break;
    case 39: t = &rotation_label; break;
    case 42: t = &rotation.value; break;
    case 54: t = &zoom_hint; break;
    case 55: t = &zoom_title; break;
    case 56: t = &zoom_value; break;
    case 70: t = &exposure_title; break;
    case 71: t = &exposure_status; break;
    // Images and plain containers have no label: false is returned and out stays untouched.
    default: return false;
  }
  out = t->text.get();
  return true;
}

void CameraPage::accessibility_action(std::uint32_t n, const AccessibilityAction& a) {
  // The slider is the one node of this page that takes actions here; supported_actions() must name
  // the same node.
  if (n == 51) zoom_slider.action(0, a);
}

std::uint32_t CameraPage::supported_actions(std::uint32_t n) { return n == 51 ? zoom_slider.actions(0) : 0; }

}  // namespace arwk::ui
