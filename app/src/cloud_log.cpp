/*
 * Hands each log line to the test sink when one is set, else to the application log.
 */
#include "cloud_log.h"

#include <mutex>

#include "app_log.h"

namespace arwk::cloud {
namespace {

std::mutex g_sink_mutex;
std::function<void(const std::string&)> g_sink;

}  // namespace

void log_line(std::string_view message) {
  {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (g_sink) {
      // Runs with the mutex held, so a sink that calls log_line itself would deadlock.
      g_sink(std::string(message));
      return;
    }
  }
  app::log_line(message);
}

void set_log_sink_for_test(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = std::move(sink);
}

}  // namespace arwk::cloud
