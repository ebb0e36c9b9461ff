#pragma once

// Contact sheets of single effects of the scene renderer, for looking at by eye.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace arwk::scene {

struct EffectSheet {
  std::string name;  // file stem, e.g. "grain"
  std::string what;  // one line on what the 16 frames show
  std::vector<cv::Mat> frames;
};

// Names of the sheets that effect_sheet knows, in a fixed order.
std::vector<std::string> effect_sheet_names();
// Sixteen frames of one effect (throws std::invalid_argument for an unknown name).
EffectSheet effect_sheet(const std::string& name, cv::Size size = {1280, 720});

}  // namespace arwk::scene
