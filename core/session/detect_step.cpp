/*
 * Takes one camera frame through the session's detection: store it, let the motion gate judge it,
 * and, when the gate asks for a snapshot, register it to the arm geometry and send it to the
 * engine. The engine's status flows back into the motion state and sets how soon the gate lets the
 * next frame through. Each stage adds its section to one JSON step, which is returned as text.
 * While not armed, the frame is just stored and the step stays nearly empty.
 */
#include <algorithm>
#include <cmath>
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

// A frame warped otherwise than the one before by more than this (px at the frame's corners
// and centre) shows the board from a new camera pose: the engine hears that its view moved.
constexpr double kViewMovedPx = 1.0;
constexpr const char* kViewMovedPath = "MONO_FRESH_REFERENCE_AFTER_VIEW_MOVE";

// Compares where two warps put the four corners and the centre and returns the largest distance.
// Two warps that differ by a pure shift of (3, 4) give 5 at each point, which is above
// kViewMovedPx.
double largest_warp_difference_px(const Matrix3& a, const Matrix3& b, cv::Size size) {
  const double w = size.width - 1.0, h = size.height - 1.0;
  double most = 0.0;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}, {0.5 * w, 0.5 * h}}) {
    const Point2d p = project_point(a, x, y), q = project_point(b, x, y);
    most = std::max(most, std::hypot(p.first - q.first, p.second - q.second));
  }
  return most;
}

}  // namespace

DetectStepText EngineBridge::detect_step(const cv::Mat& frame, double time) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A deep copy made under the lock, so the stored frame depends neither on the caller's buffer
    // nor on a reader in another thread.
    latest_frame = frame.clone();
    latest_time = time;
  }
  // "snapshot" and "result" start as null so that both keys are present in each step; a "result"
  // still null at the end means that the engine was not called.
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
      // A frame that was not warped counts as the identity, so a switch between warped and
      // unwarped frames can also show up as a moved view.
      const Matrix3 sent = step["registration"].value("applied", false)
                               ? matrix3_from_json(step["registration"].at("h"))
                               : identity_matrix3();
      if (path_enabled(kViewMovedPath) &&
          largest_warp_difference_px(sent, sent_registration, frame.size()) > kViewMovedPx)
        request["view_moved"] = true;
      // Updated whatever the switch says: the comparison is between consecutive sent frames, not
      // with the frame taken at arm.
      sent_registration = sent;
      const json reply = json::parse(call_engine_with_frames(std::move(request), {registered}));
      // Ties the faster snapshot pace to the current epoch, so it ends by itself once the scene
      // moves on. Epochs start at 0, so -1 matches none.
      motion.pending_epoch = is_pending_status(reply) ? motion.epoch : -1;
      motion.unplaced_dart_epoch =
          path_enabled(kUnplacedDartPath) && is_unplaced_dart_status(reply) ? motion.epoch : -1;
      step["result"] = trim_engine_reply(reply);
      // A READY reply marked unchanged carries no diagnostics; other replies have their sections
      // copied from the untrimmed reply.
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
  // Invalid UTF-8 is replaced in the output; the default handler would throw and lose the step.
  out.text = step.dump(-1, ' ', false, json::error_handler_t::replace);
  return out;
}

}  // namespace arwk
