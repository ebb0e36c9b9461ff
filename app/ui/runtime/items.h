#pragma once
// The built-in item kinds and their properties. Items hold no geometry: their component
// answers each item's rectangle through ComponentOps::item_geometry.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/runtime/image.h"
#include "ui/runtime/layout.h"
#include "ui/runtime/property.h"

namespace arwk::ui {

// Four bytes red, green, blue, alpha.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Colour&) const = default;
  // "#RRGGBB" or "#RRGGBBAA"; anything else is transparent.
  static Colour hex(std::string_view text);
  static constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r, g, b, a};
  }
  std::string to_hex() const;  // "#RRGGBB", or "#RRGGBBAA" when alpha is not 255
  // One 32-bit word in byte order red, green, blue, alpha: reads 0xAABBGGRR.
  std::uint32_t packed() const {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
  }
};
Colour interpolate(const Colour& a, const Colour& b, double t);

struct GradientStop {
  Colour colour;
  float position = 0;  // 0 to 1
  bool operator==(const GradientStop&) const = default;
};

// A solid colour, or a linear gradient at an angle in degrees (0 = upwards, 90 = to the
// right, as CSS counts it).
struct Brush {
  Colour colour;
  bool gradient = false;
  float angle_deg = 180;
  std::vector<GradientStop> stops;
  bool operator==(const Brush&) const = default;
  Brush() = default;
  Brush(Colour c) : colour(c) {}  // NOLINT: a colour is a brush
  static Brush linear(float angle_deg, std::vector<GradientStop> stops);
  bool transparent() const;
};
Brush interpolate(const Brush& a, const Brush& b, double t);

enum class ItemKind : std::uint8_t {
  Empty,
  Rectangle,
  FramedRectangle,
  Text,
  Image,
  ClippedImage,
  PointerArea,
  FocusArea,
  Opacity,
  Clip,
  DropShadow,
  Scroll,
  Window,
  TextInput,
  MenuArea,
};
const char* item_kind_name(ItemKind kind);

struct Item {
  explicit Item(ItemKind k) : kind(k) {}
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  const ItemKind kind;
};

struct EmptyItem : Item {
  EmptyItem() : Item(ItemKind::Empty) {}
};

struct RectangleItem : Item {
  RectangleItem() : Item(ItemKind::Rectangle) {}
  Property<Brush> background;
};

struct FramedRectangleItem : Item {
  FramedRectangleItem() : Item(ItemKind::FramedRectangle) {}
  Property<Brush> background;
  Property<Colour> border_colour;
  Property<float> border_width{0.f};
  Property<float> border_radius{0.f};
};

enum class TextHAlign : std::uint8_t { Left, Center, Right };
enum class TextVAlign : std::uint8_t { Top, Center, Bottom };
enum class TextWrap : std::uint8_t { NoWrap, WordWrap };
enum class TextOverflow : std::uint8_t { Clip, Elide };

// Everything a text's measurement depends on.
struct TextStyle {
  std::string family = "Space Grotesk";
  float size_px = 14;
  int weight = 400;
  float letter_spacing_px = 0;
  bool operator==(const TextStyle&) const = default;
};

struct TextItem : Item {
  TextItem() : Item(ItemKind::Text) {}
  Property<std::string> text;
  Property<std::string> font_family{std::string("Space Grotesk")};
  Property<float> font_size{14.f};
  Property<int> font_weight{400};
  Property<float> letter_spacing{0.f};
  Property<Colour> colour{Colour::rgb(0, 0, 0)};
  Property<TextHAlign> horizontal_alignment{TextHAlign::Left};
  Property<TextVAlign> vertical_alignment{TextVAlign::Top};
  Property<TextWrap> wrap{TextWrap::NoWrap};
  Property<TextOverflow> overflow{TextOverflow::Clip};
  TextStyle style() const {
    return {font_family.get(), font_size.get(), font_weight.get(), letter_spacing.get()};
  }
};

enum class ImageFit : std::uint8_t { Fill, Contain, Cover };

struct ImageItem : Item {
  ImageItem() : Item(ItemKind::Image) {}
  Property<Image> source;
  Property<Colour> colorize;  // transparent: no tint
  Property<ImageFit> fit{ImageFit::Fill};
  Property<bool> smooth{true};
};

// An image's natural constraints: preferred width its pixel width, preferred height its
// pixel height scaled to `width` (its current width); min 0, unbounded, stretch 0.
LayoutConstraints image_layout_info(const Image& image, Orientation orientation, float width);

