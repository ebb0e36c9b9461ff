#pragma once

// The engine call behind the inner C interface: image checks and wrapping, the working
// scale of "calibrate", routing by command and image count, and the reply keys that
// every reply carries. The C functions in c_api.cpp only convert and catch.

#include <cstdint>
#include <string>

#include "engine/state.h"

namespace arwk {

inline constexpr int kMaxImageSidePx = 8192;
inline constexpr int kCalibrateMaxRowsPx = 720;
inline constexpr int kSearchAuditPaths = 18;
inline constexpr int kSearchAuditCameraThreads = 3;
// Three images of one call count as synchronised when their times spread by at most this.
inline constexpr double kSyncedTimesSpreadS = 0.1;

// {"abi":1,"opencv":<version of the build>,"image_format":"BGR8"}; a static text.
const char* abi_info_text();

// "CPP_<platform>_OPENCV_<major>.<minor>" of the build, followed by suffix.
std::string execution_backend(const std::string& suffix);

// Checks the request's "images" element by element and wraps each buffer as a BGR image
// without copying it.
Images wrap_images(const json& images);

// The working scale of "calibrate": 720 / the largest image height when that is above 720,
// else 1.0.
double calibrate_working_scale(const Images& images);

// Reduces the images to scale s (pixel-area interpolation) and brings the request's
// full-frame pixel values into the reduced images: "calibrations", the "K" of
// "camera_models", the calibration click "click_px" and the previous calibration "prior".
void apply_working_scale(double s, Images& images, json& request);

// Brings the reply's "calibrations" and a board calibration's homographies, points and ellipse
// back to full-frame pixels and adds "working_scale".
void restore_working_scale(double s, json& reply);

// Applies "ignore_surround" to a three-camera state; a change drops the pending transient.
void apply_ignore_surround(ThreeCameraState& state, bool ignore_surround);

// One call on an engine whose mutex the caller holds: the reply object, or an exception.
// The engine runs OpenCV on the calling thread alone. Setting this while another thread is
// inside an OpenCV parallel loop pulls the thread pool from under that loop, so a session
// sets it before it starts its threads; an engine call sets it only when it still differs.
void use_one_opencv_thread();

json run_engine_call(Engine& engine, const char* request_text);

// Locks the engine, runs the call, stores the reply (or {"error": text}) in reply_text
// and returns it. Never throws.
const char* call_engine(Engine& engine, const char* request_text) noexcept;

// Copies image `which` (0 reference, 1 frame, 2 change mask, else remaining mask) of
// three-camera camera `camera` into dst: 0 copied, -1 bad arguments, -2 nothing copied.
int copy_engine_image(Engine* engine, int camera, int which, uint8_t* dst, uint64_t size) noexcept;

}  // namespace arwk
