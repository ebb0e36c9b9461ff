#pragma once

#include <cstdint>
#include <vector>

#include "engine/json_points.h"

namespace arwk {

struct Session;

// RGBA preview of the newest frame into the caller's buffer; 1 when written, else 0.
int render_preview(Session& session, const json& request, std::uint8_t* pixels, std::uint64_t capacity,
                   std::uint32_t* out_width, std::uint32_t* out_height, std::uint64_t* out_frame_number);

// JPEG bytes of a snapshot, or none.
std::vector<std::uint8_t> encode_jpeg_snapshot(Session& session, const json& request);

}  // namespace arwk
