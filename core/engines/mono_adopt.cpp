#include "engines/mono.h"

#include <stdexcept>

namespace arwk {

json mono_adopt(OneCameraState&, const json&, const cv::Mat&) {
  throw std::runtime_error("NOT_AVAILABLE: mono_adopt");
}

}  // namespace arwk
