/*
 * Each call ends in a NOT_AVAILABLE exception, whatever engine or time is given.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

json handle_decision_timeout(Engine&, double) {
  throw std::runtime_error("NOT_AVAILABLE: decision_timeout");
}

}  // namespace arwk
