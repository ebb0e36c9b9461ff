/*
 * Shows the sign-in page: a centred card with logo, two input fields, button, optional message and
 * register link, above a legal footer and the version. The page keeps no sign-in state of its own;
 * user name, password, busy flag and message live in the main window, and submitting only calls
 * back into it. init() wires these bindings and the layout caches, which item_geometry then reads
 * by fixed entry numbers. The node tree, items(), the cell order in card_cells and page_cells, and
 * those numbers describe one structure, so they have to change together.
 */
#include "ui/shell/login_page.h"

#include "ui/common/button_behaviour.h"
#include "ui/common/hint_text.h"
#include "ui/common/logo.h"
#include "ui/common/web_site.h"
#include "ui/runtime/line_edit.h"
#include "ui/runtime/text.h"
#include "ui/runtime/window_core.h"
#include "ui/shell/main_window.h"

namespace arwk::ui {

namespace {

constexpr float kSpacerPx = 22;
constexpr float kLogoPx = 96;
constexpr float kButtonMinWidthPx = 110;
constexpr float kButtonRowSpacingPx = 8;
constexpr float kButtonRowPaddingPx = 14;
constexpr float kFieldMinHeightPx = 32;
constexpr float kFieldMinWidthPx = 160;

const char* const kIntro =
    "Darts-Erkennung mit deiner Webcam. Bitte mit deinem Arrowmark-Konto anmelden \xE2\x80\x93 ohne Anmeldung "
    "startet weder Kamera noch Erkennung.";

// Equal min and max leave the solver no freedom, so the cell gets exactly px along this axis. The
// preferred size stays as bounded() returned it.
LayoutConstraints fixed_cell(LayoutConstraints c, float px) {
  c = bounded(c);
  c.min = c.max = px;
  return c;
}

}  // namespace

std::span<const ItemNode> LoginPage::item_tree_nodes() {
  static const std::vector<ItemNode> nodes = [] {
    // The argument of dynamic_node is the index that dynamic_slot() resolves: 0 icon, 1 message, 2
    // user, 3 password. In the finished array these slots are nodes 18, 14, 11 and 12, which is
    // why item_geometry has no case for them. The array is static, so the returned span stays
    // valid.
    const TreeShape button = node({accessible_node({dynamic_node(0), accessible_node(), node(), node()})});
    const TreeShape card = node({node({accessible_node()}), accessible_node(), accessible_node(), dynamic_node(2),
                                 dynamic_node(3), button, dynamic_node(1), node({accessible_node({node()})})});
    std::vector<TreeShape> links;
    for (int i = 0; i < 4; ++i) links.push_back(accessible_node({node()}));
    return build_node_array(
        node({node({accessible_node()}), node({card}), node(), node(links), accessible_node()}));
  }();
  return nodes;
}

// Holds the static items in node order, with the dynamic nodes left out. After node 10 (intro)
// comes the button layer, which is node 13 in the tree but index 11 here, because the two fields
// take nodes 11 and 12.
std::vector<Item*> LoginPage::items() {
  std::vector<Item*> v{&root,         &watermark_layer, &card_area,    &spacer,      &footer.root,
                       &version,      &watermark,       &card,         &logo_row,    &title,
                       &intro,        &button_layer,    &link_row,     &logo,        &button_face,
                       &caption,      &button_focus,    &button_area,  &register_link.text, &register_link.area};
  // The four texts go in before the four touch areas, because nodes 24 to 27 are the links and 28
  // to 31 their areas. A single loop pushing pairs would mix them up.
  for (LinkText& l : footer.links) v.push_back(&l.text);
  for (LinkText& l : footer.links) v.push_back(&l.area);
  return v;
}

DynamicSlot* LoginPage::dynamic_slot(std::uint32_t i) {
  switch (i) {
    case 0: return &icon_slot;
    case 1: return &message_slot;
    case 2: return &user_slot;
    case 3: return &password_slot;
    default: return nullptr;
  }
}

// Gives 0 once the main window is gone, so layout bindings that still run get an empty page
// instead of a dead reference.
float LoginPage::page_width() const {
  ComponentRc r = root_window();
  return r ? main_window_of(r).content_width.get() : 0.f;
}

float LoginPage::page_height() const {
  ComponentRc r = root_window();
  return r ? main_window_of(r).content_height.get() : 0.f;
}

// Also false when there is no main window. The button then looks usable, but the submit handler
// finds no window and does nothing.
bool LoginPage::busy() const {
  ComponentRc r = root_window();
  return r && main_window_of(r).login_busy.get();
}

// Null while the slot holds no instance. The local handle ends with the call, so the raw pointer
// does not keep the field alive and should not be stored.
LineEdit* LoginPage::user_field() const {
  ComponentRc c = user_slot.instance();
  return c ? static_cast<LineEdit*>(c.get()) : nullptr;
}

LineEdit* LoginPage::password_field() const {
  ComponentRc c = password_slot.instance();
  return c ? static_cast<LineEdit*>(c.get()) : nullptr;
}

// Shared by mouse and keyboard activation of the button. The busy test stops a second submission
// while a sign-in is running.
void LoginPage::press_submit() {
  if (busy()) return;
  submit.call();
}

void LoginPage::init() {
  // Bindings and handlers look the window up each time they run and test the result, because it
  // may be gone by then.
  auto root_of = [this] { return root_window(); };

  watermark_layer.opacity.set(0.04f);
  watermark.source.set(product_logo());
  watermark.fit.set(ImageFit::Contain);
  card.background.set(Colour::hex("#141B28"));
  card.border_width.set(1);
  card.border_colour.set(Colour::hex("#263146"));
  card.border_radius.set(16);
  logo.source.set(product_logo());
  title.text.set("ARROWMARK BRISK");
  title.font_family.set("Orbitron");
  title.font_size.set(24);
  title.font_weight.set(800);
  title.letter_spacing.set(1.5f);
  title.colour.set(Colour::hex("#F3F6FB"));
  title.horizontal_alignment.set(TextHAlign::Center);
  intro.text.set(kIntro);
  intro.font_size.set(13);
  intro.colour.set(Colour::hex("#9AA5B6"));
  intro.horizontal_alignment.set(TextHAlign::Center);
  intro.wrap.set(TextWrap::WordWrap);
  version.font_size.set(11);
  version.colour.set(Colour::hex("#5F6B7E"));
  version.horizontal_alignment.set(TextHAlign::Center);
  version.text.set_binding([root_of] {
    ComponentRc r = root_of();
    return "Version " + (r ? main_window_of(r).app_version.get() : std::string());
  });

  // The sign-in button.
  button_label.set_binding([this] { return std::string(busy() ? "Anmeldung \xE2\x80\xA6" : "ANMELDEN"); });
  button_layer.opacity.set_binding([this] { return busy() ? 0.45f : 1.0f; });
  button_face.border_width.set(1);
  button_face.border_radius.set(14);
  // The order of the tests decides the colour: busy beats pressed, and pressed beats hover. A
  // button held down under the pointer satisfies both of the last two and shows #C93C41.
  button_face.background.set_animated_binding(
      [this] {
        if (busy()) return Brush(Colour::hex("#121823"));
        if (button_area.pressed.get()) return Brush(Colour::hex("#C93C41"));
        if (button_area.has_hover.get()) return Brush(Colour::hex("#F05A5F"));
        return Brush(Colour::hex("#E5484D"));
      },
      Animation{kLoginButtonFadeMs});
  // Focus is tested first here, unlike in the background, so a focused button keeps its #3EC6FF
  // border even while a sign-in is running.
  button_face.border_colour.set_binding([this] {
    if (button_focus.has_focus.get()) return Colour::hex("#3EC6FF");
    if (busy()) return Colour::hex("#222C3D");
    if (button_area.has_hover.get()) return Colour::hex("#F05A5F");
    return Colour::hex("#E5484D");
  });
  caption.text.set_binding([this] { return button_label.get(); });
  caption.font_family.set("Orbitron");
  caption.font_size.set(19);
  caption.font_weight.set(700);
  caption.letter_spacing.set(1);
  caption.colour.set(Colour::hex("#F3F6FB"));
  caption.vertical_alignment.set(TextVAlign::Center);
  caption.overflow.set(TextOverflow::Elide);
  button_area.enabled.set_binding([this] { return !busy(); });
  button_area.cursor.set(MouseCursor::Pointer);
  // A click moves the keyboard focus from the input field to the button before submitting. Without
  // a window core the focus step is skipped and the submission still goes ahead.
  button_area.clicked.set_handler([this] {
    if (busy()) return;
    if (WindowCore* w = window_core_of(*this)) w->set_focus({self_weak, kFocusNode});
    press_submit();
  });
  // Returns true only for a key it acted on. While busy, even an activation key is reported as not
  // handled.
  button_focus.key_pressed.set_handler([this](std::string key) {
    if (busy() || !is_activation_key(key)) return false;
    press_submit();
    return true;
  });
  submit.set_handler([root_of] {
    if (ComponentRc r = root_of()) main_window_of(r).login_submit.call();
  });

  // Links.
  register_link.init();
  register_link.text.text.set("Noch kein Konto? Auf " + web_host() + " registrieren");
  register_link.clicked.set_handler([root_of] {
    if (ComponentRc r = root_of()) main_window_of(r).open_link.call(web_address("/"));
  });
  footer.init();
  // The footer takes its height from entry 5 of the page column. Cell k owns entries 2k (position)
  // and 2k + 1 (size), and the footer is cell 2.
  footer.width.set_binding([this] { return page_width(); });
  footer.height.set_binding([this] { return cache_entry(page_column_cache.get(), 5); });
  footer.link_clicked.set_handler([root_of](std::string url) {
    if (!is_web_site_address(url)) return;  // only the maker's site leaves the page
    if (ComponentRc r = root_of()) main_window_of(r).open_link.call(url);
  });

  // The two fields.
  auto make_field = [this](ConditionalSlot& slot, bool secret) {
    slot.condition.set(true);
    // Capturing slot by reference is sound because it names a member of the page, not a local of
    // make_field, so it is still valid when the factory runs later. secret is copied.
    slot.factory = [this, &slot, secret](ComponentBase& host) {
      ComponentRc c = make_child_component<LineEdit>(host, slot);
      auto& f = static_cast<LineEdit&>(*c);
      // These are entries of the card column: the user field is cell 3 and reads 6 and 7, the
      // password field is cell 4 and reads 8 and 9. A new cell above them in card_cells would
      // shift both numbers.
      const std::size_t k = secret ? 8 : 6;
      f.placeholder_text.set(secret ? "Passwort" : "Benutzername");
      f.input.password.set(secret);
      f.x.set(kLoginCardPaddingPx);
      f.width.set(kLoginInnerWidthPx);
      f.y.set_binding([this, k] { return cache_entry(card_column_cache.get(), k); });
      f.height.set_binding([this, k] { return cache_entry(card_column_cache.get(), k + 1); });
      f.enabled.set_binding([this] { return !busy(); });
      // The link is made once, when the field is created. It carries text both ways, so typing
      // updates the window's property and a change made there appears in the field.
      if (ComponentRc r = root_window()) {
        MainWindow& mw = main_window_of(r);
        link_two_way(f.text(), secret ? mw.login_password : mw.login_user);
      }
      if (secret) {
        // Accepting the password calls the window's login_submit directly instead of going through
        // press_submit, so it needs its own busy test.
        f.accepted.set_handler([this](std::string) {
          if (busy()) return;
          if (ComponentRc r = root_window()) main_window_of(r).login_submit.call();
        });
      } else {
        // Accepting the user name does not submit; it moves the focus to the password field. The
        // focus target is a node inside that field's own component, hence the separate handle.
        f.accepted.set_handler([this](std::string) {
          ComponentRc pw = password_slot.instance();
          WindowCore* w = window_core_of(*this);
          if (pw && w) w->set_focus({ComponentWeak(pw), LineEdit::kInputNode});
        });
      }
      return c;
    };
  };
  make_field(user_slot, false);
  make_field(password_slot, true);

  // The message under the button.
  message_slot.condition.set_binding([root_of] {
    ComponentRc r = root_of();
    return r && !main_window_of(r).login_message.get().empty();
  });
  message_slot.factory = [this, root_of](ComponentBase& host) {
    ComponentRc c;
    HintText& hint = make_hint_text(host, message_slot, {13, Colour::hex("#FFB4B6")}, c);
    hint.text.horizontal_alignment.set(TextHAlign::Center);
    hint.width.set(kLoginInnerWidthPx);
    hint.text.text.set_binding([root_of] {
      ComponentRc r = root_of();
      return r ? main_window_of(r).login_message.get() : std::string();
    });
    // Cell 6 of the card column is a repeater, so its entries 12 and 13 are read with the indexed
    // variant rather than with cache_entry.
    hint.place = [](ComponentBase& parent, HintText&) {
      auto& page = static_cast<LoginPage&>(parent);
      const LayoutCache col = page.card_column_cache.get();
      return ItemRect{kLoginCardPaddingPx, cache_entry_indexed(col, 12), kLoginInnerWidthPx,
                      cache_entry_indexed(col, 13)};
    };
    return c;
  };
  icon_slot.condition.set(false);  // the button shows no icon
  icon_slot.factory = [](ComponentBase&) { return ComponentRc(); };

  // Layout.
  page_column_cache.set_binding([this] {
    return solve_box_layout({page_height(), 0, {}, LayoutAlignment::Center, page_cells(Orientation::Vertical), {}});
  });
  card_row_cache.set_binding([this] {
    return solve_box_layout({page_width(), 0, {}, LayoutAlignment::Center, {card_cell(Orientation::Horizontal)}, {}});
  });
  // The card's height comes from entry 1 of the page column, so that column is solved first.
  // page_cells in turn gets the card's size from card_column_info; if it read this cache instead,
  // the two bindings would depend on each other.
  card_column_cache.set_binding([this] {
    BoxLayout b{cache_entry(page_column_cache.get(), 1), kLoginSpacingPx, {kLoginCardPaddingPx, kLoginCardPaddingPx},
                LayoutAlignment::Stretch, {}, {}};
    b.cells = card_cells(Orientation::Vertical, &b.repeaters);
    return solve_box_layout(b);
  });
  logo_row_cache.set_binding([this] {
    return solve_box_layout(
        {kLoginInnerWidthPx, 0, {}, LayoutAlignment::Center, {logo_cell(Orientation::Horizontal)}, {}});
  });
  // The {0, 0} declares a repeater at cell 0 with no instances, for the icon slot. It still takes
  // entries 0 and 1, so the caption is found at 2 and 3.
  button_row_cache.set_binding([this] {
    BoxLayout b{kLoginInnerWidthPx, kButtonRowSpacingPx, {kButtonRowPaddingPx, kButtonRowPaddingPx},
                LayoutAlignment::Center, {caption_cell(Orientation::Horizontal)}, {{0, 0}}};
    return solve_box_layout(b);
  });
  link_row_cache.set_binding([this] {
    return solve_box_layout(
        {kLoginInnerWidthPx, 0, {}, LayoutAlignment::Center, {register_link.layout_info(Orientation::Horizontal)}, {}});
  });
}

// The source is read untracked, so this read does not make the layout bindings depend on it.
LayoutConstraints LoginPage::logo_cell(Orientation o) const {
  return fixed_cell(image_layout_info(logo.source.get_untracked(), o, kLogoPx), kLogoPx);
}

LayoutConstraints LoginPage::caption_cell(Orientation o) const { return text_layout_info(caption, o, 0); }

// Describes a row that holds a single cell. Spacing and padding count only along x; the vertical
// answer is the cell's own cross-axis size and ignores both arguments.
LayoutConstraints LoginPage::row_info(const LayoutConstraints& cell, Orientation o, float spacing, Padding padding) {
  if (o == Orientation::Horizontal) return box_layout_info(std::span(&cell, 1), spacing, padding, LayoutAlignment::Center);
  return box_layout_info_ortho(std::span(&cell, 1), {});
}

// Until the field exists, an unbounded placeholder cell stands in for it, so the number of cells
// and the entries after it do not change. The minimums below apply to the placeholder too.
LayoutConstraints LoginPage::field_cell(const ConditionalSlot& slot, Orientation o) const {
  ComponentRc f = slot.instance();
  slot.range();  // follow the field's coming and going
  LayoutConstraints c = f ? f.ops().layout_info(*f, o) : LayoutConstraints{kUnboundedPx, 100, 0, 0, 0, 0};
  // Along y the field gets at least 32 px and no share of spare height; along x it gets at least
  // 160 px and may stretch.
  if (o == Orientation::Vertical) {
    c.min = std::max(c.min, kFieldMinHeightPx);
    c.stretch = 0;
  } else {
    c.min = std::max(c.min, kFieldMinWidthPx);
    c.stretch = 1;
  }
  return c;
}

// Builds the card's cells from top to bottom: logo, title, intro, user, password, button,
// messages, register link. The order fixes the entry numbers used elsewhere. repeaters may be null
// when the caller wants only the total size and will not solve the column.
std::vector<LayoutConstraints> LoginPage::card_cells(Orientation o, std::vector<RepeaterRange>* repeaters) {
  std::vector<LayoutConstraints> cells;
  cells.push_back(row_info(logo_cell(o), o, 0, {}));
  cells.push_back(text_layout_info(title, o, kLoginInnerWidthPx));
  cells.push_back(text_layout_info(intro, o, kLoginInnerWidthPx));
  cells.push_back(field_cell(user_slot, o));
  cells.push_back(field_cell(password_slot, o));
  if (o == Orientation::Vertical) {
    cells.push_back(fixed_cell(row_info(caption_cell(Orientation::Vertical), Orientation::Vertical, 0, {}),
                               kLoginButtonHeightPx));
  } else {
    LayoutConstraints b = bounded(row_info(caption_cell(Orientation::Horizontal), Orientation::Horizontal,
                                           kButtonRowSpacingPx, {kButtonRowPaddingPx, kButtonRowPaddingPx}));
    b.min = std::max(b.min, kButtonMinWidthPx);
    cells.push_back(b);
  }
  // The 6 is the number of cells pushed so far. With no message the range is {6, 0} and seven
  // cells result; with one it is {6, 1} and there are eight. The count must match the cells added
  // by the loop below.
  const IndexRange messages = message_slot.range();
  if (repeaters) repeaters->push_back({6, static_cast<std::uint32_t>(messages.end - messages.start)});
  for (const ComponentRc& m : message_slot.instances()) cells.push_back(m.ops().layout_info(*m, o));
  cells.push_back(row_info(register_link.layout_info(o), o, 0, {}));
  return cells;
}

LayoutConstraints LoginPage::card_column_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = card_cells(o, nullptr);
  if (o == Orientation::Vertical)
    return box_layout_info(cells, kLoginSpacingPx, {kLoginCardPaddingPx, kLoginCardPaddingPx},
                           LayoutAlignment::Stretch);
  return box_layout_info_ortho(cells, {kLoginCardPaddingPx, kLoginCardPaddingPx});
}

