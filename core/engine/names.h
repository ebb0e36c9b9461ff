#pragma once

#include <array>
#include <string>

namespace arwk {

// Labels of camera slots 0..2 and of the four views of each camera; constant after load.
inline const std::array<std::string, 3> g_camera_labels{"CAM_1", "CAM_2", "CAM_3"};
inline const std::array<std::string, 2> g_duo_camera_labels{"CAM_1", "CAM_2"};
inline const std::array<std::string, 4> g_view_names{"normal", "front", "detail", "detail_front"};
// The eyes through which a camera looks at an event are its four views.
inline const std::array<std::string, 4>& g_eye_names = g_view_names;

}  // namespace arwk
