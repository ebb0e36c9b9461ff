/*
 * Reads the optional lens term and moves board points by it. A k1 of 0 stands for no term
 * throughout, so readers test k1 before they use the homography.
 */
#include "engines/mono_lens.h"

#include <cmath>
#include <stdexcept>

#include "calibration/radial_lens.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

constexpr double kMaxLensK1 = 0.5;

}  // namespace

void read_mono_lens(const nlohmann::json& request, cv::Size image_size, double wire_height_mm, double& k1,
                    Matrix3& board_to_image) {
  // Cleared before any check, so a request without a term, or one that throws, leaves no older
  // term behind.
  k1 = 0.0;
  board_to_image = Matrix3{};
  const auto lens = request.find("lens");
  if (lens == request.end() || lens->is_null()) return;
  if (!lens->is_object()) throw std::runtime_error("INVALID_LENS_TERM");
  const auto k = lens->find("k1");
  // The negated comparison also turns away NaN, which `> kMaxLensK1` would let through.
  if (k == lens->end() || !k->is_number() || !(std::abs(k->get<double>()) <= kMaxLensK1))
    throw std::runtime_error("INVALID_LENS_TERM");
  if (k->get<double>() == 0.0) return;
  const auto h = lens->find("board_to_image");
  if (h == lens->end() || !h->is_array()) throw std::runtime_error("INVALID_LENS_TERM");
  board_to_image = face_homography(matrix3_from_json(*h), image_size, wire_height_mm);
  // Set last: if reading the homography throws, k1 is still 0.
  k1 = k->get<double>();
}

Point2d mono_lens_board_point(const OneCameraState& state, const Point2d& board) {
  if (state.lens_k1 == 0.0) return board;
  // Back to the pixel through the same homography that gave the point, since the lens acts on
  // pixels.
  const Point2d seen = project_point(state.camera.board_to_image, board.first, board.second);
  return board_point_through_lens(state.lens_board_to_image,
                                  RadialLens::for_image(state.camera.reference_gray.size(), state.lens_k1), seen);
}

}  // namespace arwk
