/*
 * Each call ends in a NOT_AVAILABLE exception; no argument is read.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

json decide_throw(Engine&, const json&, const Images&) {
  throw std::runtime_error("NOT_AVAILABLE: decide_throw");
}

}  // namespace arwk
