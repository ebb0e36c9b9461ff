/*
 * Rejects the transient probe command with an exception, whatever the arguments.
 */
#include "engines/three.h"

#include <stdexcept>

namespace arwk {

json handle_transient_probe(Engine&, const json&, const Images&) {
  throw std::runtime_error("NOT_AVAILABLE: transient_probe");
}

}  // namespace arwk
