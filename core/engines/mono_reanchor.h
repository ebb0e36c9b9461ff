#pragma once

#include <opencv2/core.hpp>

#include "engine/state.h"

namespace arwk {

// How the board moved in the image since the reference: the corners of the tracking
// reference followed at full size from the reference into `gray` (at the reference's
// exposure) and one homography fitted to them. `found` when the board moved as one plane,
// more than a pixel and less than 40 px on the 170-mm circle.
struct BoardMove {
  bool found = false;
  cv::Matx33d h = cv::Matx33d::eye();  // reference pixels to frame pixels
  json record = json::object();
};
BoardMove measure_board_move(const Camera& cam, const cv::Mat& gray);

// The tracking reference's corners no longer follow the board (they were taken on a hand or
// a body in front of it): the frame's own board corners, followed back into the reference,
// show whether the board stayed. When it did (within a pixel on the 170-mm circle), those
// corners become the tracking reference. Returns the record, "retracked" true when taken.
// `norm_gray` is the frame at the reference's exposure.
json retrack_unmoved_board(Camera& cam, const cv::Mat& gray, const cv::Mat& norm_gray);

// Whether two moves agree: the 170-mm circle lands within half a pixel.
bool same_board_move(const Camera& cam, const cv::Matx33d& a, const cv::Matx33d& b);

// The camera moved by `h`: the board, its masks, the stored frames and the darts' masks
// follow into the frame's geometry, and the tracking reference is taken anew. An empty
// round whose frame shows nothing new against the moved reference takes that frame as its
// reference. `norm_gray` is the frame at the reference's exposure.
void reanchor_camera(OneCameraState& state, const cv::Matx33d& h, const cv::Mat& image, const cv::Mat& gray,
                     const cv::Mat& norm_gray);

}  // namespace arwk
