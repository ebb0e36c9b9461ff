// The cloud thread's loop: the controller's commands first, then the session check or
// the heartbeat.
#include <chrono>
#include <thread>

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
      http(std::move(http_)) {}

void disconnect(CloudWorker& worker) {
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->transport_context.reset();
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
  if (auto* finished = std::get_if<CommandFinishedCommand>(&command)) {
    // Without a board link there is nobody to tell.
    log_line("cloud: board command " + finished->request_id + " (" + finished->action + ") finished, no board link");
  }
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
    if (worker.session_token) {
      if (worker.user_id.empty()) {
        if (app_clock::steady_seconds() - worker.last_session_check_s >= kSessionCheckEveryS) heartbeat(worker);
      } else {
        heartbeat_step(worker);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePassMs));
  }
}

}  // namespace arwk::cloud
