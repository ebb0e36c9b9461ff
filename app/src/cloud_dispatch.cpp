// Messages from the server on the board socket, and the remote board commands.
#include "app_clock.h"
#include "cloud_log.h"
#include "cloud_worker.h"
#include "protocol.h"

namespace arwk::cloud {
namespace {

using nlohmann::json;

constexpr const char* kNotGrantedText = "Cloud hat Arrowmark Brisk für dieses Konto noch nicht freigegeben";
constexpr const char* kAcceptedText = "Am Board empfangen";
constexpr std::size_t kRequestIdMaxChars = 80;
constexpr std::uint64_t kCommandMaxAheadMs = 120'000;

// Returns a reference into object, or to a shared null when the key is absent or object is not an
// object. Lookups can therefore be nested without checks, but the result must not outlive the
// message it came from.
const json& member(const json& object, const char* key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

std::string string_member(const json& object, const char* key) {
  const json& value = member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool valid_request_id(const json& value) {
  if (!value.is_string()) return false;
  const auto& id = value.get_ref<const std::string&>();
  // The size counts bytes, which equals characters here because only ASCII letters, digits and
  // hyphens pass. An id of 80 is accepted, one of 81 is not.
  if (id.empty() || id.size() > kRequestIdMaxChars) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Milliseconds since 1970 when the value is a non-negative integer, else 0.
std::uint64_t expires_at_ms(const json& value) {
  // Tested first because is_number_integer is also true for unsigned values, and those above the
  // signed range would not survive the int64_t read below.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    return v > 0 ? static_cast<std::uint64_t>(v) : 0;
  }
  // Zero lies in the past, so a missing or malformed expiry makes the command count as expired.
  return 0;
}

std::string auth_error_text(const json& reason) {
  if (!reason.is_string()) return "abgelehnt";
  const auto& r = reason.get_ref<const std::string&>();
  if (r == "USER_NOT_IN_PILOT") return "Dieses Konto ist für die Board-Übertragung noch nicht freigeschaltet";
  if (r == "PHONE_VERSION_TOO_OLD" || r == "WEBCAM_VERSION_TOO_OLD" || r == "DESKTOP_VERSION_TOO_OLD") {
    return "Arrowmark Brisk ist auf dem Server noch nicht freigeschaltet oder zu alt – bitte Update installieren";
  }
  // An unknown reason code is shown as the server sent it.
  return r;
}

bool is_board_command(const std::string& type) {
  return type == "engine_start" || type == "engine_stop" || type == "engine_reset" || type == "engine_calibrate";
}

std::string action_of(std::string type) {
  static const std::string prefix = "engine_";
  while (type.compare(0, prefix.size(), prefix) == 0) type.erase(0, prefix.size());
  return type;
}

void handle_media(CloudWorker& worker, const json& message) {
  if (!worker.authenticated) {
    // Media commands that arrive before auth_ok wait here, and handle_auth_ok replays them. Once
    // kWaitingMediaMax are waiting, further ones are dropped.
    if (worker.waiting_media.size() < kWaitingMediaMax) worker.waiting_media.push_back(message);
    return;
  }
  if (!worker.media) return;
  auto answer = worker.media->handle_media_command(message);
  if (answer) ws_send_or_report(worker, *answer);
}

Status handle_auth_ok(CloudWorker& worker, const json& message) {
  const json& version = member(message, "boardTransportVersion");
  const json& grant = member(message, "boardTransportGrant");
  // Only the JSON integer 1 passes; 2, 1.0 and "1" all fail. On failure authenticated stays as it
  // was and no media channel is started.
  bool version_ok = version.is_number_integer() && version.get<std::int64_t>() == 1;
  bool grant_ok = grant.is_string() && !grant.get_ref<const std::string&>().empty();
  if (!version_ok || !grant_ok) return Status::failure(kNotGrantedText);
  // Set before the waiting commands are replayed, otherwise handle_media would put them back into
  // the queue.
  worker.authenticated = true;
  if (worker.media) {
    json hello = ws_auth_hello(worker, worker.session_token.value_or(""), grant);
    // The new channel replaces (and so stops) an earlier one.
    worker.media_channel.reset();
    worker.media_channel = worker.media->start(hello);
  }
  // Asks for the current game context straight away; the answer arrives as a message of the same
  // type and goes to handle_context.
  ws_send_or_report(worker, json{{"type", "board_transport_context"}});
  worker.last_context_request_s = app_clock::steady_seconds();
  std::vector<json> waiting;
  // The list is emptied before the replay, so a command is handed on at most once, even when the
  // link breaks halfway and the rest is dropped.
  waiting.swap(worker.waiting_media);
  for (const auto& command : waiting) {
    if (!worker.socket) break;
    handle_media(worker, command);
  }
  if (!worker.socket) return Status::success();  // the link broke on the way; already reported
  // Taken only after the sends, so the mutex is not held across network I/O. It also means linked
  // is not set for a link that has already broken.
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->linked = true;
  publish_status_locked(worker, "Angemeldet · warte auf Web-Spiel");
  return Status::success();
}

Status handle_ack(CloudWorker& worker, const json& message) {
  // An acknowledgement counts only against the one message in flight; without one it is ignored.
  if (!worker.authenticated || !worker.in_flight) return Status::success();
  // A reference into in_flight, so in_flight may be reset only after the last use of row.
  const outbox::OutboxRow& row = worker.in_flight->row;
  auto status = protocol::match_transport_ack(row.message, message);
  // An acknowledgement that does not match the message is no error; the message stays in flight.
  if (!status) return Status::success();
  std::string status_text(protocol::ack_status_text(*status));
  // The row is acknowledged by its own column, the id it is stored under.
  auto acked = worker.outbox->ack(row.transport_id, status_text);
  // When the outbox cannot record the acknowledgement, in_flight stays set and the error goes to
  // the caller.
  if (!acked) return acked;
  const json& data = member(row.message, "data");
  std::string label = member(data, "segment").is_string() ? string_member(data, "segment")
                                                           : string_member(data, "event");
  // Reads as kind, label, status and optional reason, for example "K L: rejected (R)" for kind K,
  // label L and reason R. The label is the segment when that is a string, else the event.
  std::string delivery = row.kind + " " + label + ": " + status_text;
  const json& reason = member(message, "reason");
  if (reason.is_string()) delivery += " (" + reason.get<std::string>() + ")";
  publish_ack_status(worker, delivery, status_text);
  worker.in_flight.reset();
  // The back-off starts afresh only after an acknowledgement on a connection older than
  // kBackoffResetAfterS, so a link that keeps breaking soon after connecting does not reset it.
  if (app_clock::steady_seconds() - worker.connection_made_s > kBackoffResetAfterS) worker.failure_count = 0;
  return Status::success();
}

Status handle_board_command(CloudWorker& worker, const std::string& type, const json& message) {
  if (!worker.authenticated) return Status::success();
  std::string action = action_of(type);
  const json& id = member(message, "requestId");
  if (!valid_request_id(id)) {
    ws_send_or_report(worker, board_command_result(id.is_string() ? id.get<std::string>() : std::string(), type,
                                                   "failed", "REQUEST_ID_REQUIRED"));
    return Status::success();
  }
  std::string request_id = id.get<std::string>();
  std::uint64_t expires = expires_at_ms(member(message, "expiresAt"));
  std::uint64_t now = protocol::unix_time_ms();
  // The expiry must lie ahead, but by no more than two minutes. With now at 1,000,000, the values
  // 1,000,001 to 1,120,000 pass; 1,000,000 and 1,120,001 are refused. A clock that differs too
  // much from the server's fails here as well.
  if (!(now < expires && expires <= now + kCommandMaxAheadMs)) {
    ws_send_or_report(worker,
                      board_command_result(request_id, action, "failed", "COMMAND_EXPIRED_OR_CLOCK_MISMATCH"));
    return Status::success();
  }
  if (action == "reset" || action == "calibrate") {
    const json& confirmed = member(message, "emptyConfirmed");
    // Reset and calibrate need an explicit true; a missing value, a string or a number counts as
    // not confirmed.
    if (!(confirmed.is_boolean() && confirmed.get<bool>())) {
      ws_send_or_report(worker,
                        board_command_result(request_id, action, "failed", "EMPTY_BOARD_CONFIRMATION_REQUIRED"));
      return Status::success();
    }
  }
  // The outbox decides by user, request id and action whether the command is new, so a repeated
  // request is not carried out twice.
  auto started = worker.outbox->begin_board_command(worker.user_id, request_id, action);
  if (!started) return Status::failure(started.error());
  if (started->is_new) {
    // Sent before the command is queued, so the mutex is not held during the send. A failed send
    // does not stop the command from being queued.
    ws_send_or_report(worker, board_command_result(request_id, action, "accepted", kAcceptedText));
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    worker.state->board_commands.push_back(BoardCommand{request_id, action});
    return Status::success();
  }
  // A repeated request gets the stored reply again. The three fields below are overwritten in any
  // case, so the reply can be matched to the request even when nothing usable was stored.
  json reply = started->reply.is_object() ? started->reply : json::object();
  reply["type"] = "board_command_result";
  reply["requestId"] = request_id;
  reply["action"] = action;
  ws_send_or_report(worker, reply);
  return Status::success();
}

void handle_setting(CloudWorker& worker, const std::string& type, const json& message) {
  const json& enabled = member(message, "enabled");
  // Without a boolean value there is nothing to apply and the message is dropped. Otherwise the
  // message type itself becomes the name of the setting.
  if (!enabled.is_boolean()) return;
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->remote_settings.push_back(RemoteSetting{type, enabled.get<bool>()});
}

void handle_context(CloudWorker& worker, const json& message) {
  if (!worker.authenticated) return;
  TransportContext context;
  context.owner = worker.user_id;
  context.board = worker.hardware_id;
  context.game_session_id = member(message, "gameSessionId");
  context.turn_id = member(message, "turnId");
  // Local monotonic time of arrival; transport_context measures the 5 s limit from it, so the
  // server's clock plays no part.
  context.arrived_s = app_clock::steady_seconds();
  // A null game session means that no web game is running.
  bool web_game = !context.game_session_id.is_null();
  worker.context_received = true;
  bool up_to_date = false;
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    worker.state->transport_context = std::move(context);
  }
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    up_to_date = worker.state->linked && worker.state->web_game == web_game;
  }
  // The context is replaced with each message, but the link status is published only when it
  // changes; otherwise each context would overwrite a status text set in the meantime.
  if (!up_to_date) publish_link_status(worker, web_game);
}

void send_state(CloudWorker& worker, bool camera) {
  if (!worker.authenticated) return;
  json data;
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    // Copies under the lock and sends after it. Until the controller has stored a state, data is
    // null.
    data = camera ? worker.state->cam_state_json : worker.state->state_json;
  }
  ws_send_or_report(worker, json{{"data", std::move(data)}, {"type", camera ? "cam_state" : "state"}});
}

}  // namespace

