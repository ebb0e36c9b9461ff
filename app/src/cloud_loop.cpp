// The cloud thread's loop: the controller's commands first, then the session check or the
// heartbeat, the board socket, the state push and the delivery of the outbox.
#include <chrono>

#include "app_clock.h"
#include "cloud_log.h"
#include "cloud_worker.h"
#include "session_file.h"

namespace arwk::cloud {

CloudWorker::CloudWorker(std::string hardware_id_, std::string transport_session_id_,
                         std::optional<std::string> token, std::shared_ptr<CloudState> state_,
                         std::shared_ptr<outbox::Outbox> outbox_, std::optional<core::CoreSession> core_session_,
                         HttpClient http_)
    : hardware_id(std::move(hardware_id_)),
      transport_session_id(std::move(transport_session_id_)),
      session_token(std::move(token)),
      last_heartbeat_s(app_clock::steady_seconds()),
      last_session_check_s(last_heartbeat_s),
      state(std::move(state_)),
      outbox(std::move(outbox_)),
      core_session(std::move(core_session_)),
      http(std::move(http_)),
      endpoint(http.endpoint()) {
  double now = last_heartbeat_s;
  connected_at_s = last_received_s = last_context_request_s = last_state_sent_s = now;
  next_attempt_s = connection_made_s = now;
}

void handle_command(CloudWorker& worker, CloudCommand& command) {
  if (auto* login = std::get_if<LoginCommand>(&command)) {
    sign_in(worker, *login);
    login->password = Secret();
    return;
  }
  if (std::holds_alternative<LogoutCommand>(command)) {
    disconnect(worker);
    worker.session_token.reset();
    worker.user_id.clear();
    worker.user_name.clear();
    auto written = settings::write_session(std::nullopt);
    if (!written) log_line("cloud: session.txt not deleted: " + written.error());
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    CloudState& s = *worker.state;
    s.user_name.clear();
    s.status = "Abgemeldet";
    s.last_delivery.clear();
    s.pending_count = 0;
    s.signed_in = s.linked = s.web_game = s.login_conflict = s.session_lost = false;
    publish_status_locked(worker, std::nullopt);
    return;
  }
  if (auto* finished = std::get_if<CommandFinishedCommand>(&command)) handle_command_finished(worker, *finished);
}

namespace {

using nlohmann::json;

void connect_board(CloudWorker& worker) {
  worker.authenticated = false;
  worker.context_received = false;
  worker.in_flight.reset();
  worker.last_state_text.clear();
  worker.last_cam_state_text.clear();
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    worker.state->linked = false;
    worker.state->web_game = false;
    publish_status_locked(worker, "Cloud wird verbunden …");
  }
  auto connected = ws_connect(worker.endpoint, kBoardPath, worker.socket_limits);
  if (!connected) {
    report_connection_error(worker, connected.error());
    return;
  }
  std::unique_ptr<WsConnection> socket = std::move(connected.value());
  auto sent = ws_send_json(*socket, ws_auth_hello(worker, worker.session_token.value_or(""), std::nullopt));
  if (!sent) {
    socket->close();
    log_line("cloud: auth hello not sent: " + sent.error());
    report_connection_error(worker, "Cloud-Verbindung unterbrochen");
    return;
  }
  worker.socket = std::move(socket);
  double now = app_clock::steady_seconds();
  worker.connected_at_s = now;
  worker.last_received_s = now;
  worker.connection_made_s = now;
}

// Reads at most one message; the failure text, if any.
std::optional<std::string> read_one(CloudWorker& worker) {
  WsRead got = worker.socket->read();
  switch (got.event) {
    case WsEvent::Timeout:
      return std::nullopt;
    case WsEvent::Text: {
      worker.last_received_s = app_clock::steady_seconds();
      json message = json::parse(got.data, nullptr, false);
      if (message.is_discarded()) message = nullptr;
      auto handled = ws_dispatch(worker, message);
      if (!handled) return handled.error();
      return std::nullopt;
    }
    case WsEvent::Closed:
      return std::string("Cloud-Verbindung geschlossen");
    case WsEvent::Binary:
    case WsEvent::Control: {
      worker.last_received_s = app_clock::steady_seconds();
      auto flushed = worker.socket->flush();
      if (!flushed) return flushed.error();
      return std::nullopt;
    }
    case WsEvent::Error:
      break;
  }
  return got.error;
}

void push_state(CloudWorker& worker) {
  json state, cam_state;
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    state = worker.state->state_json;
    cam_state = worker.state->cam_state_json;
  }
  std::string state_text = state.dump();
  double now = app_clock::steady_seconds();
  if (state_text == worker.last_state_text && now - worker.last_state_sent_s < kStateEveryS) return;
  ws_send_or_report(worker, json{{"data", state}, {"type", "state"}});
  if (!worker.socket) return;
  std::string cam_text = cam_state.dump();
  if (cam_text != worker.last_cam_state_text) {
    ws_send_or_report(worker, json{{"data", cam_state}, {"type", "cam_state"}});
    if (!worker.socket) return;
  }
  worker.last_state_text = std::move(state_text);
  worker.last_cam_state_text = std::move(cam_text);
  worker.last_state_sent_s = now;
}

