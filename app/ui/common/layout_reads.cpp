/*
 * Reads single numbers out of a solved layout, either directly or through an index that is itself
 * stored there as a float.
 */
#include "ui/common/layout_reads.h"

#include <cmath>
#include <limits>

#include "ui/runtime/fatal.h"

namespace arwk::ui {

float cache_entry(std::span<const float> cache, std::size_t k) {
  if (k >= cache.size()) index_out_of_bounds(cache.size(), k);
  return cache[k];
}

float cache_entry_indexed(std::span<const float> cache, std::size_t k) {
  const float stored = cache_entry(cache, k);
  std::size_t index = 0;
  // Casting NaN or a float outside the range of size_t is undefined, so those cases are settled
  // before the cast; a stored 4.0 selects cache[4].
  if (std::isnan(stored) || stored <= 0) {
    index = 0;
  } else if (stored >= static_cast<float>(std::numeric_limits<std::size_t>::max())) {
    index = std::numeric_limits<std::size_t>::max();
  } else {
    index = static_cast<std::size_t>(stored);
  }
  return index < cache.size() ? cache[index] : 0.0f;
}

float layout_cache_read(const Property<LayoutCache>& cache) {
  const LayoutCache c = cache.get();
  return cache_entry(c, 3);
}

float layout_cache_read_indexed(const Property<LayoutCache>& cache, std::size_t k) {
  const LayoutCache c = cache.get();
  return cache_entry_indexed(c, k);
}

}  // namespace arwk::ui
