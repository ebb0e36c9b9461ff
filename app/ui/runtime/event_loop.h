#pragma once
// The UI thread's loop: closures posted from any thread, timers (the 16 ms frame and
// view-state timers among them) on the UI clock, and the platform's wait for events.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace arwk::ui {

class EventLoop {
 public:
  EventLoop();

  // Thread-safe: runs `fn` on the UI thread at the next turn of the loop.
  bool post(std::function<void()> fn);
  // UI thread: a timer every `interval_ms` (or once); returns its id (never 0).
  std::uint32_t add_timer(double interval_ms, bool repeating, std::function<void()> fn);
  void remove_timer(std::uint32_t id);

  // One turn: posted closures, then the timers that are due on the UI clock. Answers the
  // milliseconds until the next timer (negative: none).
  double run_pending();
  // Runs until quit(): turns, waiting in between through the platform hook.
  void run();
  void quit();
  bool running() const { return running_; }
  bool is_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
  // The thread that runs the loop (the creating one until run() is called).
  void adopt_current_thread() { ui_thread_ = std::this_thread::get_id(); }

  // How the loop waits (at most `timeout_ms`, negative = until woken) and is woken from
  // other threads; the on-screen window installs SDL's, the default sleeps on a condition.
  struct Platform {
    std::function<void(double timeout_ms)> wait;
    std::function<void()> wake;
  };
  void set_platform(Platform p);

 private:
  struct Timer {
    std::uint32_t id;
    double interval_ms;
    bool repeating;
    double due_ms;
    std::function<void()> fn;
  };
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<Timer> timers_;
  std::uint32_t next_timer_ = 1;
  bool running_ = false;
  std::atomic<bool> quit_{false};
  std::thread::id ui_thread_;
  Platform platform_;
};

// The process's UI loop.
EventLoop& ui_loop();

}  // namespace arwk::ui
