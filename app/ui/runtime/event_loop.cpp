/*
 * Runs posted closures and due timers on one thread and sleeps between turns, either in the
 * platform's wait hook or on a condition variable. One mutex guards the queue, the timers and the
 * hooks, and it is released before any callback or hook runs, so these may call back into the
 * loop. The wait time comes from run_pending(), and post() and quit() cut it short.
 */
#include "ui/runtime/event_loop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "ui/runtime/clock.h"

namespace arwk::ui {

namespace {
// One condition for all loops without a wake hook, hence notify_all() at the callers: each waiter
// checks its own predicate.
std::condition_variable& wake_cv() {
  static std::condition_variable cv;
  return cv;
}
}  // namespace

EventLoop::EventLoop() : ui_thread_(std::this_thread::get_id()) {}

void EventLoop::set_platform(Platform p) {
  std::lock_guard<std::mutex> lock(mutex_);
  platform_ = std::move(p);
}

bool EventLoop::post(std::function<void()> fn) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
    wake = platform_.wake;
  }
  if (wake) {
    wake();
  } else {
    wake_cv().notify_all();
  }
  return true;
}

std::uint32_t EventLoop::add_timer(double interval_ms, bool repeating, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  // When the counter wraps around, 0 is skipped because it is never a valid id.
  if (next_timer_ == 0) next_timer_ = 1;
  const std::uint32_t id = next_timer_++;
  timers_.push_back({id, interval_ms, repeating, now_ms() + interval_ms, std::move(fn)});
  return id;
}

void EventLoop::remove_timer(std::uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
                timers_.end());
}

double EventLoop::run_pending() {
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closures posted while this batch runs land in the emptied queue and wait for the next turn,
    // so a closure that reposts itself cannot starve the timers.
    posted.swap(posted_);
  }
  for (auto& fn : posted) fn();
  // Due timers run outside the lock, so a timer may add or remove timers.
  const double now = now_ms();
  // Only ids are kept, since a callback may remove a timer that is also due; the lookup below then
  // skips it.
  std::vector<std::uint32_t> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Timer& t : timers_)
      if (t.due_ms <= now) due.push_back(t.id);
  }
  for (std::uint32_t id : due) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
      if (it == timers_.end()) continue;
      // Copied because the callback may remove its own timer or make the vector reallocate while
      // it runs.
      fn = it->fn;
      if (it->repeating) {
        // A late loop skips missed periods instead of running them back to back.
        it->due_ms = std::max(it->due_ms + it->interval_ms, now);
      } else {
        timers_.erase(it);
      }
    }
    if (fn) fn();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Work posted by the callbacks above must not wait for a timer.
  if (!posted_.empty()) return 0;
  double next = -1;
  for (const Timer& t : timers_) {
    const double in = std::max(0.0, t.due_ms - now_ms());
    next = next < 0 ? in : std::min(next, in);
  }
  return next;
}

void EventLoop::run() {
  adopt_current_thread();
  running_ = true;
  // Clears an earlier request, so quit() counts only once run() has started.
  quit_ = false;
  while (!quit_) {
    const double wait_ms = run_pending();
    // A callback may have called quit(); without this check the loop would wait once more.
    if (quit_) break;
    Platform p;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      p = platform_;
    }
    if (p.wait) {
      p.wait(wait_ms);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      auto pred = [this] { return !posted_.empty() || quit_; };
      if (wait_ms < 0) {
        wake_cv().wait(lock, pred);
      } else {
        wake_cv().wait_for(lock, std::chrono::duration<double, std::milli>(wait_ms), pred);
      }
    }
  }
  running_ = false;
}

void EventLoop::quit() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that a waiter cannot miss the change between testing its predicate
    // and falling asleep.
    quit_ = true;
    wake = platform_.wake;
  }
  if (wake) {
    wake();
  } else {
    wake_cv().notify_all();
  }
}

EventLoop& ui_loop() {
  static EventLoop loop;
  return loop;
}

}  // namespace arwk::ui
