#include "engines/single_view_dart.h"

#include "engines/position_unresolved.h"

namespace arwk {

// Placeholder until the single-view checks land: no dart is accepted.
json locate_single_view_dart(OneCameraState&, json result, const json&, const json&,
                             const cv::Mat&, const cv::Mat&, const cv::Mat&, const cv::Mat&,
                             const Point2d&, bool, bool, int, bool) {
  return mark_position_unresolved(result, "NO_DART_SHAFT");
}

}  // namespace arwk
