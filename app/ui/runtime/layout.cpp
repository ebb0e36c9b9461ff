#include "ui/runtime/layout.h"

#include <algorithm>
#include <cmath>

namespace arwk::ui {

namespace {
float to_f32(double v) {
  if (v >= static_cast<double>(kUnboundedPx)) return kUnboundedPx;
  if (v <= -static_cast<double>(kUnboundedPx)) return -kUnboundedPx;
  return static_cast<float>(v);
}
}  // namespace

LayoutConstraints merge(const LayoutConstraints& a, const LayoutConstraints& b) {
  return {std::min(a.max, b.max),           std::min(a.max_percent, b.max_percent),
          std::max(a.min, b.min),           std::max(a.min_percent, b.min_percent),
          std::max(a.preferred, b.preferred), std::min(a.stretch, b.stretch)};
}

LayoutConstraints bounded(const LayoutConstraints& c) { return merge(c, LayoutConstraints::defaults()); }

std::vector<CellPlacement> solve_cells(const BoxLayout& box) {
  const std::size_t n = box.cells.size();
  std::vector<CellPlacement> out(n);
  if (n == 0) return out;
  const double length = box.size;
  const double inner = length - box.padding.begin - box.padding.end;
  const double spacings = static_cast<double>(box.spacing) * static_cast<double>(n - 1);

  std::vector<double> lo(n), hi(n), size(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const LayoutConstraints& c = box.cells[i];
    lo[i] = std::max<double>(c.min, length * c.min_percent / 100.0);
    hi[i] = std::min<double>(c.max, length * c.max_percent / 100.0);
    if (hi[i] < lo[i]) hi[i] = lo[i];
    size[i] = std::clamp<double>(c.preferred, lo[i], hi[i]);
    sum += size[i];
  }

  double start = box.padding.begin;
  double gap = box.spacing;
  if (box.alignment == LayoutAlignment::Stretch || sum + spacings >= inner) {
    // Share the difference among the cells that can still change that way, by stretch.
    double diff = inner - spacings - sum;
    for (std::size_t round = 0; round <= n && std::abs(diff) > 1e-9; ++round) {
      const bool grow = diff > 0;
      std::vector<std::size_t> cand;
      double stretch_sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (grow ? size[i] < hi[i] : size[i] > lo[i]) {
          cand.push_back(i);
          stretch_sum += std::max<double>(0, box.cells[i].stretch);
        }
      }
      if (cand.empty()) break;
      double used = 0;
      bool clamped = false;
      for (std::size_t i : cand) {
        double share = stretch_sum > 0 ? diff * std::max<double>(0, box.cells[i].stretch) / stretch_sum
                                       : diff / static_cast<double>(cand.size());
        double next = std::clamp(size[i] + share, lo[i], hi[i]);
        if (next != size[i] + share) clamped = true;
        used += next - size[i];
        size[i] = next;
      }
      diff -= used;
      if (!clamped) break;
    }
  } else {
    const double free = inner - spacings - sum;
    switch (box.alignment) {
      case LayoutAlignment::Center: start += free * 0.5; break;
      case LayoutAlignment::End: start += free; break;
      case LayoutAlignment::SpaceBetween:
        if (n > 1) gap += free / static_cast<double>(n - 1);
        break;
      case LayoutAlignment::SpaceAround: {
        double g = free / static_cast<double>(n);
        start += g * 0.5;
        gap += g;
        break;
      }
      case LayoutAlignment::SpaceEvenly: {
        double g = free / static_cast<double>(n + 1);
        start += g;
        gap += g;
        break;
      }
      default: break;
    }
  }
  double pos = start;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = {to_f32(pos), to_f32(size[i])};
    pos += size[i] + gap;
  }
  return out;
}

