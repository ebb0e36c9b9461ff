/*
 * Formats the development log's lines and writes them to an optional file. Without an open file,
 * write and close do nothing, so callers need not check first.
 */
#include "dev_log.h"

#include <cstdlib>

#include "text_format.h"

namespace arwk::app {

std::string slow_tick_line(double since_start_s, std::int64_t tick_ns, const std::string& phase_text) {
  // Whole milliseconds, rounded down: 60'999'999 ns shows as 60.
  return fmt("{:.2}s slow tick {} ms: {}\n", since_start_s, tick_ns / 1'000'000, phase_text);
}

std::string dev_status_line(double since_start_s, const DevStatus& s) {
  const std::string age = s.frame_age_ms ? "Some(" + std::to_string(*s.frame_age_ms) + ")" : std::string("None");
  const std::string middle = fmt("state={} mode={} steps={} events={} frame_age={} lock_at={} status={}",
                                 s.camera_state, s.phase, s.steps, s.events, age, s.lock_at, s.status);
  return fmt("{:.1}s {} bad={}\n", since_start_s, middle, s.bad);
}

DevLog DevLog::from_environment() {
  DevLog log;
  if (const char* path = std::getenv("ARWK_DEV_LOG"); path && *path) log.f_ = std::fopen(path, "wb");
  return log;
}

void DevLog::write(const std::string& line) {
  if (!f_) return;
  std::fwrite(line.data(), 1, line.size(), f_);
  // Flushed per call, so lines already written survive a crash of the process.
  std::fflush(f_);
}

void DevLog::close() {
  if (f_) std::fclose(f_);
  // Makes a second close, such as the destructor's, do nothing.
  f_ = nullptr;
}

}  // namespace arwk::app
