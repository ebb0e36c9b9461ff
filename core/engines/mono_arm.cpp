#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calibration/scoring.h"
#include "engine/globals.h"
#include "engine/state_message.h"
#include "engines/board_mask_cache.h"
#include "engines/miss_radius.h"
#include "engines/mono_lens.h"
#include "engines/mono.h"
#include "observation/board_features.h"
#include "observation/view_geometry.h"

namespace arwk {

namespace {

constexpr double kBoardMaskRadiusMm = 200.0;
constexpr double kMissZoneMinRadiusMm = 300.0;
constexpr double kMissZoneMarginMm = 25.0;
constexpr double kNewDartScaleMin = 0.2;
constexpr double kNewDartScaleMax = 1.0;
constexpr double kMaxWireHeightMm = 10.0;
constexpr const char* kByline = "Arrowmark Brisk one-camera engine";

// The "ring_radii" option is checked whole before anything is stored, so that a refused
// arm cannot leave a partly replaced profile behind.
void check_ring_radii(const json& value) {
  if (!value.is_array() || value.size() != 6) return;
  for (const auto& element : value) (void)element.get<double>();
}

double clamp_new_dart_scale(double x) {
  return std::min(x > kNewDartScaleMin ? x : kNewDartScaleMin, kNewDartScaleMax);
}

// Height of the calibrated plane above the board face (mm): 0 (the face itself) unless the
// option "wire_height_mm" gives a finite value up to 10 mm; other values are not used.
double requested_wire_height(const json& request) {
  const double value = request.value("wire_height_mm", 0.0);
  return std::isfinite(value) && value > 0.0 && value <= kMaxWireHeightMm ? value : 0.0;
}

double vector_length(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

json mono_arm(OneCameraState& state, const json& request, const cv::Mat& image) {
  state.armed = false;
  state.hidden_count = 0;
  state.hidden_time = -1.0;
  state.hidden_applied = 0;

  // Everything is read, built and checked first; the process-wide profile and the state
  // change only once the arm cannot fail any more.
  const json ring_radii_option = request.value("ring_radii", json());
  check_ring_radii(ring_radii_option);
  const double miss_radius = requested_miss_radius(request);

  Camera camera;
  // A calibration on the wires finds their plane; the tips touch the face behind it.
  const Matrix3 calibrated = matrix3_from_json(request.at("calibration"));
  const double wire_height_mm = requested_wire_height(request);
  camera.board_to_image = face_homography(calibrated, image.size(), wire_height_mm);
  const bool tip_geometry = request.value("tip_geometry", true);
  camera.image_normal =
      tip_geometry ? estimate_camera_from_homography(camera.board_to_image, image.size()) : Vector3{};
  const double shaft_min_mm = request.value("shaft_min_mm", 0.0);
  const bool miss_requires_strong = request.value("miss_requires_strong", false);
  const double new_dart_scale = clamp_new_dart_scale(request.value("new_dart_scale", 1.0));
  double lens_k1 = 0.0;
  Matrix3 lens_board_to_image{};
  read_mono_lens(request, image.size(), wire_height_mm, lens_k1, lens_board_to_image);

  camera.reference_bgr = image.clone();
  camera.frame_bgr = camera.reference_bgr;
  camera.reference_gray = to_gray(camera.reference_bgr);
  camera.background_gray = camera.reference_gray;
  camera.change_mask = cv::Mat::zeros(camera.reference_gray.size(), CV_8UC1);
  camera.board_features = BoardFeatures(camera.reference_gray, camera.board_to_image);

  const cv::Size size = camera.reference_gray.size();
  cv::Mat board_mask = project_board_mask(size, camera.board_to_image, kBoardMaskRadiusMm);
  cv::Mat miss_mask = project_board_mask(
      size, camera.board_to_image, std::max(kMissZoneMinRadiusMm, miss_radius) + kMissZoneMarginMm);

  json guard = track_board_features(camera.board_features, camera.reference_gray);
  if (!guard.value("ok", false)) throw std::runtime_error("CAMERA_REFERENCE_FEATURES_INSUFFICIENT");

  // The ring radii go first: a stricter setter may still refuse them, and then nothing
  // else has been applied.
  set_ring_radii(ring_radii_option);
  g_miss_radius_mm.store(miss_radius);

  state.camera = std::move(camera);
  state.shaft_min_mm = shaft_min_mm;
  state.miss_requires_strong = miss_requires_strong;
  state.new_dart_scale = new_dart_scale;
  state.lens_k1 = lens_k1;
  state.lens_board_to_image = lens_board_to_image;
  state.board_mask = board_mask;
  state.miss_mask = miss_mask;
  state.entries = json::array();
  state.dart_masks.clear();
  state.dart_frames.clear();
  state.round = 1;
  state.event_counter = 0;
  state.empty_count = 0;
  state.pending_weak = nullptr;
  state.pending_removal = nullptr;
  state.last_time = -1.0;
  state.last_epoch = -1;
  state.takeout = false;
  state.hand_seen = false;
  state.recent_grays.clear();
  state.pending_move = nullptr;
  state.takeout_leftover = cv::Mat();
  state.view_moved = false;
  state.settle_view_since = -1.0;
  state.settle_reset_at = -1.0;
  state.large_since = -1.0;
  state.armed = true;

  const Vector3& normal = state.camera.image_normal;
  json reply = json::object();
  reply["status"] = "READY";
  reply["armed"] = true;
  reply["entries"] = state.entries;
  reply["camera_guard"] = guard;
  reply["calibration"] = matrix3_to_json(calibrated);
  reply["wire_height_mm"] = wire_height_mm;
  reply["lens_k1"] = lens_k1;
  reply["executionBackend"] = "CPP_MONO_ONE_CAMERA";
  reply["tip_geometry"] = {{"active", vector_length(normal) > 0.0},
                           {"image_normal", json::array({normal[0], normal[1], normal[2]})}};
  reply["byline"] = kByline;
  state.state_message = build_state_message(reply);
  reply["state"] = state.state_message;
  reply["snapshot"] = state.state_message;
  return reply;
}

}  // namespace arwk
