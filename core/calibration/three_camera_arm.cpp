/*
 * Raises a NOT_AVAILABLE runtime_error on every call, leaving the state untouched.
 */
#include "calibration/three_camera_arm.h"

#include <stdexcept>

namespace arwk {

json three_camera_arm(ThreeCameraState&, const json&, const Images&) {
  throw std::runtime_error("NOT_AVAILABLE: three_camera_arm");
}

}  // namespace arwk
