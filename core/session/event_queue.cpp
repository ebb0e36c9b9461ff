/*
 * Passes event texts from posting threads to a reader, oldest first, under one mutex.
 */
#include "session/event_queue.h"

#include <algorithm>
#include <string_view>

#include "session/session.h"

namespace arwk {

namespace {
// Step events are recognised by their first bytes, so "type" must be their first key, written
// without spaces.
constexpr std::string_view kStepPrefix = R"({"type":"step")";
}

void post_event(Session& session, std::string event, bool is_step) {
  std::lock_guard<std::mutex> lock(session.event_mutex);
  auto& events = session.events;
  if (events.size() >= kEventQueueLimit) {
    auto oldest_step = std::find_if(events.begin(), events.end(),
                                    [](const std::string& text) { return text.starts_with(kStepPrefix); });
    if (oldest_step != events.end()) events.erase(oldest_step);
  }
  // With 400 other events queued, a new step is dropped, while another kind of event still goes in
  // as number 401.
  if (events.size() >= kEventQueueLimit && is_step) return;
  events.push_back(std::move(event));
}

std::optional<std::string> take_event(Session& session) {
  std::lock_guard<std::mutex> lock(session.event_mutex);
  if (session.events.empty()) return std::nullopt;
  std::string event = std::move(session.events.front());
  session.events.pop_front();
  return event;
}

}  // namespace arwk
