#pragma once
// Helpers of the cloud link tests: temporary folders, captured log lines, a fake clock,
// and running a step as an unprivileged user (root ignores file modes).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app_clock.h"
#include "cloud_log.h"

namespace cloud_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "arwk-cloud-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Collects the lines that the cloud link logs while it lives.
class LogCapture {
 public:
  LogCapture() {
    arwk::cloud::set_log_sink_for_test([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { arwk::cloud::set_log_sink_for_test(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& part) const {
    for (const auto& line : lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A monotonic and a wall clock that move only when told.
class FakeClocks {
 public:
  FakeClocks() {
    arwk::app_clock::set_steady_clock_for_test([this] { return steady_ms_.load() / 1000.0; });
    arwk::app_clock::set_system_clock_for_test(
        [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(wall_ms_.load())); });
  }
  ~FakeClocks() {
    arwk::app_clock::set_steady_clock_for_test(nullptr);
    arwk::app_clock::set_system_clock_for_test(nullptr);
  }
  void advance_ms(long long ms) {
    steady_ms_ += ms;
    wall_ms_ += ms;
  }
  void set_wall_ms(long long ms) { wall_ms_ = ms; }

 private:
  std::atomic<long long> steady_ms_{1'000'000};
  std::atomic<long long> wall_ms_{1'700'000'000'000};
};

// Runs step in a child process, as user nobody when the tests run as root, so that file
// modes hold; the result is the child's exit code (0 for success).
inline int run_unprivileged(const std::filesystem::path& dir, const std::function<int()>& step) {
  if (geteuid() == 0) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (lchown(entry.path().c_str(), 65534, 65534) != 0) return 100;
    }
    if (lchown(dir.c_str(), 65534, 65534) != 0) return 101;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(102);
    _exit(step());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 103;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 104;
}

}  // namespace cloud_test
