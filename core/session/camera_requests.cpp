/*
 * Answers a session's camera requests: the "op" of the JSON picks a branch, and a name that
 * matches none is queued as a property request for the open camera. Opening and closing share
 * close_camera_locked and run under camera_mutex, so one cannot overlap the other. Queued requests
 * pass through session.ops under op_mutex and are answered through a promise, while the statistics
 * work on the current frame, picked up under frame_mutex. Time limits are measured with
 * steady_seconds.
 */
#include "session/camera_requests.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/capture.h"
#include "engine/clock.h"
#include "engine/geometry.h"
#include "session/recording.h"
#include "session/session.h"

namespace arwk {

namespace {

constexpr double kOpenWaitS = 12.0;
constexpr double kCloseWaitS = 3.0;
constexpr double kCloseCheckS = 0.005;
constexpr double kOpWaitS = 3.0;
constexpr double kStatsWidthPx = 320.0;
// A frame far taller than wide is reduced by its height instead, so that the measured image stays small.
constexpr double kStatsMaxHeightPx = 1280.0;
constexpr double kStatsBoardRadiusMm = 170.0;
constexpr int kStatsDiscPoints = 72;
// With fewer disc pixels than this in the reduced image, the whole frame is measured instead.
constexpr int kStatsMaskMinPx = 200;
constexpr int kClippedGray = 250;
// Projected disc points are clamped before rounding; far outside the image either way.
constexpr double kStatsCoordinateMaxPx = 1e6;

json error_reply(const char* code) { return json{{"ok", false}, {"error", code}}; }

// Waits for a future on the session clock, in short real steps.
bool wait_on_clock(std::future<json>& future, double seconds) {
  // The deadline follows steady_seconds while each wait blocks for about 2 ms of real time, so the
  // session clock decides when to give up. One last zero-length check at the deadline still
  // accepts an answer that has just arrived.
  const double until = steady_seconds() + seconds;
  while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
    if (steady_seconds() >= until) return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  return true;
}

// Needs camera_mutex held. It also works with no camera open: there is then no thread to join, but
// the generation still rises and queued operations are still answered.
void close_camera_locked(Session& session) {
  {
    // Under the control block's lock: no capture thread is touching the session once this is done.
    std::lock_guard<std::mutex> lock(session.capture->mutex);
    session.camera_open = false;
    ++session.camera_generation;
  }
  // A joinable std::thread must not be assigned over, as that ends the process; joining or
  // detaching here is what lets the next opening store its thread.
  if (session.camera_thread.joinable()) {
    // std::thread has no join with a time limit, so the done flag is polled and join is called
    // once the flag is set.
    const double until = steady_seconds() + kCloseWaitS;
    while (!session.capture_done->load() && steady_seconds() < until)
      std::this_thread::sleep_for(std::chrono::duration<double>(kCloseCheckS));
    if (session.capture_done->load())
      session.camera_thread.join();
    else
      session.camera_thread.detach();  // stuck in a driver call; it ends on its own
  }
  std::lock_guard<std::mutex> lock(session.op_mutex);
  for (const auto& op : session.ops) {
    // set_value throws when the promise already holds an answer; swallowing that lets the
    // remaining operations get theirs.
    try {
      op->reply.set_value(error_reply("NO_CAMERA"));
    } catch (const std::future_error&) {
    }
  }
  session.ops.clear();
}

json property_op(Session& session, const json& request) {
  if (!session.camera_open.load()) {
    json reply = error_reply("NO_CAMERA");
    reply["open"] = false;
    return reply;
  }
  // Shared between this call and the queue, so the operation outlives a caller that has stopped
  // waiting.
  auto op = std::make_shared<Core::Op>();
  op->request = request;
  std::future<json> reply = op->reply.get_future();
  {
    std::lock_guard<std::mutex> lock(session.op_mutex);
    session.ops.push_back(op);
  }
  // Giving up does not take the operation out of the queue, so "CAMERA_BUSY" does not mean that
  // the request was not or will not be carried out.
  if (!wait_on_clock(reply, kOpWaitS)) return error_reply("CAMERA_BUSY");
  return reply.get();
}

// Linux drivers bring no settings dialog; the controls are still bound off the caller's thread.
json settings_dialog(Session& session) {
  const int index = session.camera_index.load();
  if (index < 0) return error_reply("NO_CAMERA");
  // The index is captured by value and the device is the thread's own, so the detached thread
  // holds no reference to the session.
  std::thread([index] {
    CameraDevice device;
    if (open_camera_device(device, index)) show_camera_settings(device, nullptr);
  }).detach();
  return json{{"ok", true}};
}

}  // namespace

json handle_camera_request(Session& session, const json& request) {
  const std::string op = request.value("op", std::string());
  if (op == "open") {
    // Held during the whole wait for the open result, so a concurrent close request waits until
    // this opening has been decided.
    std::lock_guard<std::mutex> lock(session.camera_mutex);
    return open_camera_with_timeout(session, request);
  }
  if (op == "close") {
    close_camera(session);
    return json{{"ok", true}};
  }
  if (op == "settings_dialog") return settings_dialog(session);
  if (op == "stats") return camera_stats(session, request);
  if (op == "record_start") return start_recording(session, request);
  if (op == "record_stop") {
    stop_recording(session);
    return json{{"ok", true}};
  }
  if (op == "record_note") return write_record_note(session, request);
  return property_op(session, request);
}

// With a close of up to 3 s before, 12 s for the result and another close of up to 3 s after a
// timeout, a call can take about 18 s.
json open_camera_with_timeout(Session& session, const json& request) {
  close_camera_locked(session);
  // Shared with the capture job, so a thread that reports after the timeout still has a valid
  // promise to write to.
  auto result = std::make_shared<std::promise<json>>();
  std::future<json> future = result->get_future();
  session.camera_open = true;
  // A new flag for each opening: one set late by a thread left behind is not mistaken for the end
  // of the new thread.
  session.capture_done = std::make_shared<std::atomic<bool>>(false);
  session.last_frame_time = -1.0;
  // Read after the close above has raised it, so the number differs from that of the previous
  // opening.
  const std::uint64_t generation = session.camera_generation.load();
  try {
    session.camera_thread = start_capture_thread(CaptureJob{session.capture, request, result, generation, session.capture_done});
  } catch (...) {
    // No thread: the session is closed again, so later requests answer "NO_CAMERA".
    close_camera_locked(session);
    throw;
  }
  if (!wait_on_clock(future, kOpenWaitS)) {
    close_camera_locked(session);
    return error_reply("CAMERA_OPEN_TIMEOUT");
  }
  json reply = future.get();
  const auto ok = reply.find("ok");
  // A missing "ok" counts as failure just like false; the camera is closed, but the thread's own
  // reply still goes to the caller.
  if (ok == reply.end() || *ok != true) close_camera_locked(session);
  return reply;
}

void close_camera(Session& session) {
  std::lock_guard<std::mutex> lock(session.camera_mutex);
  close_camera_locked(session);
}

json camera_stats(Session& session, const json& request) {
  cv::Mat frame;
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    // Assigning a cv::Mat shares the pixels, so the lock is held briefly, and frame and number are
    // taken together.
    frame = session.current_frame;
    number = session.current_frame_number;
  }
  if (frame.empty()) return error_reply("NO_CAMERA_FRAME");
  double s = kStatsWidthPx / frame.cols;
  // A 1920 x 1080 frame gets s = 1/6 and becomes 320 x 180. A 100 x 2000 frame would become 320 x
  // 6400, so s drops from 3.2 to 0.64 and gives 64 x 1280.
  if (frame.rows * s > kStatsMaxHeightPx) s = kStatsMaxHeightPx / frame.rows;
  // At least one pixel each way (a frame far wider than tall): the board is then scaled per axis.
  const int width = cvRound(frame.cols * s), height = cvRound(frame.rows * s);
  double sx = s, sy = s;
  cv::Mat small, gray;
  if (width >= 1 && height >= 1) {
    cv::resize(frame, small, cv::Size(), s, s, cv::INTER_AREA);
  } else {
    // For 8000 x 10 the scale 0.04 would round the height to 0; the size becomes 320 x 1, with sx
    // = 0.04 and sy = 0.1.
    const cv::Size size(std::max(1, width), std::max(1, height));
    sx = static_cast<double>(size.width) / frame.cols;
    sy = static_cast<double>(size.height) / frame.rows;
    cv::resize(frame, small, size, 0, 0, cv::INTER_AREA);
  }
  if (small.channels() == 3)
    cv::cvtColor(small, gray, cv::COLOR_BGR2GRAY);
  else
    gray = small;

