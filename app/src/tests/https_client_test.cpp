/*
 * Runs the JSON request function against a local TLS server and checks both sides: the result the
 * caller gets and the requests the server recorded. The server answers a path with a fixed reply
 * or with a scripted list used up one per request, so the order of calls within a test matters.
 * The client fixture trusts the server's own CA file, and two derived fixtures swap the server
 * certificate to make the handshake fail. The plain tests cover the choice of endpoint from
 * environment variables, a client without that CA file, and string escaping.
 */
#include "https_client.h"

#include <map>

#include <gtest/gtest.h>

#include "cloud_test_support.h"
#include "fixture.h"

using nlohmann::json;
using namespace arwk;

namespace {

fake_cloud::Reply reply(unsigned status, std::string body) {
  fake_cloud::Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// client() builds its endpoint from the running server, host and CA file together, so a test that
// passes no timeout runs with the application's default.
class HttpsRequest : public fake_cloud::FakeCloudTest {
 protected:
  cloud::HttpClient client(long timeout_ms = cloud::kRequestTimeoutMs) {
    return cloud::HttpClient(cloud::CloudEndpoint{server().host(), server().ca_file().string()}, timeout_ms);
  }
};

// Everything but the certificate stays as in HttpsRequest, so a refusal here comes from the
// certificate.
class HttpsOtherCa : public HttpsRequest {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::OtherCa; }
};

class HttpsWrongHost : public HttpsRequest {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::WrongHost; }
};

}  // namespace

TEST(CloudEndpoint, OverridesOnlyInDevelopmentMode) {
  // Stands in for getenv: null for an absent name. The returned pointers point into env, which
  // lives until the endpoint has been built.
  auto endpoint = [](std::map<std::string, std::string> env) {
    return cloud::cloud_endpoint_from([&](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    });
  };
  // The built-in host is read once with an empty environment and used as the yardstick, so the
  // test holds whatever host was built in.
  const std::string build_host = endpoint({}).host;
  EXPECT_FALSE(build_host.empty());
  EXPECT_EQ(endpoint({}).ca_file, "");
  // Without ARWK_DEV neither override counts, not even the CA file.
  auto plain = endpoint({{"ARWK_CLOUD_HOST", "127.0.0.1:9"}, {"ARWK_CLOUD_CA_FILE", "/tmp/ca.pem"}});
  EXPECT_EQ(plain.host, build_host);
  EXPECT_EQ(plain.ca_file, "");
  // The switch must be "1"; another non-empty value such as "yes" does not turn it on.
  auto other = endpoint({{"ARWK_DEV", "yes"}, {"ARWK_CLOUD_HOST", "127.0.0.1:9"}});
  EXPECT_EQ(other.host, build_host);
  auto dev = endpoint({{"ARWK_DEV", "1"}, {"ARWK_CLOUD_HOST", "localhost:8443"}, {"ARWK_CLOUD_CA_FILE", "/tmp/ca.pem"}});
  EXPECT_EQ(dev.host, "localhost:8443");
  EXPECT_EQ(dev.ca_file, "/tmp/ca.pem");
  cloud_test::LogCapture log;
  // A path, user information, a blank and an empty port are refused, as are ports just outside the
  // range 1 to 65535. A refused host falls back to the built-in one and leaves a log line instead
  // of failing.
  for (const char* bad : {"evil.example/path?", "user@host", "host:0", "host:65536", "host:", "a b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(endpoint({{"ARWK_DEV", "1"}, {"ARWK_CLOUD_HOST", bad}}).host, build_host);
  }
  EXPECT_TRUE(log.contains("ARWK_CLOUD_HOST ignored"));
}

TEST_F(HttpsRequest, PostsJsonWithBearerAndReadsStatusAndError) {
  // Four replies for the four calls below: success, an error with its own text, a body that is not
  // JSON, and an empty error text.
  server().script("/api/heartbeat", {reply(200, R"({"ok":true})"), reply(500, R"({"error":"kaputt"})"),
                                     reply(500, "not json"), reply(403, R"({"error":""})")});
  auto http = client();
  auto first = cloud::https_json_request(http, "/api/heartbeat", json{{"b", 1}, {"a", "ä"}}, std::string("tok-1"));
  ASSERT_TRUE(first.ok) << first.error.cause;
  EXPECT_EQ(first.reply, (json{{"ok", true}}));
  auto second = cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt);
  EXPECT_FALSE(second.ok);
  // The server's "error" text is shown with the status. A body without one, as in the next call,
  // gets the fixed German sentence; an empty string counts as present, which leaves just " (HTTP
  // 403)" in the last call.
  EXPECT_EQ(second.error.text(), "kaputt (HTTP 500)");
  EXPECT_EQ(cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt).error.text(),
            "Anmeldung oder Freigabe abgelehnt (HTTP 500)");
  EXPECT_EQ(cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt).error.text(), " (HTTP 403)");

  auto requests = server().requests("/api/heartbeat");
  // Four calls and four recorded requests: an error status is not retried.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  // Keys go out sorted although "b" was given first, and "ä" travels as UTF-8, not as an escape.
  EXPECT_EQ(requests[0].body, R"({"a":"ä","b":1})");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(requests[0].headers["authorization"], "Bearer tok-1");
  // Without a token the header is absent, not empty.
  EXPECT_EQ(requests[1].headers.count("authorization"), 0u);
}

