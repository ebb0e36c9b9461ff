/*
 * Starts the cloud thread and gives the controller its side of the link. Commands travel to the
 * thread through CommandChannel; what comes back lies in CloudState, where the controller copies
 * or swaps it out under the mutex. Once worker_loop returns, the thread stops receiving, releases
 * the worker and marks ThreadDone, which stop waits for. The publish functions at the end derive
 * the shared sign-in fields from the worker's own.
 */
#include "cloud.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <random>
#include <thread>

#include "app_clock.h"
#include "cloud_log.h"
#include "cloud_worker.h"
#include "protocol.h"
#include "session_file.h"
#include "uuid.h"

namespace arwk::cloud {

// False means the command was dropped because the receiver has gone; true means only that it is
// queued, not that it was carried out.
bool CommandChannel::send(CloudCommand command) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (receiver_gone_) return false;
  queue_.push_back(std::move(command));
  return true;
}

CommandChannel::Received CommandChannel::try_receive(CloudCommand& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The queue is looked at before senders_gone_, so commands queued before the close are still
  // handed out and Closed appears only once they are used up.
  if (!queue_.empty()) {
    out = std::move(queue_.front());
    queue_.pop_front();
    return Received::Command;
  }
  return senders_gone_ ? Received::Closed : Received::Empty;
}

void CommandChannel::close_sending() {
  std::lock_guard<std::mutex> lock(mutex_);
  senders_gone_ = true;
}

void CommandChannel::close_receiving() {
  std::lock_guard<std::mutex> lock(mutex_);
  receiver_gone_ = true;
  // Waiting commands are destroyed here, a login's password among them, and not only when the last
  // reference to the channel goes.
  queue_.clear();
}

bool CommandChannel::receiver_gone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_gone_;
}

void ThreadDone::mark() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  // The mutex is free by now, so a woken waiter can take it at once. The cloud thread holds its
  // own reference to this object, which keeps changed_ alive even if the waiter has let go of the
  // client.
  changed_.notify_all();
}

bool ThreadDone::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers a mark made before the wait began as well as spurious wake-ups.
  return changed_.wait_for(lock, timeout, [this] { return done_; });
}

CloudClient start(const std::string& hardware_id, std::shared_ptr<outbox::Outbox> outbox,
                  std::optional<core::CoreSession> core_session) {
  return start(hardware_id, std::move(outbox), std::move(core_session), CloudOptions{});
}

CloudClient start(const std::string& hardware_id, std::shared_ptr<outbox::Outbox> outbox,
                  std::optional<core::CoreSession> core_session, CloudOptions options) {
  auto state = std::make_shared<CloudState>();
  auto channel = std::make_shared<CommandChannel>();
  CloudEndpoint endpoint = options.endpoint ? *options.endpoint : cloud_endpoint();
  HttpClient http(endpoint);
  std::string transport_session_id = new_uuid_v4();
  std::optional<std::string> token = settings::read_session();
  // The media link is made while core_session still holds its value; the worker's constructor call
  // below moves it away.
  std::shared_ptr<MediaLink> media = options.media ? options.media : make_media_link(state, core_session, endpoint);
  auto worker = std::make_shared<CloudWorker>(hardware_id, transport_session_id, std::move(token), state, outbox,
                                              std::move(core_session), std::move(http));
  worker->socket_limits = options.socket_limits;
  worker->media = std::move(media);
  if (options.random) {
    worker->random = std::move(options.random);
  } else {
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    worker->random = [engine] { return static_cast<std::uint32_t>((*engine)()); };
  }
  auto done = std::make_shared<ThreadDone>();
  std::thread([worker, channel, done]() mutable {
    // Linux allows 15 characters plus the terminating null for a thread name, and this one has
    // exactly 15; a longer name would be refused.
    pthread_setname_np(pthread_self(), "arrowmark-cloud");
    worker_loop(*worker, *channel);
    channel->close_receiving();
    // A heartbeat still under way gets a moment to finish before the thread reports its end.
    for (int i = 0; i < 100 && worker->heartbeat_result; ++i) {
      HttpResult ignored;
      if (worker->heartbeat_result->poll(ignored) != HeartbeatSlot::Poll::Waiting) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Gives up the thread's reference before the mark, so that the worker's resources are not
    // released by this thread after stop has reported the end.
    worker.reset();
    // The TLS library's state of this thread goes now, not in the thread's exit after the mark.
    OPENSSL_thread_stop();
    done->mark();
  }).detach();
  // The thread holds the channel but not the CommandSender. If it held the sender too, the
  // sender's destructor could not run when the last client copy goes, and the channel would stay
  // open.
  return CloudClient{std::make_shared<CommandSender>(channel), hardware_id, state, outbox, done};
}

bool stop(const CloudClient& client, std::chrono::milliseconds wait) {
  client.commands->channel()->close_sending();
  // On a timeout the result is false and the detached thread goes on by itself; it owns references
  // to all it uses.
  return client.thread_done->wait_for(wait);
}

void finish_board_command(const CloudClient& client, std::string request_id, std::string action, bool completed,
                          std::string message) {
  client.commands->send(CommandFinishedCommand{std::move(request_id), std::move(action), std::move(message), completed});
}

std::deque<BoardCommand> take_board_commands(const CloudClient& client) {
  std::deque<BoardCommand> out;
  std::lock_guard<std::mutex> lock(client.state->mutex);
  // Swapping with an empty queue keeps the lock short and hands each entry out once.
  out.swap(client.state->board_commands);
  return out;
}

std::deque<RemoteSetting> take_remote_settings(const CloudClient& client) {
  std::deque<RemoteSetting> out;
  std::lock_guard<std::mutex> lock(client.state->mutex);
  out.swap(client.state->remote_settings);
  return out;
}

void store_board_state(const CloudClient& client, nlohmann::json state_json, nlohmann::json cam_state_json) {
  std::lock_guard<std::mutex> lock(client.state->mutex);
  client.state->state_json = std::move(state_json);
  client.state->cam_state_json = std::move(cam_state_json);
}

void store_warped_view(const CloudClient& client, nlohmann::json warped_view) {
  std::lock_guard<std::mutex> lock(client.state->mutex);
  client.state->warped_view_json = std::move(warped_view);
}

void login(const CloudClient& client, std::string username, Secret password, bool force_desktop_transfer) {
  // A cloud thread that has ended drops the command.
  client.commands->send(LoginCommand{std::move(username), std::move(password), force_desktop_transfer});
}

void logout(const CloudClient& client) { client.commands->send(LogoutCommand{}); }

std::optional<std::string> session_token(const CloudClient& client) {
  std::lock_guard<std::mutex> lock(client.state->mutex);
  if (!client.state->signed_in) return std::nullopt;
  return client.state->session_token;
}

std::function<std::optional<std::string>()> session_token_provider(const CloudClient& client) {
  // The weak reference lets the returned function outlive the client without keeping the state
  // alive; once the state has gone it yields nullopt.
  std::weak_ptr<CloudState> weak = client.state;
  return [weak]() -> std::optional<std::string> {
    auto state = weak.lock();
    if (!state) return std::nullopt;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->signed_in) return std::nullopt;
    return state->session_token;
  };
}

