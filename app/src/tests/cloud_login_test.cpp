#include <stdlib.h>

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "cloud.h"
#include "cloud_test_support.h"
#include "cloud_worker.h"
#include "fixture.h"
#include "session_file.h"
#include "slow_build.h"

using nlohmann::json;
using namespace arwk;

namespace {

fake_cloud::Reply reply(unsigned status, const json& body) {
  fake_cloud::Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

fake_cloud::Reply raw(unsigned status, std::string body) {
  fake_cloud::Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

json account(json id = "42", const char* status = "active") {
  return json{{"id", std::move(id)}, {"status", status}, {"username", "anna"}};
}

const char* kOtherDevice =
    "Dein Konto ist noch auf einem anderen Board-Gerät angemeldet (Board-PC oder Handy). Pro Konto ist nur ein "
    "Board aktiv – du kannst die Sitzung dort beenden und hier weitermachen.";
const char* kForced =
    "Abgemeldet: Dein Konto wird jetzt auf einem anderen Board-Gerät genutzt (Board-PC oder Handy). Pro Konto ist "
    "nur ein Board aktiv.";

class CloudSignIn : public fake_cloud::FakeCloudTest {
 protected:
  void SetUp() override {
    fake_cloud::FakeCloudTest::SetUp();
    data_dir_ = temp_dir() / "data";
    std::filesystem::create_directories(data_dir_);
    setenv("ARWK_DATA_DIR", data_dir_.c_str(), 1);
    state_ = std::make_shared<cloud::CloudState>();
    worker_ = make_worker(std::nullopt);
  }
  void TearDown() override {
    worker_.reset();
    fake_cloud::FakeCloudTest::TearDown();
  }

  std::unique_ptr<cloud::CloudWorker> make_worker(std::optional<std::string> token) {
    // 2 s in a plain build; a sanitizer build's TLS set-up takes its factor longer.
    const long limit_ms = std::lround(2000 * slow_build::factor());
    cloud::HttpClient http(cloud::CloudEndpoint{server().host(), server().ca_file().string()}, limit_ms);
    return std::make_unique<cloud::CloudWorker>("B1", "tsid", std::move(token), state_, nullptr, std::nullopt, http);
  }

  cloud::CloudStatus status() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return cloud::CloudStatus{state_->user_name, state_->status,       state_->last_delivery,
                              state_->pending_count, state_->signed_in, state_->linked,
                              state_->web_game,  state_->login_conflict, state_->session_lost};
  }

  void sign_in(const std::string& user, const std::string& password, bool force = false) {
    cloud::sign_in(*worker_, cloud::LoginCommand{user, Secret(password), force});
  }

  bool session_file_exists() const { return std::filesystem::exists(data_dir_ / "session.txt"); }

  std::filesystem::path data_dir_;
  std::shared_ptr<cloud::CloudState> state_;
  std::unique_ptr<cloud::CloudWorker> worker_;
  cloud_test::FakeClocks clocks_;
};

class CloudSignInOtherCa : public CloudSignIn {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::OtherCa; }
};

class CloudSignInWrongHost : public CloudSignIn {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::WrongHost; }
};

}  // namespace

TEST_F(CloudSignIn, ExactBodyTokenStoredAndSignedIn) {
  server().route("/api/login", reply(200, json{{"token", "tok-1"}, {"user", account(42)}}));
  sign_in("anna \"x\"", "p\\ä\"ss", true);
  auto requests = server().requests("/api/login");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"app_version":"0.1.12","client_type":"desktop","force_desktop_transfer":true,)"
            R"("hardware_id":"B1","password":"p\\ä\"ss","username":"anna \"x\""})");
  EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
  EXPECT_EQ(requests[0].headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(worker_->user_id, "42");
  EXPECT_EQ(worker_->user_name, "anna");
  EXPECT_EQ(worker_->session_token, "tok-1");
  EXPECT_EQ(settings::read_session(), "tok-1");
  auto s = status();
  EXPECT_EQ(s.status, "Angemeldet · Cloud wird verbunden …");
  EXPECT_TRUE(s.signed_in);
  EXPECT_EQ(s.user_name, "anna");
  EXPECT_EQ(state_->session_token, "tok-1");
}