// Sends the message in flight (or takes the next one); the failure text of the outbox, if any.
std::optional<std::string> deliver(CloudWorker& worker) {
  double now = app_clock::steady_seconds();
  if (worker.in_flight) {
    const auto& last = worker.in_flight->last_send_s;
    if (last && now - *last < kResendEveryS) return std::nullopt;
  } else {
    auto next = worker.outbox->next_pending(worker.user_id, worker.hardware_id);
    if (!next) return next.error();
    if (!next.value()) return std::nullopt;
    worker.in_flight = InFlight{std::move(*next.value()), now, std::nullopt};
  }
  worker.in_flight->last_send_s = now;
  std::string transport_id = worker.in_flight->row.transport_id;
  ws_send_or_report(worker, worker.in_flight->row.message);
  if (!worker.socket) return std::nullopt;  // reported already
  auto marked = worker.outbox->mark_attempt(transport_id);
  if (!marked) return marked.error();
  return std::nullopt;
}

void publish_pending_count(CloudWorker& worker) {
  std::uint64_t count = worker.outbox->pending_count(worker.user_id, worker.hardware_id);
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  if (worker.state->pending_count == count) return;
  worker.state->pending_count = count;
  publish_status_locked(worker, std::nullopt);
}

void socket_pass(CloudWorker& worker) {
  double now = app_clock::steady_seconds();
  std::optional<std::string> failure;
  if (!worker.authenticated && now - worker.connected_at_s > kAuthWaitS) {
    failure = "Cloud-Freigabe fehlt";
  } else if (now - worker.last_received_s > kSilenceS) {
    failure = "Cloud antwortet nicht";
  } else if (worker.in_flight && now - worker.in_flight->since_s >= kAckWaitS) {
    failure = "Cloud bestätigt den Wurf nicht · Verbindung wird erneuert";
  } else {
    failure = read_one(worker);
  }
  if (!failure && worker.socket && worker.authenticated) {
    if (worker.media_channel) worker.media_channel->set_token(worker.session_token.value_or(""));
    if (app_clock::steady_seconds() - worker.last_context_request_s >= kContextRequestEveryS) {
      ws_send_or_report(worker, json{{"type", "board_transport_context"}});
      worker.last_context_request_s = app_clock::steady_seconds();
    }
    if (worker.socket) push_state(worker);
    std::optional<std::string> outbox_failure;
    if (worker.socket && worker.context_received) outbox_failure = deliver(worker);
    if (outbox_failure) {
      failure = outbox_failure;
    } else if (worker.socket) {
      publish_pending_count(worker);
    }
  }
  // A failure that already ended the link (a failed send) was reported then.
  if (failure && worker.socket) report_connection_error(worker, *failure);
}

}  // namespace

bool link_pass(CloudWorker& worker) {
  if (!worker.session_token) return worker.socket != nullptr;
  if (worker.user_id.empty()) {
    if (app_clock::steady_seconds() - worker.last_session_check_s >= kSessionCheckEveryS) heartbeat(worker);
    return worker.socket != nullptr;
  }
  heartbeat_step(worker);
  if (!worker.session_token || worker.user_id.empty()) return worker.socket != nullptr;
  if (!worker.socket) {
    if (app_clock::steady_seconds() >= worker.next_attempt_s) connect_board(worker);
  } else {
    socket_pass(worker);
  }
  return worker.socket != nullptr;
}

void worker_loop(CloudWorker& worker, CommandChannel& commands) {
  if (worker.session_token) {
    publish_status(worker, "Sitzung wird geprüft …");
    heartbeat(worker);
  }
  for (;;) {
    CloudCommand command;
    switch (commands.try_receive(command)) {
      case CommandChannel::Received::Command:
        handle_command(worker, command);
        continue;
      case CommandChannel::Received::Closed:
        disconnect(worker);
        return;
      case CommandChannel::Received::Empty:
        break;
    }
    if (!link_pass(worker)) app_clock::sleep_for(std::chrono::milliseconds(kIdlePassMs));
  }
}

}  // namespace arwk::cloud