  cv::Mat mask;
  if (request.contains("h") && request["h"].is_array()) {
    Matrix3 h = matrix3_from_json(request["h"]);
    // Scaling the first two rows makes h project board millimetres straight to pixels of the
    // reduced image; the third row, the divisor, stays as it is.
    for (int j = 0; j < 3; ++j) {
      h[0][j] *= sx;
      h[1][j] *= sy;
    }
    std::vector<cv::Point> disc;
    for (int i = 0; i < kStatsDiscPoints; ++i) {
      const double a = i * 2.0 * CV_PI / kStatsDiscPoints;
      const Point2d p = project_point(h, kStatsBoardRadiusMm * std::cos(a), kStatsBoardRadiusMm * std::sin(a));
      const auto pixel = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, -kStatsCoordinateMaxPx, kStatsCoordinateMaxPx)));
      };
      disc.emplace_back(pixel(p.first), pixel(p.second));
    }
    mask = cv::Mat::zeros(gray.size(), CV_8UC1);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{disc}, cv::Scalar(255), cv::LINE_8);
    // An empty mask means "whole frame" from here on, and the reply's "board" tells the caller
    // which region was measured.
    if (cv::countNonZero(mask) < kStatsMaskMinPx) mask.release();
  }
  cv::Mat clipped = gray >= kClippedGray;
  if (!mask.empty()) clipped &= mask;
  const double region = mask.empty() ? static_cast<double>(gray.total()) : cv::countNonZero(mask);
  const double mean = mask.empty() ? cv::mean(gray)[0] : cv::mean(gray, mask)[0];
  return json{{"ok", true},
              {"mean", mean},
              {"clipped", cv::countNonZero(clipped) / std::max(1.0, region)},
              {"frame", number},
              {"board", !mask.empty()}};
}

}  // namespace arwk
