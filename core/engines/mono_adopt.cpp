/*
 * Adds a dart located by a second camera to the one-camera round. The request must meet an armed
 * engine and a round with room, hold valid keys, and name a point clear of the known darts and
 * inside the miss radius; only then is the point scored and its pixel mask worked out from the
 * change images. The entry, mask and gray frame are appended together so that their indices stay
 * in step, and a frame of matching size becomes the background for the next change.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "calibration/scoring.h"
#include "engines/miss_radius.h"
#include "engines/mono.h"
#include "observation/change_mask.h"
#include "observation/masks.h"

namespace arwk {

namespace {

constexpr size_t kRoundDarts = 3;
constexpr double kNearExistingMm = 8.0;
constexpr double kFieldRadiusMm = 2.0;
constexpr double kDefaultUncertaintyMm = 3.0;
constexpr int kMaskTolerancePx = 3;
constexpr int kMinComponentPx = 40;
constexpr int kDartMaskGrowPx = 5;

// "BULL", "25", "MISS", or "S", "D" or "T" with a sector number 1 to 20.
bool legal_field_label(const std::string& label) {
  if (label == "BULL" || label == "25" || label == "MISS") return true;
  if (label.size() < 2 || label.size() > 3 || (label[0] != 'S' && label[0] != 'D' && label[0] != 'T'))
    return false;
  const std::string number = label.substr(1);
  // Rejects zero and leading zeros, so S0 and S05 fail while S5 and S20 can pass. With the digit
  // test below, stoi gets just one or two digits and can neither throw nor overflow.
  if (number[0] < '1' || number[0] > '9') return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return std::stoi(number) <= 20;
}

struct AdoptRequest {
  Point2d point;
  std::string field;
  double uncertainty_mm = kDefaultUncertaintyMm;
  std::string level;
};

AdoptRequest read_request(const json& request) {
  AdoptRequest r;
  r.point = point_from_json(request.at("point"));
  // An empty field is allowed; the label then comes from scoring the point.
  r.field = request.value("field", std::string());
  r.uncertainty_mm = request.value("uncertainty_mm", kDefaultUncertaintyMm);
  r.level = request.value("level", std::string("strong"));
  if (!r.field.empty() && !legal_field_label(r.field)) throw std::runtime_error("ADOPT_FIELD_INVALID");
  if (r.level != "strong" && r.level != "weak") throw std::runtime_error("ADOPT_LEVEL_INVALID");
  if (!std::isfinite(r.uncertainty_mm) || r.uncertainty_mm < 0.0)
    throw std::runtime_error("ADOPT_UNCERTAINTY_INVALID");
  return r;
}

// Removes the 8-connected components smaller than min_area pixels.
cv::Mat drop_small_components(const cv::Mat& mask, int min_area) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  cv::Mat kept = mask.clone();
  // Label 0 is the background, so the loop starts at 1; a component of exactly min_area pixels
  // stays.
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) < min_area) kept.setTo(0, labels == i);
  return kept;
}

}  // namespace

json mono_adopt(OneCameraState& state, const json& request, const cv::Mat& image) {
  if (!state.armed) throw std::runtime_error("ENGINE_NOT_ARMED");
  // A full round is answered before the request is read, so even a malformed request gets
  // ROUND_FULL once three entries stand.
  if (state.entries.size() >= kRoundDarts)
    return {{"status", "ROUND_FULL"}, {"engine_flags", mono_engine_flags(state)}};

  // Every key is read and checked before anything changes.
  const AdoptRequest r = read_request(request);
  const Point2d& p = r.point;
  // The distance must be at least 8 mm: a point at (5, 6) against a dart at (0, 0) is 7.81 mm away
  // and comes back unresolved.
  for (const json& entry : state.entries) {
    const Point2d q = point_from_json(entry.at("board_xy_nominal_mm"));
    if (std::hypot(p.first - q.first, p.second - q.second) < kNearExistingMm)
      return {{"status", "POSITION_UNRESOLVED"},
              {"reason", "NEAR_EXISTING_POINT"},
              {"engine_flags", mono_engine_flags(state)}};
  }
  if (std::hypot(p.first, p.second) > miss_radius_mm())
    return {{"status", "BOUNCER_CANDIDATE"},
            {"reason", "OUTSIDE_MISS_LIMIT"},
            {"engine_flags", mono_engine_flags(state)}};

  json field = score_board_point(p.first, p.second, kFieldRadiusMm);
  // A label in the request wins over the scored one, while nominal_field keeps what the point
  // itself scored.
  field["selected_field"] = r.field.empty() ? field.at("nominal_field") : json(r.field);
  field["label"] = field["selected_field"];
  field["selection"] = {{"method", "SECOND_CAMERA"}, {"reason", "ADOPTED_FROM_SECOND_PHONE"}};

  // The adopted dart's pixels: what changed since the last reference and is new against
  // the darts already on the board. Worked out in full before the round is touched, so
  // that a failure leaves entries and masks in step.
  Camera& cam = state.camera;
  const cv::Mat gray = to_gray(image);
  // Stays all zero when the frame and the background differ in size, so the round still gets one
  // mask for the new entry.
  cv::Mat mask = cv::Mat::zeros(cam.reference_gray.size(), CV_8UC1);
  cv::Mat dart_mask = cam.change_mask;
  const bool same_size = cam.background_gray.size() == gray.size();
  if (same_size) {
    cv::Mat since_last, since_empty;
    cv::bitwise_and(change_mask(cam.background_gray, gray), state.miss_mask, since_last);
    cv::bitwise_and(change_mask(cam.reference_gray, gray), state.miss_mask, since_empty);
    const Masks split(cam.change_mask, since_empty, kMaskTolerancePx);
    cv::bitwise_and(since_last, split.added, mask);
    mask = drop_small_components(mask, kMinComponentPx);
    cv::bitwise_or(cam.change_mask, dilate_mask(mask, kDartMaskGrowPx, false), dart_mask);
  }
  // The clones give the state pixel buffers of its own, independent of the caller's image.
  cv::Mat frame_gray = gray.clone();
  cv::Mat last_gray = same_size ? gray.clone() : cv::Mat();
  cv::Mat last_frame = same_size ? image.clone() : cv::Mat();

  // Both numbers run one ahead of the state, which catches up when the counter is raised and the
  // entry appended; with two entries standing, the id is 3.
  json entry = {{"id", state.entries.size() + 1},
                {"event", state.event_counter + 1},
                {"round", state.round},
                {"board_xy_nominal_mm", point_to_json(p)},
                {"score", nullptr},
                {"status", "EXPERIMENTAL_DART_CANDIDATE"},
                {"field", std::move(field)},
                {"method", "SECOND_CAMERA"},
                {"uncertainty_mm", r.uncertainty_mm},
                {"confidence", {{"level", r.level}, {"cameras", 1}, {"source", "second_phone"}}}};

  ++state.event_counter;
  state.entries.push_back(entry);
  state.dart_masks.push_back(mask);
  state.dart_frames.push_back(std::move(frame_gray));
  // On a size mismatch the camera's frame and background stay as they were, yet the entry is still
  // added.
  if (same_size) {
    cam.change_mask = dart_mask;
    cam.frame_bgr = std::move(last_frame);
    cam.background_gray = std::move(last_gray);
  }
  state.hidden_count = 0;
  state.hidden_applied = 0;
  state.pending_weak = nullptr;

  return {{"status", "DART_CANDIDATE"},
          {"reason", "SECOND_CAMERA"},
          {"entry", std::move(entry)},
          {"entries", state.entries},
          {"round", state.round},
          {"engine_flags", mono_engine_flags(state)},
          {"executionBackend", "CPP_MONO_ONE_CAMERA"}};
}

}  // namespace arwk
