#pragma once

#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "engine/json_points.h"

namespace arwk {

// Bed colours of a board: "black", "white", "red", "green"; "" is no colour.

// Colour of one BGR pixel by its 8-bit HSV values, or "".
std::string classify_bed_pixel(int b, int g, int r);

// Colour read on the (2r + 1)² square around the rounded pixel (x, y) of an 8-bit BGR
// image, with the pixel count of every colour met ("none" for pixels without one). The
// dominant colour must cover 70 % of the square; a square that leaves the image reads
// no colour and no counts.
std::pair<std::string, json> sample_bed_colour(const cv::Mat& image, double x, double y, int r);

// Colour of the bed that a field label names ("BULL", "25", "S20", "T5", ...), or "".
std::string expected_bed_colour(const std::string& label);

}  // namespace arwk
