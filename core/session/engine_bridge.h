#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "brisk_core.h"
#include "engine/geometry.h"
#include "engine/json_points.h"
#include "session/motion_gate.h"

namespace arwk {

constexpr int kBridgeDefaultFps = 30;
constexpr int kBoardViewMaxSide = 8192;
constexpr double kBoardViewMaxRadiusMm = 1000.0;

// Detection options kept from the last successful arm.
struct ArmOptions {
  double miss_radius_mm = 240.0;
  double shaft_min_mm = 12.0;
  bool miss_requires_strong = true;
  double new_dart_scale = 1.0;
  bool tip_geometry = true;
  double wire_height_mm = 0.0;  // the calibrated plane above the board face
  json lens;                   // the calibration's lens term ("lens" of the calibrate reply), null for none
  int fps = 30;  // sizes the motion gate; not sent to the engine
};

// What one detect step produced: its compact text, and whether the engine was called
// (the step's top-level "result" is not null).
struct DetectStepText {
  std::string text;
  bool engine_called = false;
};

// The engine functions the bridge calls; tests put a scripted engine in their place.
struct EngineApi {
  ArwkEngine* (*create)() = arwk_create;
  const char* (*call)(ArwkEngine*, const char*) = arwk_call;
  void (*destroy)(ArwkEngine*) = arwk_destroy;
};

// The session's single link to its engine: owns it, keeps the latest frame and what
// the last successful arm established, and turns each command into one arwk_call.
struct EngineBridge {
  explicit EngineBridge(const EngineApi& api = EngineApi{});
  ~EngineBridge();
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

  // Packs the frames as "images" into the request and returns a copy of the reply text.
  std::string call_engine_with_frames(json request, const std::vector<cv::Mat>& frames);

  std::string calibrate_click(double x, double y);
  std::string calibrate_prior(const std::string& prior);
  std::string calibrate_up(double up_deg);
  std::string arm(const std::string& h, const ArmOptions& options);
  std::string adopt(double x, double y, const std::string& field, const std::string& level);
  void disarm();

  // One camera frame seen by the session worker.
  DetectStepText detect_step(const cv::Mat& frame, double time);

  // Registration reference taken at arm, and the registration of a frame to it: the
  // frame itself, or a new image warped back into the arm geometry.
  void reset_registration(const cv::Mat& frame);
  cv::Mat register_frame(const cv::Mat& frame, json& record);

  // The latest frame seen from the front: size × size pixels covering 2 · radius_mm around
  // the bull, following the registration while armed; empty before the first frame.
  // Throws "BOARD_VIEW_SIZE_INVALID" or "BOARD_VIEW_RADIUS_INVALID" for unusable sizes.
  cv::Mat board_view(const Matrix3& h, int size, double radius_mm) const;

  // Deep copy of the latest frame (empty before the first one).
  cv::Mat latest_frame_copy() const;

  EngineApi api;
  Matrix3 registration;
  // The warp of the last frame sent to the engine (identity when it went as seen).
  Matrix3 sent_registration;
  cv::Mat reference_gray;
  std::vector<cv::Point2f> reference_features;
  ArwkEngine* engine = nullptr;
  mutable std::mutex mutex;
  cv::Mat latest_frame;
  double latest_time = -1.0;
  std::atomic<bool> armed{false};
  std::atomic<bool> diagnostics{false};
  ArmOptions options;
  std::optional<Matrix3> calibration;
  MotionState motion{kBridgeDefaultFps};

 private:
  json calibrate_with(const cv::Mat& frame, json request);
};

// {"width","height","length","pointer"} of a BGR image; the pixels are not copied.
json image_descriptor(const cv::Mat& image);

// The reply without "diagnostics", "view_checks", "camera_guard" and "decision"."clusters".
json trim_engine_reply(const json& reply);

Matrix3 identity_matrix3();

// The element at index n / 2 after a partial sort (the upper middle for an even count).
double median_of(std::vector<double> values);

}  // namespace arwk
