#pragma once

#include <array>
#include <string>

#include <opencv2/core.hpp>

#include "engine/geometry.h"
#include "engine/json_points.h"

namespace arwk {

// One measured search in one eye: the largest new difference component of the eye's gray
// crops (reference, current; changes count only where `mask` is set), its terminal at the
// tip end of its principal axis, mapped to the camera image (view_to_image) and the board
// (image_to_board), scored and rated. board_line: [a, b, c] in mm, or anything else for
// none. Returns the eye's observation record: a candidate, a measured abstention or a
// plain abstention. Counts itself in measured_search_counter().
// The crops may be a window of a larger view of `view_size` pixels, their corner at
// `crop_origin` in it; view_to_image maps the whole view. An empty size: the crops alone.
json measure_component_terminal(const cv::Mat& reference, const cv::Mat& current,
                                const cv::Mat& mask, const Matrix3& view_to_image,
                                const Matrix3& image_to_board, const std::string& kind,
                                int median_aperture, int threshold, double brightness_offset,
                                const json& board_line,
                                const std::array<double, 3>& normal_vanishing_point,
                                cv::Point crop_origin = {}, cv::Size view_size = {});

}  // namespace arwk
