#pragma once
// The cloud thread's own state, its loop, and the sign-in, session check and heartbeat
// that run on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud.h"
#include "https_client.h"
#include "media_link.h"
#include "outcome.h"
#include "status.h"
#include "websocket.h"

namespace arwk::cloud {

// The one-slot channel through which a heartbeat thread hands back its outcome.
class HeartbeatSlot {
 public:
  enum class Poll { Waiting, Gone, Ready };
  void put(HttpResult result);
  void sender_done();
  Poll poll(HttpResult& out);

 private:
  std::mutex mutex_;
  std::optional<HttpResult> result_;
  bool sender_gone_ = false;
};

// The one outbox message being delivered.
struct InFlight {
  outbox::OutboxRow row;
  double since_s = 0.0;                // taken from the outbox
  std::optional<double> last_send_s;  // absent before the first send
};

struct CloudWorker {
  CloudWorker(std::string hardware_id, std::string transport_session_id, std::optional<std::string> token,
              std::shared_ptr<CloudState> state, std::shared_ptr<outbox::Outbox> outbox,
              std::optional<core::CoreSession> core_session, HttpClient http);

  std::string hardware_id;
  std::string transport_session_id;
  std::string user_id;
  std::string user_name;
  std::optional<std::string> session_token;
  double last_heartbeat_s = 0.0;
  double last_session_check_s = 0.0;
  std::shared_ptr<HeartbeatSlot> heartbeat_result;  // outstanding heartbeat, or none
  std::shared_ptr<CloudState> state;
  std::shared_ptr<outbox::Outbox> outbox;
  std::optional<core::CoreSession> core_session;
  HttpClient http;

  // The board socket (set by cloud::start from its options).
  CloudEndpoint endpoint;
  WsLimits socket_limits;
  std::function<std::uint32_t()> random;
  std::shared_ptr<MediaLink> media;
  std::unique_ptr<WsConnection> socket;
  std::string last_state_text;
  std::string last_cam_state_text;
  std::vector<nlohmann::json> waiting_media;
  std::unique_ptr<MediaChannel> media_channel;
  std::optional<InFlight> in_flight;
  double connected_at_s = 0.0;
  double last_received_s = 0.0;
  double last_context_request_s = 0.0;
  double last_state_sent_s = 0.0;
  double next_attempt_s = 0.0;
  double connection_made_s = 0.0;
  std::uint32_t failure_count = 0;
  bool authenticated = false;
  bool context_received = false;
};

inline constexpr double kSessionCheckEveryS = 10.0;
inline constexpr double kHeartbeatEveryS = 30.0;
inline constexpr int kIdlePassMs = 50;
inline constexpr double kAuthWaitS = 10.0;
inline constexpr double kSilenceS = 30.0;
inline constexpr double kAckWaitS = 15.0;
inline constexpr double kResendEveryS = 1.5;
inline constexpr double kContextRequestEveryS = 1.0;
inline constexpr double kStateEveryS = 1.0;
inline constexpr double kBackoffResetAfterS = 60.0;
inline constexpr std::size_t kWaitingMediaMax = 32;
inline constexpr const char* kBoardPath = "/ws/board";
inline constexpr const char* kAppVersion = "0.1.12";

// Runs until the command channel closes.
void worker_loop(CloudWorker& worker, CommandChannel& commands);
void handle_command(CloudWorker& worker, CloudCommand& command);

// One pass of the loop after the commands: session check or heartbeat, board socket, delivery.
// False when the pass found no board socket open (the loop then pauses).
bool link_pass(CloudWorker& worker);

// Ends the board link: closes the socket, stops the media channel, forgets the message in
// flight and the game context. Failure count, next attempt, session and status stay.
void disconnect(CloudWorker& worker);

// The first message on every connection; "transportGrant" only for the media channel.
nlohmann::json ws_auth_hello(const CloudWorker& worker, const std::string& token,
                             const std::optional<nlohmann::json>& grant);

// Sends on the board socket when one is open; a failure is reported as the link broken.
void ws_send_or_report(CloudWorker& worker, const nlohmann::json& value);

// Ends the link, schedules the next attempt with back-off and shows the message.
void report_connection_error(CloudWorker& worker, const std::string& message);

// The back-off delay after `failures` consecutive failures, with the random number r.
std::uint32_t backoff_delay_ms(std::uint32_t failures, std::uint32_t r);

// Handles one message from the board socket; an error ends the connection with its text.
Status ws_dispatch(CloudWorker& worker, const nlohmann::json& message);

nlohmann::json board_command_result(const std::string& request_id, const std::string& action,
                                    const std::string& status, const std::string& message);

// Stores the controller's outcome of a board command and sends it when the socket is open.
void handle_command_finished(CloudWorker& worker, const CommandFinishedCommand& finished);

nlohmann::json client_identity_fields(const CloudWorker& worker);

// The sign-in body with the password, in a buffer that is cleansed when it goes.
std::unique_ptr<SecretText> login_body(const CloudWorker& worker, const LoginCommand& command);

void sign_in(CloudWorker& worker, const LoginCommand& command);
Status parse_login_response(CloudWorker& worker, const nlohmann::json& reply, const std::string& token);

// The synchronous session check of a stored or kept token.
void heartbeat(CloudWorker& worker);

// Body of the heartbeat thread.
void send_heartbeat(HttpClient http, nlohmann::json body, std::string token, std::shared_ptr<HeartbeatSlot> slot);
// Starts a heartbeat thread when one is due and none is outstanding, or takes its outcome.
void heartbeat_step(CloudWorker& worker);
void evaluate_heartbeat(CloudWorker& worker, const HttpResult& outcome);

void forced_logout(CloudWorker& worker);

}  // namespace arwk::cloud