struct ClippedImageItem : Item {
  ClippedImageItem() : Item(ItemKind::ClippedImage) {}
  Property<Image> source;
  Property<Colour> colorize;
  Property<ImageFit> fit{ImageFit::Fill};
  Property<bool> smooth{true};
  // The part of the source, in source pixels; width 0 means the whole source.
  Property<float> source_clip_x{0.f}, source_clip_y{0.f}, source_clip_width{0.f}, source_clip_height{0.f};
};

enum class MouseCursor : std::uint8_t { Default, Pointer, Crosshair, Move, Text };

enum class PointerButton : std::uint8_t { None, Left, Right, Middle, Other };
enum class PointerEventKind : std::uint8_t { Down, Up, Move, Cancel };
struct PointerEvent {
  PointerButton button = PointerButton::None;
  PointerEventKind kind = PointerEventKind::Move;
};

// Pointer input: hover and press state, pointer position relative to the area, click
// (press and release inside), double click (a second click soon after, close by).
struct PointerArea : Item {
  PointerArea() : Item(ItemKind::PointerArea) {}
  Property<bool> enabled{true};
  Property<bool> has_hover{false};
  Property<bool> pressed{false};
  Property<float> mouse_x{0.f}, mouse_y{0.f};
  Property<float> pressed_x{0.f}, pressed_y{0.f};
  Property<MouseCursor> cursor{MouseCursor::Default};
  Callback<void()> clicked;
  Callback<void()> double_clicked;
  Callback<void()> moved;  // pointer moved while pressed
  Callback<void(PointerEvent)> pointer_event;
  Callback<bool(float dx, float dy)> scrolled;  // wheel; answers whether it took it
};

// Keyboard focus: key texts are the typed characters or the key codes of keys.h.
struct FocusArea : Item {
  FocusArea() : Item(ItemKind::FocusArea) {}
  Property<bool> enabled{true};
  Property<bool> has_focus{false};
  Callback<bool(std::string)> key_pressed;  // answers whether it took the key
  Callback<bool(std::string)> key_released;
};

struct OpacityItem : Item {
  OpacityItem() : Item(ItemKind::Opacity) {}
  Property<float> opacity{1.f};
};

struct ClipItem : Item {
  ClipItem() : Item(ItemKind::Clip) {}
  Property<bool> clip{true};
  Property<float> border_radius{0.f};
};

struct DropShadowItem : Item {
  DropShadowItem() : Item(ItemKind::DropShadow) {}
  Property<Colour> colour;
  Property<float> offset_x{0.f}, offset_y{0.f};
  Property<float> blur{0.f};
  Property<float> border_radius{0.f};
};

struct ScrollItem : Item {
  ScrollItem() : Item(ItemKind::Scroll) {}
  Property<float> viewport_x{0.f}, viewport_y{0.f};
  Property<float> viewport_width{0.f}, viewport_height{0.f};
};

struct WindowItem : Item {
  WindowItem() : Item(ItemKind::Window) {}
  Property<Brush> background;
  Property<std::string> title;
  Property<std::string> default_font_family{std::string("Space Grotesk")};
  Property<float> default_font_size{14.f};
};

// The editable text of a standard text field; editing itself comes with the widgets.
struct TextInputItem : Item {
  TextInputItem() : Item(ItemKind::TextInput) {}
  Property<std::string> text;
  Property<std::string> font_family{std::string("Space Grotesk")};
  Property<float> font_size{14.f};
  Property<int> font_weight{400};
  Property<Colour> colour{Colour::rgb(0, 0, 0)};
  Property<bool> enabled{true};
  Property<bool> read_only{false};
  Property<bool> password{false};
  Property<bool> has_focus{false};
  // Byte offsets into the text (on code point boundaries); the selection lies between.
  Property<int> cursor_position{0};
  Property<int> anchor_position{0};
  Property<Colour> selection_background{Colour::rgb(0x3E, 0xC6, 0xFF, 0x66)};
  Property<float> scroll_x{0.f};  // how far the text is moved left to keep the caret shown
  Callback<void()> accepted;
  Callback<void()> edited;
};

// Opens a context menu on a right press (window coordinates of the press).
struct MenuAreaItem : Item {
  MenuAreaItem() : Item(ItemKind::MenuArea) {}
  Property<bool> enabled{true};
  Callback<void(float x, float y)> activated;
};

}  // namespace arwk::ui
