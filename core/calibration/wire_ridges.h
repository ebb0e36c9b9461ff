#pragma once

#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "calibration/radial_lens.h"
#include "calibration/ring_refinement.h"
#include "engine/geometry.h"

namespace arwk {

// A wire of the board model: a board point on the wire's centre line and the board direction
// across it.
struct WireSample {
  cv::Point2d p;
  cv::Point2d d;
  bool radial = false;  // a radial wire, else a ring wire
  int inner = -1;       // 0, 1: the inner treble or double wire, whose radius is fitted with the board
};

// Points on the centre lines of the outer bull, the treble and the double wires and of the
// twenty radial wires, away from the crossings where two wires meet; and of the inner treble and
// double wires at their nominal radii (97 and 160 mm), which boards do not share.
const std::vector<WireSample>& wire_ridge_model();

// Searches the wire through sample s within ±4 px of its projection, across the wire as the
// image shows it, for the ridge of the wire's width (bright, or dark for dull wires); appends its
// centre to matches.
// Returns false (and appends nothing) when no clear ridge lies there.
bool match_wire_ridge(const cv::Mat& gray, const Matrix3& h, const WireSample& s, bool bright, EdgeMatches& matches);

// Moves a homography that lies within a few pixels onto the centre lines of the wires, pass by
// pass until it settles. report gets the quality report of the last pass, in the keys of the
// ring-edge refinement ("inliers": ridges within 2 px). Throws CalibrationError "TOO_FEW_EDGE_MATCHES" or "REFINEMENT_FAILED".
Matrix3 refine_on_wire_ridges(const cv::Mat& gray, const Matrix3& h, nlohmann::json& report);

// A radial lens term fitted with the homography on the wire ridges.
struct LensFit {
  RadialLens lens;                // k1 0 where the term does not bring the wires clearly closer
  Matrix3 h{};                    // board → ideal image, to be seen through lens
  double rms_px = 0.0;            // ring wires' ridges from the wires through h and lens (capped at 2 px)
  double homography_rms_px = 0.0; // the same through the given homography alone
  double fitted_k1 = 0.0;         // the fit's k1, kept or not
};

// Fits k1 of a lens about the image centre (RadialLens::for_image) together with the homography,
// starting from start, a homography within a few pixels of the wires (seen through a lens of
// start_k1), pass by pass as refine_on_wire_ridges. Keeps a barrel term (k1 < 0) only where it lowers the ring wires' rms
// to 85 % or less of that of h, the homography alone, and by 0.05 px or more; else returns k1 0
// with h. Where the inner treble and double wires, their radii fitted, would move the rings by
// more than 0.3 px, the outer ones were misread over part of the ring and all five make the fit.
LensFit fit_radial_lens_on_wire_ridges(const cv::Mat& gray, const Matrix3& h, const Matrix3& start, double start_k1 = 0.0);
inline LensFit fit_radial_lens_on_wire_ridges(const cv::Mat& gray, const Matrix3& h) {
  return fit_radial_lens_on_wire_ridges(gray, h, h);
}

}  // namespace arwk
