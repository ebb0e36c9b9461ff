// The board socket's hello, sending on it, and what happens when the link breaks.
#include <algorithm>
#include <limits>

#include "app_clock.h"
#include "cloud_log.h"
#include "cloud_worker.h"

namespace arwk::cloud {

using nlohmann::json;

namespace {
constexpr std::uint32_t kBackoffBaseMs = 1'000;
constexpr std::uint32_t kBackoffMaxDoublings = 5;
constexpr std::uint32_t kBackoffCapMs = 30'000;
}  // namespace

json ws_auth_hello(const CloudWorker& worker, const std::string& token, const std::optional<json>& grant) {
  json hello = json::object();
  hello["appVersion"] = kAppVersion;
  hello["clientKind"] = "webcam-desktop";
  hello["token"] = token;
  hello["transportCapabilities"] = json::array({"board-service-v1", "media-fanout-v1"});
  if (grant) hello["transportGrant"] = *grant;
  hello["transportOnly"] = true;
  hello["transportOwner"] = "board";
  hello["transportSession"] = worker.transport_session_id;
  hello["type"] = "auth";
  return hello;
}

void ws_send_or_report(CloudWorker& worker, const json& value) {
  if (!worker.socket) return;
  auto sent = ws_send_json(*worker.socket, value);
  if (!sent) {
    log_line("cloud: board socket send failed: " + sent.error());
    report_connection_error(worker, "Cloud-Verbindung unterbrochen");
  }
}

std::uint32_t backoff_delay_ms(std::uint32_t failures, std::uint32_t r) {
  std::uint32_t base = kBackoffBaseMs << std::min(failures, kBackoffMaxDoublings);
  std::uint32_t delay = base * 3 / 4 + r % ((base / 2) | 1u);
  return std::min(delay, kBackoffCapMs);
}

void report_connection_error(CloudWorker& worker, const std::string& message) {
  disconnect(worker);
  std::uint32_t r = worker.random ? worker.random() : 0;
  std::uint32_t delay = backoff_delay_ms(worker.failure_count, r);
  worker.next_attempt_s = app_clock::steady_seconds() + delay / 1000.0;
  if (worker.failure_count < std::numeric_limits<std::uint32_t>::max()) ++worker.failure_count;
  log_line("cloud: board link: " + message + " (next attempt in " + std::to_string(delay) + " ms)");
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->linked = false;
  worker.state->web_game = false;
  publish_status_locked(worker, message);
}

void disconnect(CloudWorker& worker) {
  std::unique_ptr<WsConnection> socket = std::move(worker.socket);
  if (socket) socket->close();
  socket.reset();
  worker.media_channel.reset();
  worker.waiting_media.clear();
  worker.authenticated = false;
  worker.context_received = false;
  worker.in_flight.reset();
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->transport_context.reset();
}

}  // namespace arwk::cloud
