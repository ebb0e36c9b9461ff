#include "calibration/calibrate.h"

#include <stdexcept>

namespace arwk {

json calibrate_board(const cv::Mat&, const json&) {
  throw std::runtime_error("NOT_AVAILABLE: calibrate");
}

}  // namespace arwk
