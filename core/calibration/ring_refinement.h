#pragma once

#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "engine/geometry.h"

namespace arwk {

// Board points and the image points matched to them, in the order of the edge model.
struct EdgeMatches {
  std::vector<cv::Point2f> board;
  std::vector<cv::Point2f> image;
};

// Refines a board-to-image homography on the treble and double outer edges and the wires
// (three passes, RANSAC thresholds 4, 3, 2 px). report gets the third pass's quality report.
// Throws CalibrationError "TOO_FEW_EDGE_MATCHES" or "REFINEMENT_FAILED".
Matrix3 refine_on_ring_edges(const cv::Mat& gray, const Matrix3& h, nlohmann::json& report);
// The same with the gradient images of edge_gradients, made once for several refinements.
Matrix3 refine_on_ring_edges(const cv::Mat& gray, const cv::Mat& gx, const cv::Mat& gy, const Matrix3& h,
                             nlohmann::json& report);
// First derivatives of gray in x and y (3 × 3 Sobel scaled by 1/8, single precision).
void edge_gradients(const cv::Mat& gray, cv::Mat& gx, cv::Mat& gy);

// Quality report of one pass: the fitted homography measured on the matches its mask keeps.
nlohmann::json refinement_pass_report(int iteration, const EdgeMatches& m, const Matrix3& fitted,
                                      const std::vector<uchar>& mask);

// One match per edge-model point whose projected edge shows a clear intensity step.
EdgeMatches collect_edge_matches(const cv::Mat& gray, const Matrix3& h, const cv::Mat& gx, const cv::Mat& gy);

// Searches the edge through board point p (crossed along board direction d) within ±4 px of its
// projection and appends the strongest step, at sub-pixel position, to matches.
void match_edge_sample(const cv::Mat& gray, const Matrix3& h, const cv::Mat& gx, const cv::Mat& gy,
                       const cv::Point2d& p, const cv::Point2d& d, EdgeMatches& matches);

}  // namespace arwk
