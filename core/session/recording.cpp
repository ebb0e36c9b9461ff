#include "session/recording.h"

#include "session/session.h"

namespace arwk {

void stop_recording(Session& session) {
  std::lock_guard<std::mutex> lock(session.record_mutex);
  if (session.video_writer) session.video_writer->release();
  session.video_writer.reset();
  if (session.events_file.is_open()) session.events_file.close();
}

// Recording starts nowhere yet, so there is no step line to write.
void record_step_line(Session& session, const std::string& step, double latency_ms) {
  (void)session;
  (void)step;
  (void)latency_ms;
}

}  // namespace arwk
