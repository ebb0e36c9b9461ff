#include <utility>

#include "session/engine_bridge.h"

namespace arwk {

// Until the motion gate decides the cadence, an armed bridge sends every frame.
DetectStepText EngineBridge::detect_step(const cv::Mat& frame, double time) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    latest_frame = frame.clone();
    latest_time = time;
  }
  json step{{"time", time}, {"armed", armed.load()}, {"snapshot", nullptr}, {"result", nullptr}};
  if (armed) {
    step["snapshot"] = {{"epoch", motion.epoch}, {"hand_seen", false}, {"changed", nullptr}};
    json record;
    const cv::Mat registered = register_frame(frame, record);
    step["registration"] = std::move(record);
    json request{{"command", "detect"}, {"time", time}, {"epoch", motion.epoch}, {"hand_seen", false}};
    step["result"] = trim_engine_reply(json::parse(call_engine_with_frames(std::move(request), {registered})));
  }
  DetectStepText out;
  out.engine_called = !step["result"].is_null();
  out.text = step.dump(-1, ' ', false, json::error_handler_t::replace);
  return out;
}

}  // namespace arwk
