#pragma once

// What both fuzz targets share: rendered board frames that they own, a work folder
// removed at exit, and request text helpers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "scene/scene.h"

namespace arwk_fuzz {

using json = nlohmann::json;

struct Frames {
  // One webcam in front of the board: empty, then a dart in the treble 20.
  cv::Mat mono_empty, mono_dart;
  cv::Matx33d mono_h;
  cv::Point2d mono_bull;
  // Three cameras at the rim, the same two moments.
  std::array<cv::Mat, 3> three_empty, three_dart;
  std::array<cv::Matx33d, 3> three_h;
  // The same scenes at half the size each way, for most built inputs: quick to reject for
  // calibration, and no dart found in them.
  cv::Mat mono_small_empty, mono_small_dart;
  cv::Matx33d mono_small_h;
  cv::Point2d mono_small_bull;
  std::array<cv::Mat, 3> three_small_empty, three_small_dart;
  std::array<cv::Matx33d, 3> three_small_h;
  // Small buffers of odd sizes.
  std::vector<std::vector<uint8_t>> small;
};

// One webcam before the board and one dart landing in the treble 20 at land_frame.
arwk::scene::SceneSetup one_dart_scene(const char* name, cv::Size size, int land_frame, int frame_count);

// Rendered on first use; never freed.
const Frames& frames();

// True when [pointer, pointer + length) lies inside one buffer of frames().
bool owned_range(uint64_t pointer, uint64_t length);

// An "images" element for a whole frame.
json descriptor(const cv::Mat& image);

// A homography as three rows.
json rows_of(const cv::Matx33d& h);

// A folder of this process below ARWK_FUZZ_WORK_DIR (or the system's temp folder), removed at exit.
const std::string& work_dir();

// A number written as raw request text (1e999, -0, 18446744073709551616 ...): a string
// marker that dump_request turns into the bare text.
json raw_number(const std::string& text);
std::string dump_request(const json& request);

}  // namespace arwk_fuzz
