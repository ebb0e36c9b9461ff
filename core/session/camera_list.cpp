/*
 * Answers the session's camera enumeration with the V4L2 device list.
 */
#include "session/camera_list.h"

#include "camera/camera_list.h"

namespace arwk {

json enumerate_cameras() { return list_v4l2_cameras(); }

}  // namespace arwk
