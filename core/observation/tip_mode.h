#pragma once

#include <atomic>

namespace arwk {

// Tip rule when camera geometry cannot tell the tip end: 1 = thinner end, else lowest row.
inline constexpr int kTipModeThinEnd = 1;
inline constexpr int kTipModeLowestRow = 0;

// Process-wide tip rule; written by the one- and two-camera engines around an observe step.
inline std::atomic<int> g_tip_mode{kTipModeLowestRow};

// Stores a tip rule for one observe step and stores `on_exit` back on every way out.
class ScopedTipMode {
 public:
  ScopedTipMode(int mode, int on_exit) : on_exit_(on_exit), mode_(mode) { g_tip_mode.store(mode); }
  // Puts the value found at entry back on exit.
  explicit ScopedTipMode(int mode) : on_exit_(g_tip_mode.exchange(mode)), mode_(mode) {}
  ~ScopedTipMode() { g_tip_mode.store(on_exit_); }
  ScopedTipMode(const ScopedTipMode&) = delete;
  ScopedTipMode& operator=(const ScopedTipMode&) = delete;

  // The rule of this step, to hand down to the calls it makes.
  int mode() const { return mode_; }

 private:
  int on_exit_;
  int mode_;
};

}  // namespace arwk
