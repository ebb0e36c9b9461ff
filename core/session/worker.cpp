/*
 * Runs the session's worker thread, which takes commands and camera frames one at a time, passes
 * them to the engine bridge and posts the outcome as JSON events. Producers fill the queue and the
 * single frame slot under the command mutex, and the worker empties them under it but does the
 * work unlocked. Commands go ahead of the frame, and an exception becomes an error event, so the
 * loop carries on with the next item.
 */
#include "session/worker.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/clock.h"
#include "session/event_queue.h"
#include "session/recording.h"
#include "session/session.h"

namespace arwk {

namespace {

// Linux limits thread names to 15 characters, and a longer one would be refused; this has 12.
constexpr const char* kWorkerThreadName = "arwks-worker";
constexpr const char* kUnknownCommandResult = R"({"error":"UNKNOWN_COMMAND"})";

// Invalid UTF-8 is replaced instead of making dump() throw. That matters in the error path, where
// a second exception would escape the worker's handlers and end the process.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The contents of the session's frame slot, moved out so that detection can run without the lock.
struct PendingFrame {
  cv::Mat frame;
  double time = 0.0;
  std::uint64_t number = 0;
};

using Work = std::variant<json, PendingFrame>;

// Waits for work; none once the session stops the worker.
std::optional<Work> take_work(Session& session) {
  std::unique_lock<std::mutex> lock(session.command_mutex);
  session.wake.wait(lock, [&] { return !session.running || !session.commands.empty() || session.frame_pending; });
  // Tested before the queue, so commands still waiting when the session stops are dropped.
  if (!session.running) return std::nullopt;
  if (!session.commands.empty()) {
    json command = std::move(session.commands.front());
    session.commands.pop_front();
    return Work(std::move(command));
  }
  PendingFrame pending{std::move(session.pending_frame), session.pending_time, session.pending_number};
  session.pending_frame = cv::Mat();
  session.pending_time = 0.0;
  session.pending_number = 0;
  // Cleared under the same lock as the slot itself; otherwise the next wait would return at once
  // with an empty frame.
  session.frame_pending = false;
  return Work(std::move(pending));
}

void post_error(Session& session, const std::string& message, const std::string& where) {
  post_event(session, compact(json{{"error", message}, {"type", "error"}, {"where", where}}), false);
}

// The command's "cmd" when it is readable, for the error event's "where".
std::string command_name(const json& command) {
  // find() and get() are reached only for fitting types, so naming a malformed command inside a
  // catch block does not throw again.
  if (!command.is_object()) return "";
  auto cmd = command.find("cmd");
  return cmd != command.end() && cmd->is_string() ? cmd->get<std::string>() : "";
}

void run_frame(Session& session, PendingFrame& pending) {
  // If this throws, the lines below are skipped: no step event, no recorded line, no kept frame.
  const DetectStepText step = session.bridge.detect_step(pending.frame, pending.time);
  // Covers the wait in the slot as well as detection: a frame stamped 2.00 s and finished at 2.05
  // s gives 50 ms.
  const double latency_ms = (steady_seconds() - pending.time) * 1000.0;
  post_event(session, compose_step_event(pending.number, latency_ms, step.text), true);
  record_step_line(session, step.text, latency_ms);
  // Copying a cv::Mat shares its pixels, so keeping the frame costs no image copy.
  if (step.engine_called) keep_frame(session, KeptFrame{pending.frame, pending.time, pending.number});
}

// Returns the result as JSON text. A missing key takes the default given here, but a key of the
// wrong type makes value() throw, which the caller's loop turns into an error event.
std::string run_command(Session& session, const std::string& cmd, const json& command) {
  EngineBridge& bridge = session.bridge;
  if (cmd == "calibrate") return bridge.calibrate_click(command.value("x", 0.0), command.value("y", 0.0));
  if (cmd == "calibrate_up") return bridge.calibrate_up(command.value("up_deg", -90.0));
  if (cmd == "calibrate_prior") return bridge.calibrate_prior(compact(command.value("prior", json::array())));
  if (cmd == "arm") {
    const json options = command.value("options", json::object());
    // Supplies the defaults: each option missing from the command keeps the value it was
    // constructed with.
    ArmOptions arm;
    arm.miss_radius_mm = options.value("miss_radius_mm", arm.miss_radius_mm);
    arm.shaft_min_mm = options.value("shaft_min_mm", arm.shaft_min_mm);
    arm.miss_requires_strong = options.value("miss_requires_strong", arm.miss_requires_strong);
    arm.tip_geometry = options.value("tip_geometry", arm.tip_geometry);
    arm.wire_height_mm = options.value("wire_height_mm", arm.wire_height_mm);
    arm.lens = options.value("lens", arm.lens);
    arm.fps = options.value("fps", arm.fps);
    return bridge.arm(compact(command.value("h", json::array())), arm);
  }
  if (cmd == "disarm") {
    bridge.disarm();
    return "{}";
  }
  if (cmd == "adopt")
    return bridge.adopt(command.value("x", 0.0), command.value("y", 0.0), command.value("field", std::string()),
                        command.value("level", std::string("strong")));
  if (cmd == "diagnostics") {
    bridge.diagnostics = command.value("on", false);
    return "{}";
  }
  return kUnknownCommandResult;
}

}  // namespace

void keep_frame(Session& session, KeptFrame kept) {
  // Overwrites whatever the caller set, tying the frame to the camera generation current at the
  // time it is kept.
  kept.generation = session.camera_generation.load();
  std::lock_guard<std::mutex> lock(session.frame_mutex);
  session.kept_frames.push_back(std::move(kept));
  while (session.kept_frames.size() > kKeptFramesMax) session.kept_frames.pop_front();
}

// Splices the step text in without parsing it, so it must already be a complete JSON value. Frame
// 17 at 12.5 ms gives {"type":"step","frame":17,"latency_ms":12.50,"step":...}.
std::string compose_step_event(std::uint64_t frame_number, double latency_ms, const std::string& step) {
  char prefix[128];
  const int length = std::snprintf(prefix, sizeof prefix, R"({"type":"step","frame":%llu,"latency_ms":%.2f,"step":)",
                                   static_cast<unsigned long long>(frame_number), latency_ms);
  std::string event;
  event.reserve(static_cast<std::size_t>(length) + step.size() + 1);
  event.append(prefix, static_cast<std::size_t>(length));
  event.append(step);
  event.push_back('}');
  return event;
}

void dispatch_session_command(Session& session, const json& command) {
  const std::string cmd = command.value("cmd", std::string());
  const json result = json::parse(run_command(session, cmd, command), nullptr, false);
  // A command without a tag is answered with a null one. The reply goes out before the note line
  // is written, so a reader can see it first.
  post_event(session, compact(json{{"result", result}, {"tag", command.value("tag", json())}, {"type", cmd}}), false);
  // Held across the check and the write, so the file cannot be closed in between by code that
  // takes the same mutex.
  std::lock_guard<std::mutex> lock(session.record_mutex);
  if (session.events_file.is_open()) {
    session.events_file << compact(json{{"data", result}, {"note", cmd}}) << "\r\n";
    session.events_file.flush();
  }
}

void session_worker_loop(Session& session) {
  pthread_setname_np(pthread_self(), kWorkerThreadName);
  // Ends when take_work returns nothing, that is, once the session has cleared "running".
  while (std::optional<Work> work = take_work(session)) {
    if (json* command = std::get_if<json>(&*work)) {
      try {
        dispatch_session_command(session, *command);
      } catch (const std::exception& error) {
        post_error(session, error.what(), command_name(*command));
      } catch (...) {
        post_error(session, "UNKNOWN_EXCEPTION", command_name(*command));
      }
    } else {
      try {
        run_frame(session, std::get<PendingFrame>(*work));
      } catch (const std::exception& error) {
        post_error(session, error.what(), "frame");
      } catch (...) {
        post_error(session, "UNKNOWN_EXCEPTION", "frame");
      }
    }
  }
}

}  // namespace arwk
