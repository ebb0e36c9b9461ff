#include "engine/geometry.h"
#include "session/engine_bridge.h"

namespace arwk {

void EngineBridge::reset_registration(const cv::Mat& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    registration = identity_matrix3();
  }
  reference_features.clear();
  reference_gray = to_gray(frame).clone();
}

// Without tracked board features the frame goes to the engine as it is.
cv::Mat EngineBridge::register_frame(const cv::Mat& frame, json& record) {
  record = json{{"applied", false}};
  constexpr std::size_t kMinReferenceFeatures = 30;
  if (reference_gray.empty() || reference_features.size() < kMinReferenceFeatures || frame.size() != reference_gray.size())
    record["reason"] = reference_features.size() < kMinReferenceFeatures ? "TOO_FEW_BOARD_FEATURES" : "OFF";
  return frame;
}

}  // namespace arwk
