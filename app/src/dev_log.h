#pragma once
// The development log named by ARWK_DEV_LOG: slow ticks and a status line a second.
#include <cstdint>
#include <cstdio>
#include <string>

#include "worker_controller.h"

namespace arwk::app {

inline constexpr std::int64_t kSlowTickAboveNs = 60'000'000;

// "{:.2}s slow tick {} ms: {}\n"
std::string slow_tick_line(double since_start_s, std::int64_t tick_ns, const std::string& phase_text);
// "{:.1}s state=… mode=… steps=… events=… frame_age=Some(n)|None lock_at=… status=… bad=…\n"
std::string dev_status_line(double since_start_s, const DevStatus& status);

class DevLog {
 public:
  // Opens (creates or empties) the file named by ARWK_DEV_LOG; closed when unset or it fails.
  static DevLog from_environment();
  DevLog() = default;
  DevLog(DevLog&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  DevLog& operator=(DevLog&& o) noexcept {
    std::swap(f_, o.f_);
    return *this;
  }
  ~DevLog() { close(); }
  bool is_open() const { return f_ != nullptr; }
  void write(const std::string& line);
  void close();

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace arwk::app
