#pragma once

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace arwk {

// For a "calibrate" reply found on a reduced copy of frame and brought back to frame pixels:
// moves the accepted board (and its lens term) onto the wires of the full frame, starting from
// where the reduced copy put it, so that the reply is as exact in the frame's pixels as it was
// in the copy's. Adds "frame_refinement" with what was done; a reply that is not accepted stays
// as it is.
void refine_reply_on_frame(const cv::Mat& frame, nlohmann::json& reply);

}  // namespace arwk