// The card as the cell of its row (along x) or of the page column (along y).
LayoutConstraints LoginPage::card_cell(Orientation o) {
  // Along x the content has no say: the card is always kLoginCardWidthPx wide. Along y it follows
  // its content, so a message makes it taller.
  if (o == Orientation::Horizontal) return fixed_cell(card_column_info(o), kLoginCardWidthPx);
  return bounded(card_column_info(o));
}

// The order is card, spacer, footer, version, which gives them entries 0/1, 2/3, 4/5 and 6/7 of
// the page column.
std::vector<LayoutConstraints> LoginPage::page_cells(Orientation o) {
  std::vector<LayoutConstraints> cells;
  const LayoutConstraints card_c = card_cell(o);
  cells.push_back(o == Orientation::Vertical ? box_layout_info_ortho(std::span(&card_c, 1), {})
                                             : box_layout_info(std::span(&card_c, 1), 0, {}, LayoutAlignment::Center));
  cells.push_back(o == Orientation::Vertical ? LayoutConstraints{kSpacerPx, 100, kSpacerPx, 0, 0, 1}
                                             : LayoutConstraints{kUnboundedPx, 100, 0, 0, 0, 1});
  cells.push_back(footer.layout_info(o));
  cells.push_back(text_layout_info(version, o, 0));
  return cells;
}

