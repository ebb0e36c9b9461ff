/*
 * Checks the camera view and the step card without a real display, each hosted in a small root
 * component that forwards its geometry. A fixed text measurer replaces real fonts, so text sizes
 * are exact numbers that can be worked out by hand. The view tests go through ViewFixture, which
 * sets the size, updates the offscreen window and reads rectangles from its dumped tree; the card
 * test calls the component directly and needs no window.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/common/camera_image_view.h"
#include "ui/common/setup_step_card.h"
#include "ui/runtime/offscreen.h"
#include "ui_fixture/root_fixture.h"

namespace arwk::ui {
namespace {

// A root that holds only a camera view filling the window: 0 view root (1 frame, 2 outline),
// 3 clip (in 1), 4 picture, 5 [0 message], 6 click area.
struct ViewHost : ComponentBase {
  static constexpr const char* kTypeName = "ViewHost";
  // The 5 is the message's node in this tree, and the 0 given to shape() is the slot number that
  // dynamic_slot() answers.
  CameraImageView view{5};
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(CameraImageView::shape(0));
    return nodes;
  }
  std::vector<Item*> items() {
    // Items follow the node order without node 5, which belongs to the slot.
    return {&view.root, &view.frame, &view.outline, &view.clip, &view.picture, &view.area};
  }
  void init() { view.init(); }
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {0, 0, view.width.get(), view.height.get()};
    return view.item_geometry(n);
  }
  DynamicSlot* dynamic_slot(std::uint32_t i) { return i == 0 ? &view.message_slot : nullptr; }
  std::uint32_t dynamic_slot_count() { return 1; }
};

class ViewFixture {
 public:
  ViewFixture(float w, float h)
      : previous_(set_text_measurer(std::make_shared<uitest::FixedMetrics>())),
        window_(std::make_shared<OffscreenWindow>(w, h)) {
    root_ = make_root_component<ViewHost>();
    window_->set_root(root_);
    root_->window_shared->window = window_;
    host().view.width.set(w);
    host().view.height.set(h);
    window_->update();
  }
  ~ViewFixture() {
    // The root goes while the fixed measurer is still installed; the former one is put back last
    // for the tests that follow.
    root_->window_shared->window.reset();
    root_.reset();
    set_text_measurer(previous_);
  }
  ViewHost& host() { return static_cast<ViewHost&>(*root_); }
  OffscreenWindow& window() { return *window_; }
  nlohmann::json item(std::string_view component, int node) {
    // The update comes first so the dump reflects properties a test has just changed.
    window_->update();
    for (const nlohmann::json& it : flatten_dump(window_->dump_tree()))
      if (it["component"] == component && it["node"] == node) return it;
    // An empty object means no such node, which the message test uses to prove that the veil is
    // gone.
    return nlohmann::json::object();
  }
  std::vector<float> rect(std::string_view component, int node) {
    // A node that is not there gives an empty vector, so check the size before indexing.
    nlohmann::json it = item(component, node);
    return it.contains("rect") ? it["rect"].get<std::vector<float>>() : std::vector<float>{};
  }

 private:
  // Declared first so that the measurer is swapped before the window and the root are made.
  std::shared_ptr<TextMeasurer> previous_;
  std::shared_ptr<OffscreenWindow> window_;
  ComponentRc root_;
};

TEST(CameraImageView, FitsTheFrameByTheAspect) {
  struct Case {
    float w, h, aspect;
    bool top;
    float fx, fy, fw, fh;
  };
  // In the first case the height limits: 400 * 1.7778 = 711.12 wide, with (1000 - 711.12) / 2 =
  // 144.44 on each side. In the second the width does: 400 / 1.7778 = 224.9972 high, and (1000 -
  // 224.9972) / 2 = 387.5014 above. The third moves the same frame to the top.
  const Case cases[] = {
      {1000, 400, kCameraInitialAspect, false, 144.44f, 0, 711.12f, 400},
      {400, 1000, kCameraInitialAspect, false, 0, 387.5014f, 400, 224.9972f},
      {400, 1000, kCameraInitialAspect, true, 0, 0, 400, 224.9972f},
      {800, 600, 16.f / 9.f, false, 0, 75, 800, 450},
      {1000, 300, 1.7778f, false, 233.33f, 0, 533.34f, 300},
      {800, 600, 0.f, false, 400, 0, 0, 600},  // no aspect: the height decides, nothing wide
  };
  for (const Case& c : cases) {
    ViewFixture f(c.w, c.h);
    // The fixture has already laid the view out once, so this also checks that a later change
    // moves the frame.
    f.host().view.aspect.set(c.aspect);
    f.host().view.align_top.set(c.top);
    const std::vector<float> frame = f.rect("ViewHost", 1);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_NEAR(frame[0], c.fx, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(frame[1], c.fy, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(frame[2], c.fw, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(frame[3], c.fh, 0.01) << c.w << "x" << c.h;
    EXPECT_EQ(f.rect("ViewHost", 2), frame);  // the outline lies on the frame
    EXPECT_EQ(f.rect("ViewHost", 4), frame);  // picture and click area fill it
    EXPECT_EQ(f.rect("ViewHost", 6), frame);
  }
}

TEST(CameraImageView, LookAndConstants) {
  ViewFixture f(800, 600);
  EXPECT_FLOAT_EQ(f.host().view.aspect.get(), 1.7778f);
  EXPECT_EQ(f.host().view.frame.background.get().colour.to_hex(), "#05080D");
  EXPECT_FLOAT_EQ(f.host().view.frame.border_radius.get(), 14);
  EXPECT_EQ(f.host().view.outline.border_colour.get().to_hex(), "#263146");
  EXPECT_FLOAT_EQ(f.host().view.outline.border_width.get(), 1);
  EXPECT_TRUE(f.host().view.outline.background.get().transparent());
  EXPECT_FLOAT_EQ(f.host().view.clip.border_radius.get(), 14);
  EXPECT_EQ(f.host().view.picture.fit.get(), ImageFit::Contain);
  EXPECT_EQ(f.item("ViewHost", 4)["role"], "image");
}

TEST(CameraImageView, ClicksOnlyWhileClickableAsFractionsOfTheFrame) {
  ViewFixture f(1000, 400);  // frame 711.12 x 400 at x 144.44
  std::vector<std::pair<float, float>> got;
  f.host().view.clicked.set_handler([&](float x, float y) { got.push_back({x, y}); });
  // clickable is still at its default here, so neither the click nor the cursor may react.
  f.window().click(500, 200);
  f.window().pointer_move(500, 200);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(f.window().cursor(), MouseCursor::Default);

  f.host().view.clickable.set(true);
  f.window().update();
  f.window().click(500, 200);
  f.window().click(144.44f, 0);
  ASSERT_EQ(got.size(), 2u);
  // (500 - 144.44) / 711.12 = 0.5 across and 200 / 400 = 0.5 down; the second click hits the
  // frame's top left corner.
  EXPECT_NEAR(got[0].first, 0.5, 1e-4);
  EXPECT_NEAR(got[0].second, 0.5, 1e-4);
  EXPECT_NEAR(got[1].first, 0, 1e-4);
  EXPECT_NEAR(got[1].second, 0, 1e-4);
  f.window().pointer_move(400, 100);
  EXPECT_EQ(f.window().cursor(), MouseCursor::Crosshair);
  f.window().click(50, 200);  // beside the frame: nothing
  EXPECT_EQ(got.size(), 2u);
}

TEST(CameraImageView, MessageVeilComesAndGoesWithTheMessage) {
  ViewFixture f(800, 450);
  f.host().view.aspect.set(16.f / 9.f);
  EXPECT_TRUE(f.item("CameraImageMessage", 0).empty());
  f.host().view.message.set(" ");  // one space counts
  EXPECT_FALSE(f.item("CameraImageMessage", 0).empty());
  f.host().view.message.set("Kamera wird vorbereitet");
  nlohmann::json veil = f.item("CameraImageMessage", 0);
  EXPECT_EQ(veil["rect"].get<std::vector<float>>(), (std::vector<float>{0, 0, 800, 450}));
  EXPECT_EQ(f.host().view.message_slot.instance()->type_name(), std::string("CameraImageMessage"));
  auto& m = static_cast<CameraImageMessage&>(*f.host().view.message_slot.instance());
  EXPECT_EQ(m.veil.background.get().colour.to_hex(), "#05080DD8");
  // One line of 15 px: 18.75 rounded up to 19 high, centred; 740 wide from x 30.
  EXPECT_EQ(f.rect("CameraImageMessage", 1), (std::vector<float>{30, 215.5f, 740, 19}));
  EXPECT_EQ(f.item("CameraImageMessage", 1)["label"], "Kamera wird vorbereitet");

  // A long message wraps in 740 px and stays centred as a block.
  std::string longer;
  for (int i = 0; i < 30; ++i) longer += "Kamerabild ";
  f.host().view.message.set(longer);
  const std::vector<float> r = f.rect("CameraImageMessage", 1);
  // 30 words make 4 lines of 18.75 px, which is 75.
  EXPECT_FLOAT_EQ(r[3], 75);  // 11-character words at 7.5 px: 8 a line of 740 px
  EXPECT_FLOAT_EQ(r[1], (450 - r[3]) / 2);

  // Taller than the frame: a negative y; the clip cuts it.
  f.host().view.height.set(40);
  // Four lines or more in 40 px put the top at (40 - 75) / 2 = -17.5 or higher up.
  EXPECT_LT(f.rect("CameraImageMessage", 1)[1], 0);

  // Clearing and setting again checks that the slot can be filled more than once.
  f.host().view.message.set("");
  EXPECT_TRUE(f.item("CameraImageMessage", 0).empty());
  f.host().view.message.set("wieder da");
  EXPECT_FALSE(f.item("CameraImageMessage", 0).empty());
}

// A root with one step card filling it.
struct CardHost : ComponentBase {
  static constexpr const char* kTypeName = "CardHost";
  SetupStepCard card;
  static std::span<const ItemNode> item_tree_nodes() {
    static const std::vector<ItemNode> nodes = build_node_array(SetupStepCard::shape());
    return nodes;
  }
  std::vector<Item*> items() {
    return {&card.card, &card.badge_column, &card.text_column, &card.badge, &card.badge_text, &card.title,
            &card.text};
  }
  void init() { card.init(); }
  ItemRect item_geometry(std::uint32_t n) {
    if (n == 0) return {0, 0, card.width.get(), card.height.get()};
    return card.item_geometry(n);
  }
  bool accessible_text(std::uint32_t n, AccessibleKind k, std::string& out) { return card.accessible_text(n, k, out); }
};

TEST(SetupStepCard, LooksAndGeometryDoneAndNot) {
  // Swapped by hand since this test uses no fixture; the former measurer is put back at the end.
  std::shared_ptr<TextMeasurer> previous = set_text_measurer(std::make_shared<uitest::FixedMetrics>());
  ComponentRc root = make_root_component<CardHost>();
  auto& h = static_cast<CardHost&>(*root);
  h.card.number.set("2");
  h.card.title.text.set("Kalibrieren");
  h.card.text.text.set("Board leer lassen. Ringe, Dr\xC3\xA4hte und die 20 werden automatisch gefunden.");
  // Only the width is set yet, as the vertical constraints depend on it; the height follows from
  // them.
  h.card.width.set(300);
  // Horizontal: 12 + 30 + 12 + text + 12; the text column stretches, the title's width
  // is its minimum no longer (it elides).
  const LayoutConstraints hc = h.card.layout_info(Orientation::Horizontal);
  // 66 is 12 + 30 + 12 + 12, and the fixed metrics give each character half the font size, so an
  // ellipsis at 14 px is 7 wide.
  EXPECT_FLOAT_EQ(hc.min, 66 + 7);  // an ellipsis of 14 px
  EXPECT_FLOAT_EQ(hc.preferred, 66 + 0.5f * 12 * 72);  // the explanation on one line
  // Vertical at 300: the text column is 234 wide; 72 characters of 6 px wrap to 2 lines.
  const LayoutConstraints vc = h.card.layout_info(Orientation::Vertical);
  // 18 is the title's 14 * 1.25 = 17.5 rounded up; the total is 76.
  EXPECT_FLOAT_EQ(vc.preferred, 24 + 18 + 4 + 2 * 15);  // heights in whole px
  EXPECT_FLOAT_EQ(vc.stretch, 0);
  h.card.height.set(vc.preferred);
  EXPECT_EQ(h.item_geometry(1), (ItemRect{12, 12, 30, vc.preferred - 24}));
  EXPECT_EQ(h.item_geometry(2), (ItemRect{54, 12, 234, vc.preferred - 24}));
  EXPECT_EQ(h.item_geometry(3), (ItemRect{0, 0, 30, 30}));
  // (30 - 7) / 2 = 11.5 across and (30 - 18) / 2 = 6 down.
  EXPECT_EQ(h.item_geometry(4), (ItemRect{11.5f, 6, 7, 18}));  // "2" centred
  EXPECT_EQ(h.item_geometry(5), (ItemRect{0, 0, 234, 18}));
  EXPECT_EQ(h.item_geometry(6), (ItemRect{0, 22, 234, 30}));

  EXPECT_EQ(h.card.card.border_colour.get().to_hex(), "#263146");
  EXPECT_EQ(h.card.badge.background.get().colour.to_hex(), "#2A1519");
  EXPECT_EQ(h.card.badge.border_colour.get().to_hex(), "#E5484D");
  EXPECT_EQ(h.card.badge_text.text.get(), "2");
  // Nothing else is touched: the colours and the mark must follow from the bindings on done alone.
  h.card.done.set(true);
  EXPECT_EQ(h.card.card.border_colour.get().to_hex(), "#2A5A48");
  EXPECT_EQ(h.card.badge.background.get().colour.to_hex(), "#1F6B4C");
  EXPECT_EQ(h.card.badge.border_colour.get().to_hex(), "#3DDC97");
  EXPECT_EQ(h.card.badge_text.text.get(), "\xE2\x9C\x93");
  EXPECT_EQ(h.item_geometry(3), (ItemRect{0, 0, 30, 30}));  // the layout stays
  std::string label;
  EXPECT_TRUE(h.accessible_text(4, AccessibleKind::Label, label));
  EXPECT_EQ(label, "\xE2\x9C\x93");
  EXPECT_TRUE(h.accessible_text(5, AccessibleKind::Label, label));
  EXPECT_EQ(label, "Kalibrieren");
  // Node 3 is the badge's frame, which has no label of its own.
  EXPECT_FALSE(h.accessible_text(3, AccessibleKind::Label, label));
  h.card.done.set(false);
  EXPECT_EQ(h.card.badge_text.text.get(), "2");
  // Same order as in the fixture: the component goes before the measurer it was laid out with.
  root.reset();
  set_text_measurer(previous);
}

}  // namespace
}  // namespace arwk::ui
