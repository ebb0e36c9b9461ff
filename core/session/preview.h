#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

struct Session;

// RGBA preview of the newest frame into the caller's buffer; 1 when written, else 0.
int render_preview(Session& session, const json& request, std::uint8_t* pixels, std::uint64_t capacity,
                   std::uint32_t* out_width, std::uint32_t* out_height, std::uint64_t* out_frame_number);

// JPEG bytes of a snapshot, or none.
std::vector<std::uint8_t> encode_jpeg_snapshot(Session& session, const json& request);

// Rings, wires, numbers and marks of the request drawn into a BGR image; t maps board mm to pixels.
void draw_board_overlay(cv::Mat& image, const cv::Matx33d& t, const json& request);

}  // namespace arwk
