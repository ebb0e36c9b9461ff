#pragma once
// The controller's handle on the cloud link, the command channel to the cloud thread, and
// the mutex-guarded state that the cloud thread shares with the controller.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core_session.h"
#include "https_client.h"
#include "media_link.h"
#include "outbox.h"
#include "outcome.h"
#include "status.h"
#include "secret.h"
#include "transport_context.h"
#include "websocket.h"

namespace arwk::cloud {

struct BoardCommand {
  std::string request_id;
  std::string action;
};

struct RemoteSetting {
  std::string name;
  bool enabled = false;
};

// Shared by the controller, the cloud thread and the board media channel; every access
// holds the mutex for one short copy or replacement, never across file or network I/O.
struct CloudState {
  std::mutex mutex;
  std::string user_name;
  std::string status = "Nicht angemeldet";
  std::string last_delivery;
  std::uint64_t pending_count = 0;
  bool signed_in = false;
  bool linked = false;
  bool web_game = false;
  bool login_conflict = false;
  bool session_lost = false;
  std::deque<BoardCommand> board_commands;
  std::deque<RemoteSetting> remote_settings;
  std::optional<TransportContext> transport_context;
  std::optional<std::string> session_token;
  nlohmann::json state_json;
  nlohmann::json cam_state_json;
  std::optional<nlohmann::json> warped_view_json;
};

struct CloudStatus {
  std::string user_name;
  std::string status;
  std::string last_delivery;
  std::uint64_t pending_count = 0;
  bool signed_in = false;
  bool linked = false;
  bool web_game = false;
  bool login_conflict = false;
  bool session_lost = false;
  bool operator==(const CloudStatus&) const = default;
};

struct LoginCommand {
  std::string username;
  Secret password;
  bool force_desktop_transfer = false;
};
struct LogoutCommand {};
struct CommandFinishedCommand {
  std::string request_id;
  std::string action;
  std::string message;
  bool completed = false;
};
using CloudCommand = std::variant<LoginCommand, LogoutCommand, CommandFinishedCommand>;

// Unbounded, many senders, one receiver. Sending fails once the receiver has gone; the
// receiver sees the channel closed once every sender has gone and the queue is empty.
class CommandChannel {
 public:
  enum class Received { Command, Empty, Closed };
  bool send(CloudCommand command);
  Received try_receive(CloudCommand& out);
  void close_sending();
  void close_receiving();
  bool receiver_gone() const;

 private:
  mutable std::mutex mutex_;
  std::deque<CloudCommand> queue_;
  bool senders_gone_ = false;
  bool receiver_gone_ = false;
};

// Closes the sending side when the last copy of the client goes.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<CommandChannel> channel) : channel_(std::move(channel)) {}
  ~CommandSender() { channel_->close_sending(); }
  bool send(CloudCommand command) { return channel_->send(std::move(command)); }
  const std::shared_ptr<CommandChannel>& channel() const { return channel_; }

 private:
  std::shared_ptr<CommandChannel> channel_;
};

// Set by the cloud thread when its loop has returned.
class ThreadDone {
 public:
  void mark();
  bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

struct CloudClient {
  std::shared_ptr<CommandSender> commands;
  std::string hardware_id;
  std::shared_ptr<CloudState> state;
  std::shared_ptr<outbox::Outbox> outbox;
  std::shared_ptr<ThreadDone> thread_done;
};

struct CloudWorker;

// What a test or a development run may replace; every member has the application's default.
struct CloudOptions {
  std::optional<CloudEndpoint> endpoint;    // default: cloud_endpoint()
  WsLimits socket_limits;
  std::function<std::uint32_t()> random;    // back-off jitter; default: seeded from the system
  std::shared_ptr<MediaLink> media;         // default: make_media_link
};

// Starts the cloud thread "arrowmark-cloud" and returns the controller's handle. The thread
// ends when the last copy of the client has gone (or stop closes the channel).
CloudClient start(const std::string& hardware_id, std::shared_ptr<outbox::Outbox> outbox,
                  std::optional<core::CoreSession> core_session);
CloudClient start(const std::string& hardware_id, std::shared_ptr<outbox::Outbox> outbox,
                  std::optional<core::CoreSession> core_session, CloudOptions options);

// Closes the command channel (later commands are dropped) and waits at most `wait` for the
// cloud thread to end; true when it has ended. The board link is closed on the way out.
bool stop(const CloudClient& client, std::chrono::milliseconds wait);

// The controller's side of a remote board command: the outcome goes to the cloud thread.
void finish_board_command(const CloudClient& client, std::string request_id, std::string action, bool completed,
                          std::string message);

// Takes every queued board command (respectively remote setting), oldest first.
std::deque<BoardCommand> take_board_commands(const CloudClient& client);
std::deque<RemoteSetting> take_remote_settings(const CloudClient& client);

// The answers to "get_state" and "get_cam_state", replaced by the controller's tick.
void store_board_state(const CloudClient& client, nlohmann::json state_json, nlohmann::json cam_state_json);
// The calibration data of the board media channel's warped view (the controller stores it
// the first time it is available).
void store_warped_view(const CloudClient& client, nlohmann::json warped_view);

void login(const CloudClient& client, std::string username, Secret password, bool force_desktop_transfer);
void logout(const CloudClient& client);

// The token only while signed in.
std::optional<std::string> session_token(const CloudClient& client);

// For the report writer: the token held in memory while signed in; no file is read.
std::function<std::optional<std::string>()> session_token_provider(const CloudClient& client);

CloudStatus status_snapshot(const CloudClient& client);

// The stored context when it arrived at most 5 s ago and names a game session and a turn.
std::optional<TransportContext> transport_context(const CloudClient& client);

inline constexpr double kContextMaxAgeS = 5.0;

// Builds the message and stores it in the outbox. A failed insert is logged and the
// message kept in memory, to be stored before the next one is sent; the error is returned
// so that the caller can show it.
Status enqueue(const CloudClient& client, const TransportContext& context, std::string_view event_id,
                      std::uint32_t sequence, std::string_view kind, nlohmann::json payload);

// Cloud thread only. The _locked forms run while the caller holds the state's mutex.
void publish_status(CloudWorker& worker, const std::optional<std::string>& status);
void publish_status_locked(CloudWorker& worker, const std::optional<std::string>& status);
void publish_link_status(CloudWorker& worker, bool web_game);
void publish_ack_status(CloudWorker& worker, const std::string& delivery, const std::string& ack_status);

}  // namespace arwk::cloud