std::vector<float> solve_box_layout(const BoxLayout& box) {
  std::vector<CellPlacement> placed = solve_cells(box);
  std::size_t dynamic_cells = 0;
  for (const RepeaterRange& r : box.repeaters) dynamic_cells += r.count;
  const std::size_t logical = box.cells.size() - dynamic_cells + box.repeaters.size();
  std::vector<float> cache(2 * logical);
  std::size_t extra = 2 * logical;  // next free entry for instances
  std::size_t out = 0;
  std::size_t i = 0;
  auto emit_repeaters_at = [&](std::size_t at) {
    for (const RepeaterRange& r : box.repeaters) {
      if (r.start != at) continue;
      cache[out++] = static_cast<float>(extra);
      cache[out++] = static_cast<float>(extra + 1);
      for (std::uint32_t k = 0; k < r.count; ++k) {
        cache.push_back(placed[r.start + k].pos);
        cache.push_back(placed[r.start + k].size);
      }
      extra += 2 * r.count;
    }
  };
  while (i < box.cells.size()) {
    emit_repeaters_at(i);
    bool in_group = false;
    for (const RepeaterRange& r : box.repeaters) {
      if (r.count > 0 && i >= r.start && i < r.start + r.count) {
        i = r.start + r.count;
        in_group = true;
        break;
      }
    }
    if (in_group) continue;
    cache[out++] = placed[i].pos;
    cache[out++] = placed[i].size;
    ++i;
  }
  emit_repeaters_at(box.cells.size());
  return cache;
}

LayoutConstraints box_layout_info(std::span<const LayoutConstraints> cells, float spacing, Padding padding,
                                  LayoutAlignment alignment) {
  const double pads = static_cast<double>(padding.begin) + padding.end;
  LayoutConstraints r;
  if (cells.empty()) {
    r.min = r.preferred = to_f32(pads);
    r.stretch = 0;
    r.max = alignment == LayoutAlignment::Stretch ? to_f32(pads) : kUnboundedPx;
    return r;
  }
  const double extra = pads + static_cast<double>(spacing) * static_cast<double>(cells.size() - 1);
  double mn = 0, pref = 0, mx = 0, stretch = 0;
  for (const LayoutConstraints& c : cells) {
    mn += c.min;
    pref += std::max<double>(c.min, std::min<double>(c.preferred, c.max));
    mx += c.max;
    stretch += c.stretch;
  }
  r.min = to_f32(mn + extra);
  r.preferred = to_f32(pref + extra);
  r.max = alignment == LayoutAlignment::Stretch ? std::max(to_f32(mx + extra), r.min) : kUnboundedPx;
  r.stretch = to_f32(stretch);
  return r;
}

LayoutConstraints box_layout_info_ortho(std::span<const LayoutConstraints> cells, Padding padding) {
  const double pads = static_cast<double>(padding.begin) + padding.end;
  LayoutConstraints r;
  if (cells.empty()) {
    r.min = r.preferred = to_f32(pads);
    r.stretch = 1;
    return r;
  }
  double mn = 0, mx = kUnboundedPx, pref = 0, stretch = kUnboundedPx;
  for (const LayoutConstraints& c : cells) {
    mn = std::max<double>(mn, c.min);
    mx = std::min<double>(mx, c.max);
    pref = std::max<double>(pref, c.preferred);
    stretch = std::min<double>(stretch, c.stretch);
  }
  mx = std::max(mx, mn);
  pref = std::clamp(pref, mn, mx);
  r.min = to_f32(mn + pads);
  r.max = to_f32(mx + pads);
  r.preferred = to_f32(pref + pads);
  r.stretch = to_f32(stretch);
  return r;
}

float cache_at(std::span<const float> cache, std::size_t k) { return k < cache.size() ? cache[k] : 0.0f; }

float cache_indirect(std::span<const float> cache, std::size_t k) {
  float at = cache_at(cache, k);
  if (!(at > 0)) at = 0;  // a negative or NaN index counts as 0
  return cache_at(cache, static_cast<std::size_t>(at));
}

float min_num(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
float max_num(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

ItemRect fit_aspect(float w, float h, float aspect, bool align_top) {
  const double a = aspect;
  const float fw = min_num(w, to_f32(static_cast<double>(h) * a));
  const float fh = min_num(h, to_f32(static_cast<double>(w) / a));
  ItemRect r;
  r.width = fw;
  r.height = fh;
  r.x = to_f32((static_cast<double>(w) - fw) * 0.5);
  r.y = align_top ? 0.0f : to_f32((static_cast<double>(h) - fh) * 0.5);
  return r;
}

}  // namespace arwk::ui