TEST_F(CloudSignIn, RefusalTexts) {
  struct Case {
    fake_cloud::Reply reply;
    std::string text;
    bool conflict;
  };
  const Case cases[] = {
      {reply(401, json{{"error", "nope"}}), "Benutzername oder Passwort falsch.", false},
      {reply(409, json::object()), kOtherDevice, true},
      {reply(500, json{{"error", "Wartung"}}), "Anmeldung: Wartung (HTTP 500)", false},
      {raw(500, "<html>"), "Anmeldung: Anmeldung oder Freigabe abgelehnt (HTTP 500)", false},
      {reply(200, json{{"user", account()}}), "Anmeldung: Anmeldung ohne Sitzungstoken", false},
      {reply(200, json{{"token", ""}, {"user", account()}}), "Anmeldung: Anmeldung ohne Sitzungstoken", false},
      {raw(200, "not json"), "Anmeldung: Anmeldung ohne Sitzungstoken", false},
      {reply(200, json{{"token", "t"}, {"user", account("42", "pending")}}),
       "Anmeldung: Benutzer ist nicht freigeschaltet", false},
      {reply(200, json{{"token", "t"}, {"locked", true}, {"user", account()}}),
       "Anmeldung: Benutzer ist nicht freigeschaltet", false},
      {reply(200, json{{"token", "t"}, {"user", account(-3)}}), "Anmeldung: Benutzerkennung fehlt", false},
      {reply(200, json{{"token", "t"}, {"user", account(4.5)}}), "Anmeldung: Benutzerkennung fehlt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    server().route("/api/login", c.reply);
    sign_in("anna", "pw");
    EXPECT_EQ(status().status, c.text);
    EXPECT_EQ(status().login_conflict, c.conflict);
    EXPECT_FALSE(status().signed_in);
    EXPECT_TRUE(worker_->user_id.empty());
    EXPECT_FALSE(worker_->session_token);
  }
  // "locked": false is no lock; the next attempt clears the conflict before its reply.
  server().route("/api/login", reply(409, json::object()));
  sign_in("anna", "pw");
  ASSERT_TRUE(status().login_conflict);
  fake_cloud::Reply slow = reply(200, json{{"token", "t"}, {"locked", false}, {"user", account("7")}});
  slow.delay_ms = 300;
  server().route("/api/login", slow);
  std::thread attempt([&] { sign_in("anna", "pw", true); });
  ASSERT_TRUE(server().wait_for_requests("/api/login", std::size(cases) + 2,
                                         std::chrono::seconds(5)));
  EXPECT_FALSE(status().login_conflict);
  EXPECT_EQ(status().status, "Anmeldung …");
  attempt.join();
  EXPECT_EQ(worker_->user_id, "7");
}

TEST_F(CloudSignIn, UnreachableServer) {
  std::string host = server().host();
  server().stop();
  sign_in("anna", "pw");
  EXPECT_EQ(status().status, "Anmeldung: Server nicht erreichbar");
}

TEST_F(CloudSignInOtherCa, CertificateOfAnotherCa) {
  sign_in("anna", "pw");
  EXPECT_EQ(status().status, "Anmeldung: Server nicht erreichbar");
  EXPECT_TRUE(server().requests().empty());
  for (int i = 0; i < 200 && server().tls_failures() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(server().tls_failures(), 1u);
}

TEST_F(CloudSignInWrongHost, HostNameMismatch) {
  sign_in("anna", "pw");
  EXPECT_EQ(status().status, "Anmeldung: Server nicht erreichbar");
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(CloudSignIn, SessionCheckOutcomes) {
  // Unreachable: the token stays, and so does the file.
  ASSERT_TRUE(settings::write_session(std::string("stored")));
  worker_ = make_worker("stored");
  server().route("/api/heartbeat", reply(503, json{{"error", "später"}}));
  cloud::heartbeat(*worker_);
  EXPECT_EQ(status().status, "Cloud nicht erreichbar: später (HTTP 503)");
  EXPECT_EQ(worker_->session_token, "stored");
  EXPECT_TRUE(session_file_exists());

  // Confirmed without a new token: the token is kept and written again.
  server().route("/api/heartbeat", reply(200, json{{"user", account()}}));
  std::filesystem::remove(data_dir_ / "session.txt");
  cloud::heartbeat(*worker_);
  EXPECT_EQ(status().status, "Angemeldet · Cloud wird verbunden …");
  EXPECT_EQ(settings::read_session(), "stored");
  auto requests = server().requests("/api/heartbeat");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers["authorization"], "Bearer stored");
  EXPECT_EQ(requests[1].body, R"({"app_version":"0.1.12","client_type":"desktop","hardware_id":"B1"})");

  // Confirmed with a renewed token.
  server().route("/api/heartbeat", reply(200, json{{"session_token", "renewed"}, {"user", account()}}));
  cloud::heartbeat(*worker_);
  EXPECT_EQ(settings::read_session(), "renewed");
  EXPECT_EQ(worker_->session_token, "renewed");

  // A refused reply forgets the token; an inactive account also deletes the file.
  server().route("/api/heartbeat", reply(200, json{{"user", account("42", "banned")}}));
  cloud::heartbeat(*worker_);
  EXPECT_EQ(status().status, "Anmeldung: Benutzer ist nicht freigeschaltet");
  EXPECT_FALSE(worker_->session_token);
  EXPECT_FALSE(session_file_exists());

  for (unsigned code : {401u, 403u, 409u}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(settings::write_session(std::string("stored")));
    worker_ = make_worker("stored");
    server().route("/api/heartbeat", reply(code, json::object()));
    cloud::heartbeat(*worker_);
    EXPECT_EQ(status().status, "Bitte anmelden – die gespeicherte Sitzung gilt nicht mehr.");
    EXPECT_TRUE(status().session_lost);
    EXPECT_FALSE(worker_->session_token);
    EXPECT_FALSE(session_file_exists());
  }
}

TEST_F(CloudSignIn, HeartbeatRotatesTheTokenAndForcesLogout) {
  server().route("/api/login", reply(200, json{{"token", "tok-1"}, {"user", account()}}));
  sign_in("anna", "pw");
  ASSERT_TRUE(status().signed_in);
  const std::string shown = status().status;

  // Not due before 30 s.
  clocks_.advance_ms(29'999);
  cloud::heartbeat_step(*worker_);
  EXPECT_FALSE(worker_->heartbeat_result);

  fake_cloud::Reply rotated = reply(200, json{{"session_token", "tok-2"}, {"user", account()}});
  rotated.delay_ms = 200;
  server().route("/api/heartbeat", rotated);
  clocks_.advance_ms(1);
  cloud::heartbeat_step(*worker_);
  ASSERT_TRUE(worker_->heartbeat_result);
  // While its result is outstanding no second heartbeat starts, however long it takes.
  clocks_.advance_ms(60'000);
  for (int i = 0; i < 400 && worker_->heartbeat_result; ++i) {
    cloud::heartbeat_step(*worker_);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(worker_->heartbeat_result);
  EXPECT_EQ(server().requests("/api/heartbeat").size(), 1u);
  EXPECT_EQ(server().requests("/api/heartbeat")[0].headers["authorization"], "Bearer tok-1");
  EXPECT_EQ(worker_->session_token, "tok-2");
  EXPECT_EQ(settings::read_session(), "tok-2");
  EXPECT_EQ(state_->session_token, "tok-2");
  EXPECT_EQ(status().status, shown);

  // A time-out changes nothing; a refusal of the session signs out.
  cloud::HttpResult timed_out;
  timed_out.error.cause = "Timeout was reached";
  cloud::evaluate_heartbeat(*worker_, timed_out);
  EXPECT_EQ(worker_->session_token, "tok-2");
  EXPECT_TRUE(status().signed_in);

  cloud::HttpResult refused;
  refused.error.http = cloud::HttpFailure{409, "elsewhere"};
  cloud::evaluate_heartbeat(*worker_, refused);
  auto s = status();
  EXPECT_EQ(s.status, kForced);
  EXPECT_TRUE(s.session_lost);
  EXPECT_FALSE(s.signed_in);
  EXPECT_EQ(s.user_name, "anna");  // the kept name is shown again
  EXPECT_FALSE(worker_->session_token);
  EXPECT_TRUE(worker_->user_id.empty());
  EXPECT_FALSE(session_file_exists());

  // A locked or inactive account in a heartbeat reply signs out too.
  for (const json& body : {json{{"locked", true}, {"user", account()}}, json{{"user", account("42", "x")}}}) {
    sign_in("anna", "pw");
    cloud::HttpResult ok;
    ok.ok = true;
    ok.reply = body;
    cloud::evaluate_heartbeat(*worker_, ok);
    EXPECT_EQ(status().status, kForced);
  }
}

TEST_F(CloudSignIn, CloudThreadChecksTheStoredSessionFirst) {
  ASSERT_TRUE(settings::write_session(std::string("stored")));
  server().route("/api/heartbeat", reply(401, json::object()));
  fake_cloud::Reply login = reply(200, json{{"token", "fresh"}, {"user", account()}});
  server().route("/api/login", login);
  auto box = outbox::Outbox::open(data_dir_ / "outbox.sqlite").value();
  cloud::CloudEndpoint endpoint{server().host(), server().ca_file().string()};
  setenv("ARWK_DEV", "1", 1);
  setenv("ARWK_CLOUD_HOST", endpoint.host.c_str(), 1);
  setenv("ARWK_CLOUD_CA_FILE", endpoint.ca_file.c_str(), 1);
  auto client = cloud::start("B1", box, std::nullopt);
  auto channel = client.commands->channel();
  // Queued before the check ends: taken only after it.
  cloud::login(client, "anna", Secret("pw"), false);
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (cloud::status_snapshot(client).status == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // Signed in; the board socket follows (this server has none).
  for (int i = 0; i < 500 && cloud::session_token(client) != "fresh"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto all = server().requests();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0].path, "/api/heartbeat");
  EXPECT_EQ(all[1].path, "/api/login");
  EXPECT_EQ(settings::read_session(), "fresh");
  EXPECT_EQ(cloud::session_token(client), "fresh");

  cloud::logout(client);
  EXPECT_TRUE(wait_for("Abgemeldet"));
  EXPECT_FALSE(session_file_exists());
  auto done = client.thread_done;
  client = cloud::CloudClient{};
  EXPECT_TRUE(done->wait_for(std::chrono::seconds(5)));
  EXPECT_TRUE(channel->receiver_gone());
  unsetenv("ARWK_DEV");
}