CloudStatus status_snapshot(const CloudClient& client) {
  const CloudState& s = *client.state;
  std::lock_guard<std::mutex> lock(client.state->mutex);
  // Positional initialisation: the order must match the fields of CloudStatus. The five flags at
  // the end are all bool, so a swapped pair would still compile.
  return CloudStatus{s.user_name, s.status,         s.last_delivery,  s.pending_count, s.signed_in,
                     s.linked,    s.web_game,       s.login_conflict, s.session_lost};
}

std::optional<TransportContext> transport_context(const CloudClient& client) {
  std::optional<TransportContext> context;
  {
    std::lock_guard<std::mutex> lock(client.state->mutex);
    context = client.state->transport_context;
  }
  // handle_context stores a context even when its ids are null, which is how the end of a web game
  // arrives, so the ids are tested here. An age of exactly 5.0 s still passes, 5.1 s does not.
  if (!context || context->game_session_id.is_null() || context->turn_id.is_null()) return std::nullopt;
  if (app_clock::steady_seconds() - context->arrived_s > kContextMaxAgeS) return std::nullopt;
  return context;
}

Status enqueue(const CloudClient& client, const TransportContext& context, std::string_view event_id,
                      std::uint32_t sequence, std::string_view kind, nlohmann::json payload) {
  auto message = protocol::transport_message(context, event_id, sequence, kind, std::move(payload));
  // Owner and board come from the context, so the message is filed under the account that was
  // signed in when the context arrived.
  auto stored = client.outbox->store(context.owner, context.board, message);
  if (!stored) log_line("outbox: " + stored.error() + " (message kept in memory: " + std::string(kind) + " " +
                        std::string(event_id) + ")");
  return stored;
}

void publish_status_locked(CloudWorker& worker, const std::optional<std::string>& status) {
  CloudState& s = *worker.state;
  // Without a status the shown text stays and only the sign-in fields are refreshed.
  if (status) s.status = *status;
  // A token alone is not enough: one read from the session file counts as signed in only after a
  // reply has supplied the user id.
  s.signed_in = worker.session_token.has_value() && !worker.user_id.empty();
  if (!worker.user_name.empty()) s.user_name = worker.user_name;
  s.session_token = worker.session_token;
}

void publish_status(CloudWorker& worker, const std::optional<std::string>& status) {
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  publish_status_locked(worker, status);
}

void publish_link_status(CloudWorker& worker, bool web_game) {
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->linked = true;
  worker.state->web_game = web_game;
  publish_status_locked(worker, web_game ? "Mit Web-Spiel verbunden" : "Angemeldet · warte auf Web-Spiel");
}

void publish_ack_status(CloudWorker& worker, const std::string& delivery, const std::string& ack_status) {
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->last_delivery = delivery;
  // Only a rejection replaces the status text; other outcomes show in last_delivery alone.
  if (ack_status == "rejected") {
    publish_status_locked(worker, "Wurf benötigt Prüfung in der Cloud");
  } else {
    publish_status_locked(worker, std::nullopt);
  }
}

}  // namespace arwk::cloud
