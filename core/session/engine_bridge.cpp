/*
 * Turns calibrate, arm and adopt commands into JSON requests to the engine, with images passed as
 * raw pointers. Each command works on its own deep copy of the latest frame, so the worker can
 * store a new one while the engine reads. A successful arm sets up the options, calibration,
 * registration reference and motion state that later frames are judged by. Without a frame the
 * commands answer with a fixed error text and leave that state alone.
 */
#include "session/engine_bridge.h"

#include <cstdint>
#include <stdexcept>

namespace arwk {

namespace {

constexpr const char* kNoFrameCalibrationReply = R"({"accepted":false,"error":"NO_CAMERA_FRAME"})";
constexpr const char* kNoFrameReply = R"({"error":"NO_CAMERA_FRAME"})";
constexpr const char* kNotArmedReply = R"({"error":"ENGINE_NOT_ARMED"})";

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Matrix3 identity_matrix3() { return Matrix3{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}; }

// If creation fails the constructor throws, and the destructor then does not run, so destroy is
// not called with a null engine.
EngineBridge::EngineBridge(const EngineApi& engine_api)
    : api(engine_api), registration(identity_matrix3()), sent_registration(identity_matrix3()) {
  engine = api.create();
  if (engine == nullptr) throw std::runtime_error("ENGINE_CREATE_FAILED");
}

EngineBridge::~EngineBridge() { api.destroy(engine); }

// The address travels as a plain number, so the image must stay alive and unchanged until the
// engine call returns. A 1920 x 1080 BGR image has a length of 6220800 bytes.
json image_descriptor(const cv::Mat& image) {
  return json{{"width", image.cols},
              {"height", image.rows},
              {"length", static_cast<std::uint64_t>(image.total() * image.elemSize())},
              {"pointer", static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image.data))}};
}

// Works on a copy, so the caller can still read the removed sections from its own reply. The reply
// must be an object, since erasing by key throws on other JSON types; a missing key is no error.
json trim_engine_reply(const json& reply) {
  json trimmed = reply;
  for (const char* key : {"diagnostics", "view_checks", "camera_guard"}) trimmed.erase(key);
  auto decision = trimmed.find("decision");
  if (decision != trimmed.end() && decision->is_object()) decision->erase("clusters");
  return trimmed;
}

cv::Mat EngineBridge::latest_frame_copy() const {
  // The lock covers the whole clone, because detect_step replaces the frame under the same mutex.
  std::lock_guard<std::mutex> lock(mutex);
  return latest_frame.clone();
}

std::string EngineBridge::call_engine_with_frames(json request, const std::vector<cv::Mat>& frames) {
  json images = json::array();
  for (const cv::Mat& frame : frames) {
    // The descriptor has no field for a row stride, so rows with gaps between them could not be
    // described to the engine.
    if (frame.type() != CV_8UC3 || !frame.isContinuous())
      throw std::runtime_error("BGR8_CONTINUOUS_IMAGE_REQUIRED");
    images.push_back(image_descriptor(frame));
  }
  request["images"] = std::move(images);
  const std::string text = compact(request);
  // The engine's text lives only until its next call: copy it at once.
  const char* reply = api.call(engine, text.c_str());
  if (reply == nullptr) throw std::runtime_error("ENGINE_NO_REPLY");
  return std::string(reply);
}

json EngineBridge::calibrate_with(const cv::Mat& frame, json request) {
  json reply = json::parse(call_engine_with_frames(std::move(request), {frame}));
  // The full-resolution size, whatever working scale the engine calibrated at.
  reply["image_size"] = json::array({frame.cols, frame.rows});
  return reply;
}

std::string EngineBridge::calibrate_click(double x, double y) {
  const cv::Mat frame = latest_frame_copy();
  if (frame.empty()) return kNoFrameCalibrationReply;
  return compact(calibrate_with(frame, {{"command", "calibrate"}, {"click_px", json::array({x, y})}}));
}

std::string EngineBridge::calibrate_prior(const std::string& prior) {
  const cv::Mat frame = latest_frame_copy();
  if (frame.empty()) return kNoFrameCalibrationReply;
  // A prior that is not valid JSON makes the parse throw before the engine is called.
  return compact(calibrate_with(frame, {{"command", "calibrate"}, {"prior", json::parse(prior)}}));
}

std::string EngineBridge::calibrate_up(double up_deg) {
  const cv::Mat frame = latest_frame_copy();
  if (frame.empty()) return kNoFrameCalibrationReply;
  json reply = calibrate_with(frame, {{"command", "calibrate"}, {"up_deg", up_deg}});
  reply["up_deg"] = up_deg;
  return compact(reply);
}

// Arms the engine on the latest frame and takes over the new settings after it has accepted them.
// A missing frame returns early and leaves an earlier arm in force.
std::string EngineBridge::arm(const std::string& h, const ArmOptions& given) {
  const cv::Mat frame = latest_frame_copy();
  if (frame.empty()) return kNoFrameReply;
  json calibration_json = json::parse(h);
  json request{{"command", "arm"},
               {"calibration", calibration_json},
               {"miss_radius_mm", given.miss_radius_mm},
               {"shaft_min_mm", given.shaft_min_mm},
               {"miss_requires_strong", given.miss_requires_strong},
               {"new_dart_scale", given.new_dart_scale},
               {"tip_geometry", given.tip_geometry}};
  // The wire height and lens are sent just when they are set: a height of 0 or a lens that is not
  // an object leaves the key out.
  if (given.wire_height_mm > 0.0) request["wire_height_mm"] = given.wire_height_mm;
  if (given.lens.is_object()) request["lens"] = given.lens;
  json reply = json::parse(call_engine_with_frames(std::move(request), {frame}));
  // A refusal disarms the session even if it was armed before, while the options and calibration
  // of the last success stay stored.
  if (reply.is_object() && reply.contains("error")) {
    armed = false;
    return compact(reply);
  }
  options = given;
  calibration = matrix3_from_json(calibration_json);
  // The reference comes from the same frame the engine was armed with, so later frames are warped
  // back to the geometry of its calibration.
  reset_registration(frame);
  // The new motion state starts again at epoch 0. It gets the calibration before a frame reaches
  // it, because its board mask is built from it, and armed is set last.
  motion = MotionState(given.fps);
  motion.calibration = calibration;
  armed = true;
  return compact(trim_engine_reply(reply));
}

std::string EngineBridge::adopt(double x, double y, const std::string& field, const std::string& level) {
  if (!armed) return kNotArmedReply;
  cv::Mat frame = latest_frame_copy();
  if (frame.empty()) return kNoFrameReply;
  json record;
  // The frame is brought into the arm geometry first, as for detection, so the engine sees the
  // board where its calibration puts it.
  const cv::Mat registered = register_frame(frame, record);
  json request{{"command", "adopt"}, {"point", json::array({x, y})}, {"field", field}, {"level", level}};
  return compact(trim_engine_reply(json::parse(call_engine_with_frames(std::move(request), {registered}))));
}

// The engine itself is not told. The motion state loses its history but keeps its frame rate and
// calibration.
void EngineBridge::disarm() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    registration = identity_matrix3();
  }
  armed = false;
  motion.reset();
}

}  // namespace arwk
