#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace arwk {

struct Session;

// Step events never take the queue beyond this; other events are never dropped.
constexpr std::size_t kEventQueueLimit = 400;

// Appends an event: at the limit the oldest step event makes room, and a new step
// event is dropped when no step event could be removed.
void post_event(Session& session, std::string event, bool is_step);

// Removes and returns the oldest event.
std::optional<std::string> take_event(Session& session);

}  // namespace arwk
