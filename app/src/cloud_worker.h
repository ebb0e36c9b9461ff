#pragma once
// The cloud thread's own state, its loop, and the sign-in, session check and heartbeat
// that run on it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud.h"
#include "https_client.h"
#include "outcome.h"
#include "status.h"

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
};

inline constexpr double kSessionCheckEveryS = 10.0;
inline constexpr double kHeartbeatEveryS = 30.0;
inline constexpr int kIdlePassMs = 50;
inline constexpr const char* kAppVersion = "0.1.12";

// Runs until the command channel closes.
void worker_loop(CloudWorker& worker, CommandChannel& commands);
void handle_command(CloudWorker& worker, CloudCommand& command);

// Ends the board link; forgets the game context.
void disconnect(CloudWorker& worker);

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
