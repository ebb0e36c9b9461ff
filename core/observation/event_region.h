#pragma once

#include <array>
#include <string>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// What the event region observation leaves for a camera's later detail views.
struct EventContext {
  cv::Mat reference;     // gray reference frame
  cv::Mat current;       // gray current frame
  cv::Mat context_mask;  // surroundings of the event without the known changes, full frame
  json line;             // board line [a, b, c] of the strongest vote, or null
  double offset = 0.0;   // brightness offset, gray levels
  std::array<double, 3> normal_vanishing_point{0.0, 0.0, 0.0};
};

// One camera's look at an event through its four eyes ("normal", "front", "detail",
// "detail_front"), each an observation record. reference/current: BGR or gray frames;
// change_mask: this event's changes; known_mask: changes known before it (may be empty);
// votes: the view's dart votes. `context` is filled when the region passes its checks.
json observe_event_region(const cv::Mat& reference, const cv::Mat& current,
                          const cv::Mat& change_mask, const cv::Mat& known_mask,
                          const Matrix3& board_to_image, const json& votes, EventContext* context,
                          const std::array<double, 3>& normal_vanishing_point);

// Brightness shift (current minus reference) of the unmasked, unsaturated pixels of three
// crops of one size: {"offset", "context_pixels", "spread"}; the offset is trusted only
// when the shift is small and uniform, else 0.0.
json compare_context_brightness(const cv::Mat& reference, const cv::Mat& current,
                                const cv::Mat& mask);

// The measured search in a board-plane eye of size × size pixels made by image_to_eye from
// the full-frame gray reference, current and context mask. With `context_box`, the image
// rectangle that holds all of the context mask, only the part of the eye about it is made.
json observe_board_plane_eye(const cv::Mat& reference, const cv::Mat& current,
                             const cv::Mat& context_mask, const Matrix3& image_to_board,
                             double offset, const json& board_line,
                             const std::array<double, 3>& normal_vanishing_point,
                             const Matrix3& image_to_eye, int size, const std::string& kind,
                             int threshold, const cv::Rect& context_box = cv::Rect());

// The same abstention for every eye.
json abstain_all_eyes(const std::string& reason);

}  // namespace arwk
