#pragma once
// Thin wrappers over the core's session calls: JSON in as compact text, the core's
// texts and bytes out as owned values, the core's memory handed back once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core_session.h"

namespace arwk::core {

// Compact JSON text (keys in the value's order); invalid UTF-8 in texts is replaced.
std::string json_to_c_string(const nlohmann::json& value);

// The core's text as an owned string (invalid UTF-8 replaced by U+FFFD), the core's copy
// released with arwks_free; none for a null pointer.
std::optional<std::string> take_core_string(char* text);

// take_core_string, then parsed; JSON null for a null pointer or a text that is not JSON.
nlohmann::json parse_core_reply(char* text);

nlohmann::json camera(const CoreSession& session, const nlohmann::json& request);
void command(const CoreSession& session, const nlohmann::json& command);
std::optional<std::vector<std::uint8_t>> jpeg(const CoreSession& session, const nlohmann::json& request);

struct PreviewImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frame = 0;
};

// Grows buffer (never shrinks it) to m × m × 4 bytes with m the larger of "max_w" and
// "max_h" (1280 and 720 unless non-negative integers) and lets the core write the RGBA
// image into it; none when the core wrote nothing.
std::optional<PreviewImage> preview(const CoreSession& session, const nlohmann::json& request,
                                    std::vector<std::uint8_t>& buffer);

// Size the preview buffer must have for a request.
std::uint64_t preview_buffer_bytes(const nlohmann::json& request);

}  // namespace arwk::core
