/*
 * Answers every motion_bouncer call by throwing, so no result comes back.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

json handle_motion_bouncer(Engine&, const json&, const Images&) {
  throw std::runtime_error("NOT_AVAILABLE: motion_bouncer");
}

}  // namespace arwk
