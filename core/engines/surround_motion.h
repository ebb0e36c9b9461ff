#pragma once

#include <opencv2/core.hpp>

namespace arwk {

// Motion around the board of one camera: where the surround keeps flickering (a person
// beside the board, changing light). Shared by every copy of a state; the engine renews
// it by replacing the pointer, never by writing into a shared record.
struct SurroundMotion {
  cv::Mat motion_mask;  // 255 where the surround keeps moving
  double time = -1.0;   // frame time of the last update, seconds
};

}  // namespace arwk
