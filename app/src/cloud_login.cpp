// Sign-in, session check, heartbeat and forced sign-out of the cloud thread.
#include <thread>

#include "app_clock.h"
#include "cloud_log.h"
#include "cloud_worker.h"
#include "session_file.h"

namespace arwk::cloud {
namespace {

using nlohmann::json;

constexpr const char* kLoginPath = "/api/login";
constexpr const char* kHeartbeatPath = "/api/heartbeat";

constexpr const char* kWrongPasswordText = "Benutzername oder Passwort falsch.";
constexpr const char* kOtherDeviceText =
    "Dein Konto ist noch auf einem anderen Board-Gerät angemeldet (Board-PC oder Handy). Pro Konto ist nur ein "
    "Board aktiv – du kannst die Sitzung dort beenden und hier weitermachen.";
constexpr const char* kSessionInvalidText = "Bitte anmelden – die gespeicherte Sitzung gilt nicht mehr.";
constexpr const char* kForcedLogoutText =
    "Abgemeldet: Dein Konto wird jetzt auf einem anderen Board-Gerät genutzt (Board-PC oder Handy). Pro Konto ist "
    "nur ein Board aktiv.";

// The shared null makes nested lookups possible; the returned reference is valid only as long as
// object is.
const json& member(const json& object, const char* key) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// A missing or non-boolean value counts as not locked.
bool locked(const json& reply) {
  const json& value = member(reply, "locked");
  return value.is_boolean() && value.get<bool>();
}

// A missing user or status yields null, which differs from "active", so an incomplete reply counts
// as inactive.
bool active(const json& reply) { return member(member(reply, "user"), "status") == json("active"); }

// Only these answers mean that the server no longer accepts the session. Network failures and
// other codes, such as 500, leave the user signed in.
bool ends_session(const RequestError& error) {
  return error.is_status(401) || error.is_status(403) || error.is_status(409);
}

// Called with nullopt when the session has ended. A failed write is only logged: the session in
// memory goes on as decided.
void store_session(const std::optional<std::string>& token) {
  auto written = settings::write_session(token);
  if (!written) log_line("cloud: session.txt not written: " + written.error());
}

}  // namespace

json client_identity_fields(const CloudWorker& worker) {
  return json{{"app_version", kAppVersion}, {"client_type", "desktop"}, {"hardware_id", worker.hardware_id}};
}

// The text is written by hand into one buffer because a json object and its dump would hold
// further copies of the password.
std::unique_ptr<SecretText> login_body(const CloudWorker& worker, const LoginCommand& command) {
  const std::string& password = command.password.reveal();
  // Escaping grows a byte to at most six; reserved up front, the buffer never moves.
  std::size_t capacity = 160 + 6 * (password.size() + command.username.size() + worker.hardware_id.size());
  auto body = std::make_unique<SecretText>(capacity);
  std::string& out = body->text();
  out.append(R"({"app_version":)");
  append_json_string(out, kAppVersion);
  out.append(R"(,"client_type":"desktop","force_desktop_transfer":)");
  out.append(command.force_desktop_transfer ? "true" : "false");
  out.append(R"(,"hardware_id":)");
  append_json_string(out, worker.hardware_id);
  out.append(R"(,"password":)");
  append_json_string(out, password);
  out.append(R"(,"username":)");
  append_json_string(out, command.username);
  out.push_back('}');
  return body;
}

void sign_in(CloudWorker& worker, const LoginCommand& command) {
  {
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    worker.state->login_conflict = false;
    publish_status_locked(worker, "Anmeldung …");
  }
  HttpResult result;
  {
    auto body = login_body(worker, command);
    result = worker.http.post(kLoginPath, body->text(), std::nullopt);
  }
  std::string error_text;
  bool conflict = false;
  if (result.ok) {
    const json& token = member(result.reply, "token");
    if (!token.is_string() || token.get_ref<const std::string&>().empty()) {
      error_text = "Anmeldung: Anmeldung ohne Sitzungstoken";
    } else {
      auto parsed = parse_login_response(worker, result.reply, token.get<std::string>());
      // On success parse_login_response has already stored the token and published the status, so
      // nothing may overwrite it here.
      if (parsed) return;
      error_text = "Anmeldung: " + parsed.error();
    }
  } else if (result.error.is_status(401)) {
    error_text = kWrongPasswordText;
  } else if (result.error.is_status(409)) {
    error_text = kOtherDeviceText;
    conflict = true;
  } else {
    error_text = "Anmeldung: " + result.error.text();
    // Without an HTTP answer the underlying cause goes to the log, while the user sees the shorter
    // text.
    if (!result.error.http) log_line("cloud: sign-in request failed: " + result.error.cause);
  }
  // Taken only now, because parse_login_response locks the same non-recursive mutex itself.
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->login_conflict = conflict;
  publish_status_locked(worker, error_text);
}

// Shared by sign_in and heartbeat. The worker's fields are changed only after all checks have
// passed, so a failure leaves its user id and token untouched; what becomes of the token is then
// up to the caller.
Status parse_login_response(CloudWorker& worker, const json& reply, const std::string& token) {
  // An account that is inactive or locked also loses its stored session; a reply that merely lacks
  // a user id does not delete it.
  if (!active(reply) || locked(reply)) {
    store_session(std::nullopt);
    return Status::failure("Benutzer ist nicht freigeschaltet");
  }
  const json& user = member(reply, "user");
  const json& id = member(user, "id");
  std::string user_id;
  if (id.is_string()) {
    user_id = id.get<std::string>();
  } else if (id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0)) {
    user_id = std::to_string(id.get<std::uint64_t>());
  } else {
    return Status::failure("Benutzerkennung fehlt");
  }
  worker.user_id = user_id;
  const json& name = member(user, "username");
  worker.user_name = name.is_string() ? name.get<std::string>() : std::string();
  store_session(token);
  worker.session_token = token;
  // Counts as a fresh heartbeat, so the next one is due a full kHeartbeatEveryS later.
  worker.last_heartbeat_s = app_clock::steady_seconds();
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  worker.state->login_conflict = false;
  worker.state->session_lost = false;
  // User id and token must be set by now, since signed_in is derived from them.
  publish_status_locked(worker, "Angemeldet · Cloud wird verbunden …");
  return Status::success();
}

