/*
 * Keeps a recording on disk as a session description, a video and a journal of JSON lines.
 * start_recording ends the previous recording, then opens the video writer and the journal under
 * record_mutex; notes and step lines are appended under the same mutex until stop_recording closes
 * both. The append functions go by whether the journal is open, so outside a recording they write
 * nothing.
 */
#include "session/recording.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <opencv2/videoio.hpp>

#include "session/session.h"

namespace arwk {

namespace {

constexpr int kStepLinesMax = 200000;
constexpr int kStepFlushEvery = 20;
constexpr double kVideoQuality = 92.0;

// Indented JSON with CR LF line ends and no final line end.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // In dumped JSON the raw line feeds are layout only, since those inside strings are escaped,
    // so no value is altered.
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace

json start_recording(Session& session, const json& request) {
  // This has to run before record_mutex is taken below, because it locks that mutex itself and
  // std::mutex is not recursive.
  stop_recording(session);
  cv::Mat frame;
  {
    std::lock_guard<std::mutex> lock(session.frame_mutex);
    frame = session.current_frame;
  }
  // The frame is needed for its size, which the video file is opened with.
  if (frame.empty()) return json{{"error", "NO_CAMERA_FRAME"}, {"ok", false}};

  const std::string folder_text = request.value("folder", std::string());
  const std::filesystem::path folder = std::filesystem::u8path(folder_text);
  std::error_code ec;
  if (folder_text.empty()) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  else std::filesystem::create_directories(folder, ec);
  // The second look at ec separates two failures: if the query itself failed, its own error is
  // kept, and only a path that exists as something else becomes not_a_directory.
  if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return json{{"error", "FOLDER: " + ec.message()}, {"ok", false}};

  json info = request.contains("session") ? request["session"] : json::object();
  if (info.is_null()) info = json::object();
  info["video"] = "video.avi";
  info["video_size"] = json::array({frame.cols, frame.rows});
  info["rotation"] = 0;
  {
    std::ofstream out(folder / "session.json", std::ios::binary | std::ios::trunc);
    out << with_crlf(info.dump(2));
  }

  std::lock_guard<std::mutex> lock(session.record_mutex);
  session.video_writer = std::make_unique<cv::VideoWriter>();
  const double fps = request.value("fps", 30.0);
  session.video_writer->open((folder / "video.avi").string(), cv::CAP_OPENCV_MJPEG,
                             cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, frame.size(), true);
  if (!session.video_writer->isOpened()) {
    session.video_writer.reset();
    return json{{"error", "VIDEO_WRITER_FAILED"}, {"ok", false}};
  }
  session.video_writer->set(cv::VIDEOWRITER_PROP_QUALITY, kVideoQuality);
  session.video_size = {frame.cols, frame.rows};
  session.events_file.clear();
  // Append mode means that recording into the same folder again extends the journal, while
  // session.json is replaced.
  session.events_file.open(folder / "events.jsonl", std::ios::binary | std::ios::app);
  session.step_lines = 0;
  json reply{{"folder", request.value("folder", std::string())}, {"ok", true}};
  // Video-only recordings must not look like full ones to the caller.
  if (!session.events_file.is_open()) reply["journal"] = false;
  return reply;
}

void stop_recording(Session& session) {
  std::lock_guard<std::mutex> lock(session.record_mutex);
  // Calling this with nothing running does no harm, which both start_recording and the session's
  // destructor count on.
  if (session.video_writer) session.video_writer->release();
  session.video_writer.reset();
  if (session.events_file.is_open()) session.events_file.close();
  session.events_file.clear();
}

json write_record_note(Session& session, const json& request) {
  const json line{{"data", request.contains("data") ? request["data"] : json()},
                  {"note", request.contains("kind") ? request["kind"] : json()}};
  std::lock_guard<std::mutex> lock(session.record_mutex);
  bool written = false;
  if (session.events_file.is_open()) {
    session.events_file << line.dump() << "\r\n";
    session.events_file.flush();
    // Checked after the flush, so a write that fails only on its way to the disk is reported too.
    written = session.events_file.good();
  }
  json reply{{"ok", true}};
  if (!written) reply["journal"] = false;
  return reply;
}

void record_step_line(Session& session, const std::string& step, double latency_ms) {
  std::lock_guard<std::mutex> lock(session.record_mutex);
  // The limit counts step lines alone; notes are still written after it is reached.
  if (!session.events_file.is_open() || session.step_lines > kStepLinesMax) return;
  // Steps with neither a snapshot nor a result are dropped by a plain text search, which spares
  // parsing them. It matches only compact JSON without a space after the colon.
  if (step.find(R"("snapshot":null)") != std::string::npos && step.find(R"("result":null)") != std::string::npos)
    return;
  // With exceptions switched off, bad text gives a discarded value, and the step is skipped.
  json parsed = json::parse(step, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  parsed["latency_ms"] = latency_ms;
  session.events_file << parsed.dump() << "\r\n";
  ++session.step_lines;
  // Flushing in batches saves disk writes; a crash can cost up to the last 19 step lines.
  if (session.step_lines % kStepFlushEvery == 0) session.events_file.flush();
}

}  // namespace arwk
