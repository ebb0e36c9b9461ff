#pragma once

#include <array>
#include <atomic>

namespace arwk {

// Process-wide values shared by every engine of the process.
using RingRadii = std::array<double, 6>;  // bull, outer bull, treble in/out, double in/out (mm)

inline constexpr RingRadii kDefaultRingRadiiMm{7.0, 17.0, 97.0, 107.0, 160.0, 170.0};
inline constexpr const char* kDefaultRingProfile = "LEGACY_ENGINE_RINGS_7_17_97_107_160_170";
inline constexpr double kBoardRadiusMm = 170.0;
inline constexpr double kMissRadiusDefaultMm = 240.0;

// The six radii are read and replaced as a whole, under a lock.
RingRadii ring_radii();
void store_ring_radii(const RingRadii& radii);

inline std::atomic<bool> g_dart_3d{true};
inline std::atomic<double> g_miss_radius_mm{kMissRadiusDefaultMm};

// Measured searches of the engine call that runs on this thread: the call entry resets it,
// and a reply reads it, so engines on other threads do not disturb the count.
inline thread_local std::atomic<int> g_measured_searches{0};

// The counter a measured search adds to: this thread's, or while a MeasuredSearchScope is
// open, the counter of the call that handed out the task.
std::atomic<int>& measured_search_counter();

// Makes camera-worker tasks count into the calling engine call's counter:
// capture `&measured_search_counter()` when the task is made, open the scope in the task.
class MeasuredSearchScope {
 public:
  explicit MeasuredSearchScope(std::atomic<int>* counter);
  ~MeasuredSearchScope();
  MeasuredSearchScope(const MeasuredSearchScope&) = delete;
  MeasuredSearchScope& operator=(const MeasuredSearchScope&) = delete;

 private:
  std::atomic<int>* previous_;
};
inline const double g_board_radius_mm = kBoardRadiusMm;

}  // namespace arwk
