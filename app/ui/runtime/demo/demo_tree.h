/*
 * Describes the demo's component tree in static node arrays, while init() sets the look, the
 * handlers and the factories that create the child widgets. Node numbers tie the parts together:
 * the node array, items(), item_geometry(), accessible_text() and the slot list must agree on
 * them, so a new node means changing them together. Input runs from the two pointer areas to three
 * callbacks, which the program using the tree connects. The scroll view has a slot of its own,
 * whose factory creates the rows.
 */
#pragma once
// A small tree with the standard widgets, for the demo program and the real-window test:
// a 1280 x 800 frameless window with a title bar, a card with two text fields, a slider
// and a scroll view with a tall list.
#include "ui/runtime/line_edit.h"
#include "ui/runtime/scroll_view.h"
#include "ui/runtime/slider.h"

namespace arwk::ui::demo {

inline constexpr const char* kBackground = "#0B0F17";
inline constexpr const char* kTitleBar = "#080B12";
inline constexpr const char* kAccent = "#E5484D";

// The scroll view's content: twelve rows.
struct DemoRows : ComponentBase {
  static constexpr const char* kTypeName = "DemoRows";
  EmptyItem root;
  // Node 0 is the root, nodes 1 to 12 are the rows and 13 to 24 the labels. labels[i] is the child
  // of rows[i], so row node 3 holds label node 15.
  FramedRectangleItem rows[12];
  TextItem labels[12];
  static std::span<const ItemNode> item_tree_nodes() {
    std::vector<TreeShape> kids;
    for (int i = 0; i < 12; ++i) kids.push_back(node({accessible_node()}));
    // Built on the first call and kept, so the returned span stays valid after the function ends.
    static const std::vector<ItemNode> nodes = build_node_array(node(kids));
    return nodes;
  }
  // Same order as the node numbers: root, then the rows, then the labels.
  std::vector<Item*> items() {
    std::vector<Item*> v{&root};
    for (auto& r : rows) v.push_back(&r);
    for (auto& l : labels) v.push_back(&l);
    return v;
  }
  void init() {
    static const char* names[12] = {"Integrierte Kamera", "USB-Webcam „Links“", "USB-Webcam „Rechts“",
                                    "1280 × 720 (empfohlen)", "1920 × 1080", "640 × 480", "0°", "90°", "180°",
                                    "270°", "Schärfe: automatisch", "Belichtung: −6"};
    for (int i = 0; i < 12; ++i) {
      rows[i].background.set(Colour::hex(i % 2 ? "#141B28" : "#1A2233"));
      rows[i].border_radius.set(8);
      labels[i].text.set(names[i]);
      labels[i].font_size.set(13);
      labels[i].colour.set(Colour::hex("#E8ECF1"));
      labels[i].vertical_alignment.set(TextVAlign::Center);
    }
  }
  // Rectangles are relative to the parent node. The cast relies on this component being created
  // only as the content of a ScrollView; with the parent gone, the root gets an empty rectangle.
  ItemRect item_geometry(std::uint32_t n) {
    ComponentRc p = parent.lock();
    if (n == 0) return p ? static_cast<ScrollView&>(*p).content_rect() : ItemRect{};
    // A pitch of 42 leaves a gap of 4 between rows 38 high. Row 1 starts at 4, row 12 at 4 + 42 *
    // 11 = 466 and ends at 504.
    if (n >= 1 && n <= 12) return {4, 4 + 42.f * (n - 1), 300, 38};
    if (n >= 13 && n <= 24) return {12, 0, 280, 38};
    return {};
  }
  // Answers for the label nodes only; node 13 reads labels[0].
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) {
    if (n < 13 || n > 24 || k != AccessibleKind::Label) return false;
    out = labels[n - 13].text.get();
    return true;
  }
};

// 0 window (1 title bar (7 drag area, 8 title, 9 close button (10 glyph, 11 area)), 2 card,
// 3 [0 user field], 4 [1 password field], 5 [2 slider], 6 [3 list]).
struct DemoWindow : ComponentBase {
  static constexpr const char* kTypeName = "DemoWindow";
  WindowItem window;
  RectangleItem title_bar;
  FramedRectangleItem card;
  PointerArea drag;
  TextItem title;
  RectangleItem close_button;
  TextItem close_glyph;
  PointerArea close_area;
  // Each number is the slot's own node number in the tree, not its position in dynamic_slot().
  ConditionalSlot user{3}, password{4}, slider{5}, list{6};
  Callback<void()> close_clicked, drag_started, maximize_toggled;

