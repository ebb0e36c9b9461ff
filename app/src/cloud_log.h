#pragma once
// The one place where the cloud link, the protocol and the outbox write to the application log.
#include <functional>
#include <string>
#include <string_view>

namespace arwk::cloud {

// One log line, without a trailing line feed; callable from any thread.
void log_line(std::string_view message);

// Tests see the lines through a sink of their own; an empty function restores the log.
void set_log_sink_for_test(std::function<void(const std::string&)> sink);

}  // namespace arwk::cloud
