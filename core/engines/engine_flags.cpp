/*
 * Each call ends in a NOT_AVAILABLE exception, so no flags are returned.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

json build_engine_flags(const ThreeCameraState&) {
  throw std::runtime_error("NOT_AVAILABLE: engine_flags");
}

}  // namespace arwk
