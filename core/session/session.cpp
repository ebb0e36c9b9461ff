/*
 * Starts and ends a session and hands work to its worker thread. Commands and the newest frame are
 * stored under command_mutex, and the worker is then woken.
 */
#include "session/session.h"

#include <cstdlib>
#include <cstring>

#include "engine/clock.h"
#include "engine/engine.h"
#include "session/camera_requests.h"
#include "session/recording.h"
#include "session/worker.h"

namespace arwk {

Session::Session(const EngineApi& engine_api) : bridge(engine_api) {
  // Before the worker and any capture thread run OpenCV.
  use_one_opencv_thread();
  capture->session = this;
  // Started last, because the worker may use the rest of the session at once.
  worker_thread = std::thread(session_worker_loop, std::ref(*this));
}

Session::~Session() {
  close_camera(*this);
  {
    // A capture thread left behind by the close finds no session at all.
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->session = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(command_mutex);
    // Changed under the mutex so that a worker about to wait cannot miss the wake-up.
    running = false;
  }
  wake.notify_all();
  if (worker_thread.joinable()) worker_thread.join();
  // Comes after the join, so the worker can no longer add to the files.
  stop_recording(*this);
}

json parse_request(const char* text) {
  if (text == nullptr) return json::object();
  json value = json::parse(text, nullptr, false);
  // Valid JSON of another kind, such as 5, is returned as it is.
  return value.is_discarded() ? json::object() : value;
}

char* to_c_string(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  // The copy belongs to the caller and must be released with free.
  return copy;
}

void queue_command(Session& session, json command) {
  {
    std::lock_guard<std::mutex> lock(session.command_mutex);
    session.commands.push_back(std::move(command));
  }
  session.wake.notify_all();
}

void publish_pending_frame(Session& session, const cv::Mat& frame, double time, std::uint64_t number) {
  {
    std::lock_guard<std::mutex> lock(session.command_mutex);
    // Frame, time and number change under one lock and so stay matched.
    session.pending_frame = frame;
    session.pending_time = time;
    session.pending_number = number;
    session.frame_pending = true;
  }
  session.wake.notify_all();
}

double frame_age_ms(const Session& session) {
  const double t = session.last_frame_time.load();
  // A negative time means no frame has arrived.
  if (t >= 0.0 && session.camera_open.load()) return (steady_seconds() - t) * 1000.0;
  return -1.0;
}

}  // namespace arwk
