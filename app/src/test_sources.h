#pragma once
// The development test sources named on the command line (an image folder or a video
// file in place of a camera).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace arwk::controller {

// {"images": [...], "hold_s": n} for "--test-images DIR" (with "--hold n", 2 by default),
// else {"file": path} for "--test-video FILE"; "--test-stall n" adds "stall_after_s".
// With dev_options, "--test-fps n" (a whole number 1 to 30) adds "fps": the rate the source
// is read at, so that a slow build can play a video slower than it was recorded.
std::optional<nlohmann::json> parse_test_sources(const std::vector<std::string>& args, bool dev_options = false);

// A number of the command line: decimal with optional sign, fraction and exponent, or
// inf, infinity, nan in any case; anything else (blanks, hexadecimal) gives none.
std::optional<double> parse_float_arg(std::string_view text);

// Adds the ".jpg" files below folder, a subfolder at once where it is listed.
void collect_test_images(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// The paths whose text contains "calibration", and the others, each in the given order.
std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>> partition_test_images(
    const std::vector<std::filesystem::path>& paths);

// The first calibration image, then every other image whose path contains "event-".
std::vector<std::string> test_image_list(const std::vector<std::filesystem::path>& sorted_paths);

}  // namespace arwk::controller