// The four parameters are all strings, so the compiler does not notice a swapped order.
json board_command_result(const std::string& request_id, const std::string& action, const std::string& status,
                          const std::string& message) {
  return json{{"action", action},
              {"message", message},
              {"requestId", request_id},
              {"status", status},
              {"type", "board_command_result"}};
}

Status ws_dispatch(CloudWorker& worker, const json& message) {
  std::string type = string_member(message, "type");
  // Media commands are sorted out first. Without a media link the plain name check still
  // recognises them, so they do not reach the branches below.
  bool media = worker.media ? worker.media->is_media_command(type) : is_media_command_name(type);
  if (media) {
    handle_media(worker, message);
    return Status::success();
  }
  if (type == "auth_ok") return handle_auth_ok(worker, message);
  if (type == "auth_error") return Status::failure("Cloud-Freigabe: " + auth_error_text(member(message, "reason")));
  if (type == "arwk_ack") return handle_ack(worker, message);
  if (type == "get_state" || type == "get_cam_state") {
    send_state(worker, type == "get_cam_state");
    return Status::success();
  }
  if (is_board_command(type)) return handle_board_command(worker, type, message);
  if (type == "set_miss_surround" || type == "set_diagnostic_reports") {
    handle_setting(worker, type, message);
    return Status::success();
  }
  if (type == "board_transport_context") handle_context(worker, message);
  // Unknown types are ignored and count as success. A failure comes only from a refused sign-on or
  // from the outbox.
  return Status::success();
}

void handle_command_finished(CloudWorker& worker, const CommandFinishedCommand& finished) {
  json result = board_command_result(finished.request_id, finished.action,
                                     finished.completed ? "completed" : "failed", finished.message);
  // The result is stored before it is sent, so it is kept even when the link is down. A storage
  // error is only logged, and the result is still sent.
  if (!worker.user_id.empty()) {
    auto stored = worker.outbox->finish_board_command(worker.user_id, finished.request_id, result);
    if (!stored) log_line("cloud: board command result not stored: " + stored.error());
  }
  if (!worker.socket) return;
  auto sent = ws_send_json(*worker.socket, result);
  if (!sent) report_connection_error(worker, "Cloud-Verbindung unterbrochen");
}

}  // namespace arwk::cloud