// Checks the session with a blocking request on the calling thread, unlike heartbeat_step. It also
// fills in the user id and name, which a token from the session file does not bring along.
void heartbeat(CloudWorker& worker) {
  if (!worker.session_token) return;
  worker.last_session_check_s = app_clock::steady_seconds();
  std::string token = *worker.session_token;
  HttpResult result = https_json_request(worker.http, kHeartbeatPath, client_identity_fields(worker), token);
  if (!result.ok && ends_session(result.error)) {
    worker.session_token.reset();
    store_session(std::nullopt);
    std::lock_guard<std::mutex> lock(worker.state->mutex);
    worker.state->session_lost = true;
    publish_status_locked(worker, kSessionInvalidText);
    return;
  }
  // The token is kept when the server cannot be reached, so a later check can still succeed.
  if (!result.ok) {
    if (!result.error.http) log_line("cloud: session check failed: " + result.error.cause);
    publish_status(worker, "Cloud nicht erreichbar: " + result.error.text());
    return;
  }
  const json& renewed = member(result.reply, "session_token");
  std::string keep = renewed.is_string() ? renewed.get<std::string>() : token;
  auto parsed = parse_login_response(worker, result.reply, keep);
  if (!parsed) {
    worker.session_token.reset();
    publish_status(worker, "Anmeldung: " + parsed.error());
  }
}

void HeartbeatSlot::put(HttpResult result) {
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = std::move(result);
}

void HeartbeatSlot::sender_done() {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_gone_ = true;
}

HeartbeatSlot::Poll HeartbeatSlot::poll(HttpResult& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A result is handed out even if the sender has already finished, and only once. Gone therefore
  // means that the sender ended and no result is left.
  if (result_) {
    out = std::move(*result_);
    result_.reset();
    return Poll::Ready;
  }
  return sender_gone_ ? Poll::Gone : Poll::Waiting;
}

// Runs on its own thread. The result must be put before sender_done; in the other order a poll in
// between would report Gone and the result would be lost.
void send_heartbeat(HttpClient http, json body, std::string token, std::shared_ptr<HeartbeatSlot> slot) {
  slot->put(https_json_request(http, kHeartbeatPath, body, token));
  slot->sender_done();
}

// Polls without blocking, and starts a request only when no other is under way. The
// heartbeat_result slot is what marks one as running.
void heartbeat_step(CloudWorker& worker) {
  if (worker.heartbeat_result) {
    HttpResult outcome;
    switch (worker.heartbeat_result->poll(outcome)) {
      case HeartbeatSlot::Poll::Waiting: return;
      case HeartbeatSlot::Poll::Gone: worker.heartbeat_result.reset(); return;
      case HeartbeatSlot::Poll::Ready:
        // The slot is released before the evaluation, so the next due heartbeat can start whatever
        // the outcome.
        worker.heartbeat_result.reset();
        evaluate_heartbeat(worker, outcome);
        return;
    }
  }
  if (!worker.session_token) return;
  double now = app_clock::steady_seconds();
  if (now - worker.last_heartbeat_s < kHeartbeatEveryS) return;
  // Set at the start of the request, so the interval runs from start to start and a failed
  // heartbeat is not repeated at once.
  worker.last_heartbeat_s = now;
  auto slot = std::make_shared<HeartbeatSlot>();
  worker.heartbeat_result = slot;
  // The thread gets copies of the client, the body and the token and shares only the slot, so it
  // does not touch the worker and may outlive it.
  std::thread(send_heartbeat, worker.http, client_identity_fields(worker), *worker.session_token, slot).detach();
}

void evaluate_heartbeat(CloudWorker& worker, const HttpResult& outcome) {
  if (!outcome.ok) {
    // Other failures pass without a trace: one missed heartbeat neither signs the user out nor
    // changes the status.
    if (ends_session(outcome.error)) forced_logout(worker);
    return;
  }
  if (locked(outcome.reply) || !active(outcome.reply)) {
    forced_logout(worker);
    return;
  }
  const json& renewed = member(outcome.reply, "session_token");
  if (renewed.is_string() && !renewed.get_ref<const std::string&>().empty()) {
    worker.session_token = renewed.get<std::string>();
    store_session(worker.session_token);
    // Refreshes the token in the shared state, where session_token and the report writer read it,
    // and leaves the status text alone.
    publish_status(worker, std::nullopt);
  }
}

void forced_logout(CloudWorker& worker) {
  disconnect(worker);
  // Token and user id go before the publish below, which recomputes signed_in and the shared token
  // from them; left in place, they would show the user as signed in again.
  worker.session_token.reset();
  worker.user_id.clear();
  store_session(std::nullopt);
  std::lock_guard<std::mutex> lock(worker.state->mutex);
  CloudState& s = *worker.state;
  s.user_name.clear();
  s.last_delivery.clear();
  s.pending_count = 0;
  s.signed_in = false;
  s.linked = false;
  s.web_game = false;
  s.login_conflict = false;
  // Tells the controller that the session was ended from outside; the next successful sign-in
  // clears it.
  s.session_lost = true;
  publish_status_locked(worker, kForcedLogoutText);
}

}  // namespace arwk::cloud