  static std::span<const ItemNode> item_tree_nodes() {
    // The children of a node are numbered in one run before their own children, which is why the
    // title bar's children start at 7, after the slots at 3 to 6.
    static const std::vector<ItemNode> nodes = build_node_array(
        node({node({node(), accessible_node(), node({accessible_node(), node()})}), node(), dynamic_node(0),
              dynamic_node(1), dynamic_node(2), dynamic_node(3)}));
    return nodes;
  }
  // The slot nodes 3 to 6 have no item here, so from the drag area on the position is four less
  // than the node number: node 7 is at position 3.
  std::vector<Item*> items() {
    return {&window, &title_bar, &card, &drag, &title, &close_button, &close_glyph, &close_area};
  }
  // Until a window core exists the size falls back to 1280 x 800, the same numbers that
  // layout_info() gives.
  float w() {
    WindowCore* c = window_core_of(*this);
    return c ? c->width_property().get() : 1280.f;
  }
  float h() {
    WindowCore* c = window_core_of(*this);
    return c ? c->height_property().get() : 800.f;
  }
  void init() {
    window.background.set(Colour::hex(kBackground));
    window.title.set("Arrowmark Brisk");
    title_bar.background.set(Colour::hex(kTitleBar));
    card.background.set(Colour::hex("#141B28"));
    card.border_colour.set(Colour::hex("#263146"));
    card.border_width.set(1);
    card.border_radius.set(16);
    title.text.set("ARROWMARK BRISK · Demo");
    title.font_family.set("Orbitron");
    title.font_size.set(13);
    title.font_weight.set(800);
    title.colour.set(Colour::hex("#F3F6FB"));
    title.vertical_alignment.set(TextVAlign::Center);
    close_glyph.text.set("×");
    close_glyph.font_size.set(20);
    close_glyph.horizontal_alignment.set(TextHAlign::Center);
    close_glyph.vertical_alignment.set(TextVAlign::Center);
    // The hover state is read inside the binding, so the glyph and the button background below
    // follow the same pointer area. Both capture this, so the component must not move after
    // init().
    close_glyph.colour.set_binding([this] { return Colour::hex(close_area.has_hover.get() ? "#FFFFFF" : "#9AA5B6"); });
    close_button.background.set_animated_binding(
        [this] { return Brush(close_area.has_hover.get() ? Colour::hex(kAccent) : Colour()); }, Animation{100});
    close_area.clicked.set_handler([this] { close_clicked.call(); });
    // Dragging starts on the left press itself, not on a completed click, so the window can follow
    // the pointer while the button is held.
    drag.pointer_event.set_handler([this](PointerEvent e) {
      if (e.button == PointerButton::Left && e.kind == PointerEventKind::Down) drag_started.call();
    });
    drag.double_clicked.set_handler([this] { maximize_toggled.call(); });
    auto field = [this](ConditionalSlot& slot, float y, const char* placeholder, bool secret) {
      slot.condition.set(true);
      // The factory outlives this call, so the position, text and flag are captured by value. The
      // slot can be a reference because it is a member of this component.
      slot.factory = [&slot, y, placeholder, secret](ComponentBase& host) {
        ComponentRc c = make_child_component<LineEdit>(host, slot);
        auto& f = static_cast<LineEdit&>(*c);
        // Fields are placed in window coordinates. From 34 with a width of 372 they end at 406,
        // which leaves 34 on both sides of the 440 wide card.
        f.x.set(34);
        f.y.set(y);
        f.width.set(372);
        f.placeholder_text.set(placeholder);
        f.input.password.set(secret);
        return c;
      };
    };
    field(user, 150, "Benutzername", false);
    field(password, 206, "Passwort", true);
    slider.condition.set(true);
    slider.factory = [this](ComponentBase& host) {
      ComponentRc c = make_child_component<Slider>(host, slider);
      auto& s = static_cast<Slider&>(*c);
      s.x.set(34);
      s.y.set(290);
      s.width.set(372);
      s.value.set(35);
      return c;
    };
    list.condition.set(true);
    list.factory = [this](ComponentBase& host) {
      ComponentRc c = make_child_component<ScrollView>(host, list);
      auto& sv = static_cast<ScrollView&>(*c);
      sv.x.set(600);
      sv.y.set(120);
      sv.view_width.set(320);
      sv.view_height.set(260);
      // Twelve rows of 42 plus 8 make 512, which covers the last row's end at 504 and exceeds the
      // view height of 260, so there is something to scroll.
      sv.content_min_height.set(12 * 42 + 8);
      // The inner factory is stored in the scroll view itself, so a plain pointer lives long
      // enough, while an owning handle would make the view keep itself alive.
      ScrollView* svp = &sv;
      sv.content.factory = [svp](ComponentBase& h) { return make_child_component<DemoRows>(h, svp->content); };
      sv.content.condition.set(true);
      return c;
    };
  }
  // The order must match the indexes given to dynamic_node(), and the length must match
  // dynamic_slot_count(). Other indexes answer null.
  DynamicSlot* dynamic_slot(std::uint32_t i) {
    DynamicSlot* s[4] = {&user, &password, &slider, &list};
    return i < 4 ? s[i] : nullptr;
  }
  std::uint32_t dynamic_slot_count() { return 4; }
  bool embed(const ComponentWeak&, std::uint32_t) { return false; }
  LayoutConstraints layout_info(Orientation o) {
    return o == Orientation::Horizontal ? LayoutConstraints{kUnboundedPx, 100, 1000, 0, 1280, 0}
                                        : LayoutConstraints{kUnboundedPx, 100, 660, 0, 800, 0};
  }
  ItemRect item_geometry(std::uint32_t n) {
    const float W = w(), H = h();
    switch (n) {
      case 0: return {0, 0, W, H};
      case 1: return {0, 0, W, 42};
      case 2: return {0, 90, 440, 330};  // the card, relative to the window, behind the fields
      // At a width of 1280 the drag area spans 75 to 1205 and the close button starts at 1234, so
      // a press on the button never starts a drag.
      case 7: return {75, 0, W - 150, 42};
      case 8: return {14, 0, 400, 42};
      case 9: return {W - 46, 0, 46, 42};
      case 10:
      case 11: return {0, 0, 46, 42};
      // The slot nodes end up here, as their widgets carry the position set in the factories.
      default: return {};
    }
  }
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) {
    if (k != AccessibleKind::Label) return false;
    if (n == 8) out = title.text.get();
    else if (n == 10) out = close_glyph.text.get();
    else return false;
    return true;
  }
};

}  // namespace arwk::ui::demo
