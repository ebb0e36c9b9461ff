#pragma once

#include "engine/json_points.h"

namespace arwk {

// The capture devices of this machine, one object each, in list order.
json enumerate_cameras();

}  // namespace arwk
