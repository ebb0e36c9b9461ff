/*
 * Formats a message with a local timestamp and appends it to the log file, moving a file that has
 * grown too large aside first. The text is built before the lock is taken; the size check, the
 * rename and the append then happen as one step under it. Nothing is kept open between calls, so
 * each line finds the file by path again.
 */
#include "app_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "data_dir.h"

namespace arwk::app {

namespace {
// One writer at a time, so that two threads past the limit never both rotate.
std::mutex& log_mutex() {
  // Built on first use, so logging also works during static initialisation.
  static std::mutex m;
  return m;
}
}  // namespace

std::string log_line_text(int year, int month, int day, int hour, int minute, int second, int ms,
                          std::string_view message) {
  // A four-digit year gives 22 characters, such as "20240305 07:08:09.042 ", well within the
  // buffer.
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "%04d%02d%02d %02d:%02d:%02d.%03d ", year, month, day, hour,
                minute, second, ms);
  std::string line(prefix);
  line.append(message);
  line += '\n';
  return line;
}

void log_line(std::string_view message) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm t{};
  localtime_r(&secs, &t);
  const std::string line =
      log_line_text(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, message);

  std::lock_guard<std::mutex> lock(log_mutex());
  const auto dir = settings::app_data_dir();
  const auto path = dir / "app.log";
  struct stat st {};
  // Checked before the append, so the file can exceed the limit by its last line, and exactly
  // 1,000,000 bytes does not rotate yet. The rename replaces an existing old.log.
  if (::stat(path.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_size) > kLogRotateAboveBytes) {
    ::rename(path.c_str(), (dir / "old.log").c_str());
  }
  // Opened per line in append mode, like the core's logger, so no writer keeps old.log open.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  // write may accept only part of the line, so the rest is sent again from where it stopped.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace arwk::app
