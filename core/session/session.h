#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "engine/json_points.h"
#include "session/engine_bridge.h"

namespace arwk {

struct Session;

namespace Core {
// A camera property operation waiting for the capture thread; answered exactly once.
struct Op {
  json request;
  std::promise<json> reply;
};
}  // namespace Core

// Shared by a session and every capture thread it started, so that a capture thread left
// behind by a close (stuck in a driver call) never reads a freed session: the thread checks
// only this block and reaches the session only under `mutex` while its generation is current.
struct CaptureControl {
  std::atomic<bool> open{false};
  std::atomic<std::uint64_t> generation{0};
  std::atomic<double> digital_zoom{1.0};
  std::atomic<int> denoise{1};
  std::mutex mutex;            // held by a capture thread while it touches the session
  Session* session = nullptr;  // the owner; valid for every thread whose generation is current
};

// A frame whose detect step called the engine, kept for snapshots by frame number.
struct KeptFrame {
  cv::Mat frame;
  double time = 0.0;
  std::uint64_t number = 0;
  std::uint64_t generation = 0;  // camera_generation of its open: numbers restart at every open
};

constexpr std::size_t kKeptFramesMax = 12;

// The object behind the opaque session pointer. Members are constructed in this order
// (the worker thread last) and destroyed in reverse.
struct Session {
  explicit Session(const EngineApi& engine_api = EngineApi{});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  EngineBridge bridge;

  std::shared_ptr<CaptureControl> capture = std::make_shared<CaptureControl>();
  std::thread camera_thread;
  std::atomic<bool>& camera_open = capture->open;
  std::atomic<int> camera_index{-1};
  std::atomic<std::uint64_t>& camera_generation = capture->generation;
  std::shared_ptr<std::atomic<bool>> capture_done = std::make_shared<std::atomic<bool>>(true);
  std::atomic<double> last_frame_time{-1.0};
  std::atomic<double>& digital_zoom = capture->digital_zoom;
  std::mutex camera_mutex;
  std::atomic<int>& denoise = capture->denoise;

  std::mutex op_mutex;
  std::deque<std::shared_ptr<Core::Op>> ops;

  std::mutex frame_mutex;
  cv::Mat current_frame;
  double current_frame_time = 0.0;
  std::uint64_t current_frame_number = 0;
  std::deque<KeptFrame> kept_frames;

  std::mutex command_mutex;
  std::condition_variable wake;
  std::deque<json> commands;
  cv::Mat pending_frame;
  double pending_time = 0.0;
  std::uint64_t pending_number = 0;
  bool frame_pending = false;
  bool running = true;

  std::mutex event_mutex;
  std::deque<std::string> events;

  std::mutex record_mutex;
  std::unique_ptr<cv::VideoWriter> video_writer;
  std::pair<int, int> video_size{0, 0};
  std::ofstream events_file;
  int step_lines = 0;

  std::thread worker_thread;
};

// Request text to JSON: null reads as {}, text that is not JSON as an empty object.
json parse_request(const char* text);

// malloc copy of the text with its NUL; null when the allocation fails.
char* to_c_string(const std::string& text);

// Queues a command for the worker and wakes it.
void queue_command(Session& session, json command);

// Puts a frame into the single pending slot (a newer frame replaces one not yet taken)
// and wakes the worker. The frame's pixels are shared, not copied.
void publish_pending_frame(Session& session, const cv::Mat& frame, double time, std::uint64_t number);

// The milliseconds since the newest frame was captured, or -1.0.
double frame_age_ms(const Session& session);

}  // namespace arwk