TEST_F(HttpsRequest, BodyOverOneMebibyteCountsAsNull) {
  // A JSON string of exactly 1 MiB including its quotes, and one byte more.
  std::string exact = "\"" + std::string(cloud::kReplyBodyLimitBytes - 2, 'a') + "\"";
  // The extra blank keeps the second body valid JSON, so its rejection can come from the size
  // alone. The third carries a usable "error" followed by 2 MiB of blanks.
  server().script("/api/heartbeat", {reply(200, exact), reply(200, exact + " "), reply(401, R"({"error":"x"})" +
                                                                                           std::string(2 << 20, ' '))});
  auto http = client();
  auto at_limit = cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt);
  ASSERT_TRUE(at_limit.ok);
  EXPECT_EQ(at_limit.reply.get<std::string>().size(), cloud::kReplyBodyLimitBytes - 2);
  auto over = cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt);
  // An oversized body does not turn status 200 into a failure; the reply is merely null.
  EXPECT_TRUE(over.ok) << over.error.cause;
  EXPECT_TRUE(over.reply.is_null());
  auto refused = cloud::https_json_request(http, "/api/heartbeat", json::object(), std::nullopt);
  // The text "x" is lost together with the oversized body, so the fixed sentence appears.
  EXPECT_EQ(refused.error.text(), "Anmeldung oder Freigabe abgelehnt (HTTP 401)");
}

TEST_F(HttpsRequest, RedirectIsNotFollowed) {
  fake_cloud::Reply moved = reply(302, R"({"error":"moved"})");
  moved.headers.push_back({"Location", "https://" + server().host() + "/api/elsewhere"});
  server().route("/api/login", moved);
  // The target would answer with a token, so a followed redirect would show up both as a success
  // and in the server's record.
  server().route("/api/elsewhere", reply(200, R"({"token":"t"})"));
  auto http = client();
  auto result = cloud::https_json_request(http, "/api/login", json::object(), std::nullopt);
  EXPECT_FALSE(result.ok);
  // The 302 is handled like any other refusal, with the error text of its own body.
  EXPECT_EQ(result.error.text(), "moved (HTTP 302)");
  EXPECT_TRUE(server().requests("/api/elsewhere").empty());
}

TEST_F(HttpsRequest, NoReplyIsServerUnreachable) {
  fake_cloud::Reply slow = reply(200, "{}");
  slow.delay_ms = 3000;
  fake_cloud::Reply cut = reply(200, R"({"token":"abcdef"})");
  cut.close_after_bytes = 4;
  fake_cloud::Reply dropped;
  dropped.close_without_reply = true;
  // Three ways to get no full reply: an answer after 3000 ms against a limit of 300 ms, a body cut
  // after 4 bytes, and a connection closed without an answer.
  server().script("/api/login", {slow, cut, dropped});
  auto http = client(300);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto result = cloud::https_json_request(http, "/api/login", json::object(), std::nullopt);
    EXPECT_FALSE(result.ok);
    // http is false as no complete HTTP reply came; the user sees one common text while cause
    // keeps the detail.
    EXPECT_FALSE(result.error.http);
    EXPECT_EQ(result.error.text(), "Server nicht erreichbar");
    EXPECT_FALSE(result.error.cause.empty());
  }
  // Nothing listens on a port that was just closed.
  std::string host = server().host();
  server().stop();
  cloud::HttpClient closed(cloud::CloudEndpoint{host, server().ca_file().string()});
  auto result = cloud::https_json_request(closed, "/api/login", json::object(), std::nullopt);
  EXPECT_EQ(result.error.text(), "Server nicht erreichbar");
}

TEST_F(HttpsOtherCa, CertificateOfAnotherCaIsRefusedBeforeTheBody) {
  auto http = client();
  auto result = cloud::https_json_request(http, "/api/login", json{{"password", "geheim"}}, std::nullopt);
  EXPECT_EQ(result.error.text(), "Server nicht erreichbar");
  // The cause must name SSL, which tells a refused certificate from a server that could not be
  // reached at all.
  EXPECT_NE(result.error.cause.find("SSL"), std::string::npos) << result.error.cause;
  // An empty record shows that the password in the body never reached the server.
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(HttpsWrongHost, HostNameMismatchIsRefusedBeforeTheBody) {
  auto http = client();
  auto result = cloud::https_json_request(http, "/api/login", json{{"password", "geheim"}}, std::nullopt);
  EXPECT_EQ(result.error.text(), "Server nicht erreichbar");
  // As with the foreign CA, the name check has to stop the exchange before the password is sent.
  EXPECT_TRUE(server().requests().empty());
}

TEST(HttpsNoAnchor, TestServerIsNotTrustedWithoutTheExtraAnchor) {
  cloud_test::TempDir dir;
  fake_cloud::Server server(dir.path());
  server.start();
  // The empty CA file is the point of this test: the refusal shows that HttpsRequest connects
  // thanks to the extra file and not because checking is off.
  cloud::HttpClient http(cloud::CloudEndpoint{server.host(), ""});
  auto result = cloud::https_json_request(http, "/api/login", json::object(), std::nullopt);
  EXPECT_EQ(result.error.text(), "Server nicht erreichbar");
  EXPECT_TRUE(server.requests().empty());
}

TEST(JsonString, EscapesAsTheCanonicalForm) {
  std::string out;
  // The length 13 is given because it counts bytes: ten single characters, two for "ä" and the
  // lone 0xFF.
  cloud::append_json_string(out, std::string("a\"\\/\b\f\n\r\t\x01ä\xff", 13));
  EXPECT_EQ(out, "\"a\\\"\\\\/\\b\\f\\n\\r\\t\\u0001ä\xef\xbf\xbd\"");
  // The result must equal the JSON library's own output with invalid bytes replaced, so both ways
  // of writing a string give the same bytes.
  EXPECT_EQ(out, json(std::string("a\"\\/\b\f\n\r\t\x01ä\xff", 13)).dump(-1, ' ', false, json::error_handler_t::replace));
}
