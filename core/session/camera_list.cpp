#include "session/camera_list.h"

namespace arwk {

// No device layer yet: an empty list.
json enumerate_cameras() { return json::array(); }

}  // namespace arwk
