/*
 * Lowers the width ratio asked of a dart's wider end where the board is seen nearly face on.
 */
#include "engines/mono_end_on.h"

#include <algorithm>
#include <cmath>

#include "engines/path_switches.h"
#include "observation/view_geometry.h"

namespace arwk {
namespace {

constexpr const char* kWiderEndPath = "MONO_END_ON_WIDER_END_AT_LESS";
constexpr double kMaxEndOnViewDeg = 25.0;
constexpr double kEndOnWiderRatio = 1.3;

}  // namespace

double mono_wider_end_ratio_seen_end_on(const Matrix3& image_to_board, const cv::Point2d& at, double ratio) {
  if (!path_enabled(kWiderEndPath)) return ratio;
  const double view = board_view_angle_deg(image_to_board, {at.x, at.y});
  // Never raises the ratio: at 20 degrees 1.5 becomes 1.3 and 1.2 stays. An angle that is not
  // finite keeps it too.
  return std::isfinite(view) && view < kMaxEndOnViewDeg ? std::min(ratio, kEndOnWiderRatio) : ratio;
}

}  // namespace arwk
