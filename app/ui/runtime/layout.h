#pragma once
// Size records and the box-layout solver. A box lays out its cells along one axis and
// writes a layout cache: entry 2k the position (padding included) and 2k + 1 the size of
// cell k; a conditional or repeated cell holds in its own pair the indices of the entries,
// after those of the fixed cells, where its instances' positions and sizes lie.
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace arwk::ui {

inline constexpr float kUnboundedPx = std::numeric_limits<float>::max();

enum class Orientation : std::uint8_t { Horizontal = 0, Vertical = 1 };

struct LayoutConstraints {
  float max = kUnboundedPx;
  float max_percent = 100;
  float min = 0;
  float min_percent = 0;
  float preferred = 0;
  float stretch = 0;
  bool operator==(const LayoutConstraints&) const = default;

  // Default constraints of an element without content: unbounded, stretch 1.
  static LayoutConstraints defaults() { return {kUnboundedPx, 100, 0, 0, 0, 1}; }
  // min = max = size (an element with a fixed width or height).
  static LayoutConstraints fixed(float size, float stretch = 0) {
    return {size, 100, size, 0, size, stretch};
  }
};

// Each field merged with the default constraints: max and max_percent the smaller,
// min, min_percent and preferred the larger, stretch the smaller.
LayoutConstraints merge(const LayoutConstraints& a, const LayoutConstraints& b);
// The bounded form: merged with LayoutConstraints::defaults().
LayoutConstraints bounded(const LayoutConstraints& c);

struct ItemRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ItemRect&) const = default;
};

enum class LayoutAlignment : std::uint8_t {
  Stretch = 0,
  Center = 1,
  Start = 2,
  End = 3,
  SpaceBetween = 4,
  SpaceAround = 5,
  SpaceEvenly = 6,
};

struct Padding {
  float begin = 0, end = 0;
};

// One box layout along its axis. `cells` holds every cell in order, the instances of
// conditional and repeated cells included; `repeaters` says where those groups lie.
struct RepeaterRange {
  std::uint32_t start = 0;  // index into cells of the group's first instance
  std::uint32_t count = 0;  // instances (0 or 1 for a conditional cell)
};

struct BoxLayout {
  float size = 0;
  float spacing = 0;
  Padding padding;
  LayoutAlignment alignment = LayoutAlignment::Stretch;
  std::vector<LayoutConstraints> cells;
  std::vector<RepeaterRange> repeaters;
};

// Positions and sizes of the cells in order (no repeater bookkeeping).
struct CellPlacement {
  float pos = 0, size = 0;
};
std::vector<CellPlacement> solve_cells(const BoxLayout& box);
// The layout cache as described above.
std::vector<float> solve_box_layout(const BoxLayout& box);

// Constraints a box reports along its axis and across it (padding across given separately).
LayoutConstraints box_layout_info(std::span<const LayoutConstraints> cells, float spacing,
                                  Padding padding, LayoutAlignment alignment);
LayoutConstraints box_layout_info_ortho(std::span<const LayoutConstraints> cells, Padding padding);

// Entry k of a cache, 0 past the end; and L<k>: the entry whose position entry k stores.
float cache_at(std::span<const float> cache, std::size_t k);
float cache_indirect(std::span<const float> cache, std::size_t k);

// The smaller / larger of two numbers; an operand that is not a number is ignored.
float min_num(float a, float b);
float max_num(float a, float b);

// A frame of aspect `aspect` fitted into an area of w x h: centred horizontally, centred
// vertically or at the top.
ItemRect fit_aspect(float w, float h, float aspect, bool align_top = false);

}  // namespace arwk::ui
