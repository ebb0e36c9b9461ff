/*
 * Throws instead of returning a time, so callers get std::runtime_error.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

double make_warmup_frames() {
  throw std::runtime_error("NOT_AVAILABLE: warm");
}

}  // namespace arwk
