#pragma once
// Explicit numeric conversions that never wrap: NaN gives 0, values beyond the target's
// range give its limit, fractions are cut off towards zero.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace arwk {

template <std::integral To, std::floating_point From>
constexpr To saturate_cast(From v) {
  if (std::isnan(v)) return 0;
  // The limits as doubles: max() of 64-bit types rounds up to 2^63 / 2^64, so compare
  // with >= to send that value and everything above to the limit.
  constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max());
  const long double x = static_cast<long double>(v);
  if (x <= lo) return std::numeric_limits<To>::min();
  if (x >= hi) return std::numeric_limits<To>::max();
  return static_cast<To>(x);
}

template <std::integral To, std::integral From>
constexpr To saturate_cast(From v) {
  using L = std::numeric_limits<To>;
  if constexpr (std::is_signed_v<From> == std::is_signed_v<To>) {
    if constexpr (sizeof(From) > sizeof(To)) {
      if (v < static_cast<From>(L::min())) return L::min();
      if (v > static_cast<From>(L::max())) return L::max();
    }
    return static_cast<To>(v);
  } else if constexpr (std::is_signed_v<From>) {  // signed to unsigned
    if (v < 0) return 0;
    if (static_cast<std::make_unsigned_t<From>>(v) > L::max()) return L::max();
    return static_cast<To>(v);
  } else {  // unsigned to signed
    if (v > static_cast<std::make_unsigned_t<To>>(L::max())) return L::max();
    return static_cast<To>(v);
  }
}

// |v| without the overflow of -INT64_MIN.
constexpr std::int64_t saturating_abs(std::int64_t v) {
  if (v == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
  return v < 0 ? -v : v;
}

constexpr std::int64_t saturating_neg(std::int64_t v) {
  if (v == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
  return -v;
}

}  // namespace arwk
