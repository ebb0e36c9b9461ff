#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace arwk {

// The "images" element of an engine request for a frame held by the test.
inline nlohmann::json descriptor(const cv::Mat& image) {
  return {{"width", image.cols},
          {"height", image.rows},
          {"length", static_cast<uint64_t>(image.total() * image.elemSize())},
          {"pointer", reinterpret_cast<uintptr_t>(image.data)}};
}

// A homography as the rows of a request's "calibration".
inline nlohmann::json calibration_of(const cv::Matx33d& h) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) rows.push_back({h(i, 0), h(i, 1), h(i, 2)});
  return rows;
}

}  // namespace arwk