LayoutConstraints LoginPage::layout_info(Orientation o) {
  const std::vector<LayoutConstraints> cells = page_cells(o);
  LayoutConstraints c = o == Orientation::Vertical ? box_layout_info(cells, 0, {}, LayoutAlignment::Center)
                                                   : box_layout_info_ortho(cells, {});
  // The watermark can raise only the preferred size, not the minimum, so a large picture does not
  // stop the page from shrinking.
  const float watermark_natural = image_layout_info(watermark.source.get(), o, page_width()).preferred;
  c = bounded(c);
  c.preferred = std::max({c.preferred, watermark_natural, 0.f});
  // The spacer cell has a stretch of 1; the cap keeps the page as a whole from claiming spare
  // space because of it.
  c.stretch = std::min(c.stretch, 0.f);
  return c;
}

// Rectangles are relative to the parent node. The card therefore has y 0 inside its area, and the
// button's face, focus item and touch area start at 0, 0 inside the button layer.
ItemRect LoginPage::item_geometry(std::uint32_t n) {
  const float w = page_width();
  switch (n) {
    case 0:
    case 1:
    case 6: return {0, 0, w, page_height()};
    case 2:
    case 3:
    case 4:
    case 5: {
      const LayoutCache p = page_column_cache.get();
      // Node 4, the footer, gives k = 4 and so reads entries 4 and 5, the same height that init()
      // binds to the footer.
      const std::size_t k = 2 * (n - 2);
      return {0, cache_entry(p, k), w, n == 3 ? kSpacerPx : cache_entry(p, k + 1)};
    }
    case 7: return {cache_entry(card_row_cache.get(), 0), 0, kLoginCardWidthPx, cache_entry(page_column_cache.get(), 1)};
    case 8:
    case 9:
    case 10: {
      const LayoutCache c = card_column_cache.get();
      const std::size_t k = 2 * (n - 8);
      return {kLoginCardPaddingPx, cache_entry(c, k), kLoginInnerWidthPx, cache_entry(c, k + 1)};
    }
    case 13: return {kLoginCardPaddingPx, cache_entry(card_column_cache.get(), 10), kLoginInnerWidthPx,
                     kLoginButtonHeightPx};
    case 15: {
      // Entries 14 and 15 hold the link row whether or not a message is shown, since the message
      // repeater takes the pair 12 and 13 in both cases.
      const LayoutCache c = card_column_cache.get();
      return {kLoginCardPaddingPx, cache_entry(c, 14), kLoginInnerWidthPx, cache_entry(c, 15)};
    }
    case 16: return {cache_entry(logo_row_cache.get(), 0), 0, kLogoPx, kLogoPx};
    case 17:
    case 20:
    case 21: return {0, 0, kLoginInnerWidthPx, kLoginButtonHeightPx};
    case 19: {
      const LayoutCache b = button_row_cache.get();
      return {cache_entry(b, 2), 0, cache_entry(b, 3), kLoginButtonHeightPx};
    }
    case 22:
    case 23: {
      const LayoutCache k = link_row_cache.get();
      const float h = cache_entry(card_column_cache.get(), 15);
      // The link text, node 22, is centred in its row. The touch area, node 23, is a child of that
      // text, so x is 0; adding the row offset again would push it to the right.
      return {n == 22 ? cache_entry(k, 0) : 0, 0, cache_entry(k, 1), h};
    }
    default:
      if (n >= 24 && n <= 27) return footer.link_rect(static_cast<int>(n - 24));
      if (n >= 28 && n <= 31) return footer.touch_rect(static_cast<int>(n - 28));
      return {};
  }
}

AccessibleRole LoginPage::accessible_role(std::uint32_t n) {
  // Node 17 is only a rectangle by kind, so its button role has to be given explicitly.
  if (n == 17) return AccessibleRole::Button;
  return detail::default_role(item_at_body(*this, n).kind());
}

bool LoginPage::accessible_text(std::uint32_t n, AccessibleKind kind, std::string& out) {
  if (kind != AccessibleKind::Label) return false;
  switch (n) {
    case 5: out = version.text.get(); return true;
    case 9: out = title.text.get(); return true;
    case 10: out = intro.text.get(); return true;
    case 17:
    // Face and caption both report button_label, so the announced name changes together with the
    // visible one during a sign-in.
    case 19: out = button_label.get(); return true;
    case 22: out = register_link.text.text.get(); return true;
    default:
      if (n >= 24 && n <= 27) {
        out = LegalLinksFooter::link_label(static_cast<int>(n - 24));
        return true;
      }
      // False tells the caller that the node has no label, which differs from true with an empty
      // string.
      return false;
  }
}

}  // namespace arwk::ui
