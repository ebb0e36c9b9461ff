#include <stdexcept>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "engines/path_switches.h"
#include "session/engine_bridge.h"

namespace arwk {

namespace {

// The reply sections a diagnostics step carries along, untrimmed.
constexpr const char* kDiagnosticKeys[] = {"diagnostics", "view_checks", "camera_guard",
                                           "decision",    "timing",      "bouncer"};

// Every still frame goes to the engine while a judged new dart stays unplaced.
constexpr const char* kUnplacedDartPath = "SESSION_EVERY_FRAME_FOR_UNPLACED_DART";

}  // namespace

DetectStepText EngineBridge::detect_step(const cv::Mat& frame, double time) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    latest_frame = frame.clone();
    latest_time = time;
  }
  json step{{"time", time}, {"armed", armed.load()}, {"snapshot", nullptr}, {"result", nullptr}};
  if (armed) {
    if (frame.empty() || frame.type() != CV_8UC3 || !frame.isContinuous())
      throw std::runtime_error("BGR8_CONTINUOUS_IMAGE_REQUIRED");
    cv::Mat quarter, half, half_gray;
    cv::resize(frame, quarter, quarter_size_of(frame.size()), 0, 0, cv::INTER_AREA);
    cv::resize(frame, half, half_size_of(frame.size()), 0, 0, cv::INTER_AREA);
    cv::cvtColor(half, half_gray, cv::COLOR_BGR2GRAY);
    const GateDecision decision = motion.gate(quarter, half_gray, frame.size(), time);
    json gate = motion.to_json();
    gate["epoch"] = motion.epoch;
    step["gate"] = std::move(gate);
    if (decision.send) {
      step["snapshot"] = {{"epoch", decision.epoch},
                          {"hand_seen", decision.hand_seen},
                          {"changed", decision.changed_checked ? json(decision.changed) : json(nullptr)}};
      json record;
      const cv::Mat registered = register_frame(frame, record);
      step["registration"] = std::move(record);
      json request{{"command", "detect"}, {"time", time}, {"epoch", decision.epoch}, {"hand_seen", decision.hand_seen}};
      const json reply = json::parse(call_engine_with_frames(std::move(request), {registered}));
      motion.pending_epoch = is_pending_status(reply) ? motion.epoch : -1;
      motion.unplaced_dart_epoch =
          path_enabled(kUnplacedDartPath) && is_unplaced_dart_status(reply) ? motion.epoch : -1;
      step["result"] = trim_engine_reply(reply);
      const bool unchanged_ready = string_field(reply, "status") == "READY" && reply.is_object() &&
                                   reply.value("unchanged", json(false)) == json(true);
      if (diagnostics && !unchanged_ready) {
        json copies = json::object();
        for (const char* key : kDiagnosticKeys)
          if (reply.is_object() && reply.contains(key)) copies[key] = reply[key];
        step["diagnostics"] = std::move(copies);
      }
    }
  }
  DetectStepText out;
  out.engine_called = !step["result"].is_null();
  out.text = step.dump(-1, ' ', false, json::error_handler_t::replace);
  return out;
}

}  // namespace arwk
