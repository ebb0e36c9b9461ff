/*
 * Each call ends in a NOT_AVAILABLE exception and leaves the state untouched.
 */
#include "engines/duo.h"

#include <stdexcept>

namespace arwk {

json duo_arm(TwoCameraState&, const json&, const Images&) {
  throw std::runtime_error("NOT_AVAILABLE: duo_arm");
}

}  // namespace arwk
