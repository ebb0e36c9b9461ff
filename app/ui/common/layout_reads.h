#pragma once
// Reading layout results: a layout cache is a property holding the solved box (entries
// 2k and 2k + 1 position and size of cell k; a conditional or repeated cell holds in its
// pair the indices of its instances' entries).
#include <cstddef>
#include <span>
#include <vector>

#include "ui/runtime/property.h"

namespace arwk::ui {

using LayoutCache = std::vector<float>;

// Entry k at a fixed index; past the end is a program error and stops through fatal().
float cache_entry(std::span<const float> cache, std::size_t k);
// The entry whose index entry k holds: the index truncated towards zero, negative or NaN
// read as 0, huge values saturated; an index past the end reads 0. Entry k itself is a
// fixed read.
float cache_entry_indexed(std::span<const float> cache, std::size_t k);

// Entry 3 of a cache (the second cell's size), read with dependency registration.
float layout_cache_read(const Property<LayoutCache>& cache);
// The entry that index entry k holds (k = 2, 8, 9 in the users), with registration.
float layout_cache_read_indexed(const Property<LayoutCache>& cache, std::size_t k);

}  // namespace arwk::ui
