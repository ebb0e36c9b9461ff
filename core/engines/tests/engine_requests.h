#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "brisk_core.h"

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

// One engine through the C interface, called with one frame a request.
class Engine1 {
 public:
  Engine1() : e_(arwk_create()) {}
  ~Engine1() { arwk_destroy(e_); }
  Engine1(const Engine1&) = delete;
  Engine1& operator=(const Engine1&) = delete;
  nlohmann::json call(nlohmann::json request, const cv::Mat& image) {
    request["images"] = nlohmann::json::array({descriptor(image)});
    return nlohmann::json::parse(arwk_call(e_, request.dump().c_str()));
  }

 private:
  ArwkEngine* e_;
};

}  // namespace arwk
