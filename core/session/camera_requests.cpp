#include "session/camera_requests.h"

#include <string>

#include "session/recording.h"
#include "session/session.h"

namespace arwk {

namespace {
json error_reply(const char* code) { return json{{"ok", false}, {"error", code}}; }
}  // namespace

// No frame source or recording is wired up yet: those requests are refused, and the
// rest answer as they do without an open camera.
json handle_camera_request(Session& session, const json& request) {
  const std::string op = request.value("op", std::string());
  if (op == "open") return error_reply("CAMERA_OPEN_FAILED");
  if (op == "close") {
    close_camera(session);
    return json{{"ok", true}};
  }
  if (op == "settings_dialog") return error_reply("NO_CAMERA");
  if (op == "stats") return error_reply("NO_CAMERA_FRAME");
  if (op == "record_start") return start_recording(session, request);
  if (op == "record_note") return write_record_note(session, request);
  if (op == "record_stop") {
    stop_recording(session);
    return json{{"ok", true}};
  }
  json reply = error_reply("NO_CAMERA");
  reply["open"] = false;
  return reply;
}

void close_camera(Session& session) {
  std::lock_guard<std::mutex> lock(session.camera_mutex);
  session.camera_open = false;
  ++session.camera_generation;
  if (session.camera_thread.joinable()) session.camera_thread.join();
}

}  // namespace arwk
