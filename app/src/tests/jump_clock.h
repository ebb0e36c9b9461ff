#pragma once
// The real monotonic clock plus everything that the application's sleeps asked for: a sleep
// returns at once and moves the clock on, so back-off and pauses pass immediately while the
// sockets stay real.
#include <atomic>
#include <chrono>
#include <thread>

#include "app_clock.h"

namespace cloud_test {

class JumpClock {
 public:
  JumpClock() {
    arwk::app_clock::set_steady_clock_for_test([this] {
      auto real = std::chrono::steady_clock::now() - origin_;
      return std::chrono::duration<double>(real).count() + jumped_ms_.load() / 1000.0;
    });
    arwk::app_clock::set_sleep_for_test([this](std::chrono::milliseconds duration) {
      jumped_ms_ += duration.count();
      sleeps_++;
      std::this_thread::yield();  // lets other threads run
    });
  }
  ~JumpClock() {
    arwk::app_clock::set_sleep_for_test(nullptr);
    arwk::app_clock::set_steady_clock_for_test(nullptr);
  }
  long long jumped_ms() const { return jumped_ms_.load(); }
  long long sleeps() const { return sleeps_.load(); }

 private:
  std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now() - std::chrono::hours(1);
  std::atomic<long long> jumped_ms_{0};
  std::atomic<long long> sleeps_{0};
};

}  // namespace cloud_test
