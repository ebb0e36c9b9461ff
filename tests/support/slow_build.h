#pragma once

// How many times slower than a plain build this build runs. Tests that meet a real-time
// source or a peer's time limit scale by it, so that a sanitizer build has the time per step
// a plain build has; a plain build gets 1. ARWK_TEST_SLOWDOWN (1 to 100) overrides it.

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#define ARWK_SLOW_BUILD_FACTOR 10.0
#elif defined(__SANITIZE_ADDRESS__)
#define ARWK_SLOW_BUILD_FACTOR 6.0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ARWK_SLOW_BUILD_FACTOR 10.0
#elif __has_feature(address_sanitizer)
#define ARWK_SLOW_BUILD_FACTOR 6.0
#endif
#endif
#ifndef ARWK_SLOW_BUILD_FACTOR
#define ARWK_SLOW_BUILD_FACTOR 1.0
#endif

namespace arwk::slow_build {

inline double factor() {
  if (const char* text = std::getenv("ARWK_TEST_SLOWDOWN")) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && *end == '\0' && value >= 1.0 && value <= 100.0) return value;
  }
  return ARWK_SLOW_BUILD_FACTOR;
}

}  // namespace arwk::slow_build
