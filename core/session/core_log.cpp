/*
 * Appends time-stamped lines to the log file, opening and closing it for each line. The time is
 * read after the process-wide lock is taken, so lines are stamped in the order in which they are
 * written.
 */
#include "session/core_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "session/platform_folders.h"

namespace arwk {

namespace {
std::mutex g_log_mutex;  // one writer at a time for every session of the process
}

std::string core_log_prefix(const std::tm& t, int ms) {
  char buf[64];
  // std::tm counts years from 1900 and months from 0, so tm_year 125 with tm_mon 0 prints as
  // "202501".
  std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d:%02d.%03d core: ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms);
  return buf;
}

void write_core_log(const std::string& message) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  const std::string folder = data_folder();
  if (folder.empty()) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  // Append mode keeps the existing lines, and binary mode writes "\r\n" unchanged.
  std::FILE* f = std::fopen((folder + "/app.log").c_str(), "ab");
  if (!f) return;
  const std::string line = core_log_prefix(local, ms) + message + "\r\n";
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

}  // namespace arwk
