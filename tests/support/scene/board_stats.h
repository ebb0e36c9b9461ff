#pragma once

// Image statistics of a board's beds at known board positions, for comparing rendered frames
// with photographs of a real board.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "scene/scene.h"

namespace arwk::scene {

struct BedStats {
  double px_per_mm = 0.0;            // mean over the measured beds
  double cream_edges_per_mm2 = 0.0;  // Canny 60/140 on the grey image, median over the beds
  double black_edges_per_mm2 = 0.0;
  double cream_grey_std = 0.0;  // grey-level deviation inside one bed, median over the beds
  double black_grey_std = 0.0;
  double red_saturation = 0.0;  // HSV saturation 0..1, median over the treble and double beds
  double red_hue_deg = 0.0;     // hue on the colour circle, red in (−180, 180]
  double green_saturation = 0.0;
  double green_hue_deg = 0.0;
  double wire_contrast = 0.0;  // grey of a radial wire's crest above the mean of its two beds

  // Name and value of each measure, in a fixed order.
  std::vector<std::pair<std::string, double>> measures() const;
  nlohmann::json to_json() const;
};

// Measures the beds of a BGR image whose board-to-image homography (mm to px) is known.
// Bed pixels closer than a few millimetres to a wire are left out.
BedStats measure_beds(const cv::Mat& bgr, const cv::Matx33d& board_to_image);

// One photograph of the real board and its truth.
struct RealPhoto {
  std::string path;
  cv::Size size;
  cv::Matx33d board_to_image;          // fitted to the wire crossings
  cv::Matx33d board_to_image_surface;  // the board face, below the proud wires
};

// The photographs listed in dir/truth.json; empty when the folder or file is absent.
// Throws std::runtime_error for a truth file that cannot be read.
std::vector<RealPhoto> read_real_photos(const std::string& dir);

// An empty board of the mix seen from the photo's pose (its face homography, at its size).
SceneSetup photo_scene(const RealPhoto& photo, Mix mix, std::uint64_t seed);

BedStats mean_stats(const std::vector<BedStats>& stats);
// Rendered against photographed value of one measure: 1 is the same; hues compare their
// angles, as 1 + difference / 60 degrees.
double measure_ratio(const std::string& name, double photo, double rendered);

}  // namespace arwk::scene
