#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>

#include "fixture.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Answer {
  bool handshake_ok = false;
  unsigned status = 0;
  std::string body;
  std::string error;  // of reading the reply
};

// One POST over a TLS connection that trusts the given CA and checks the host name.
Answer post(const fake_cloud::Server& server, const std::filesystem::path& ca, const std::string& target,
            const std::string& body) {
  Answer answer;
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(ca.string());
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<asio::ip::tcp::socket> stream(io, tls);
  stream.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
  stream.next_layer().connect(endpoint);
  boost::system::error_code ec;
  stream.handshake(asio::ssl::stream_base::client, ec);
  if (ec) return answer;
  answer.handshake_ok = true;
  http::request<http::string_body> request{http::verb::post, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, "application/json");
  request.body() = body;
  request.prepare_payload();
  http::write(stream, request, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response, ec);
  if (ec) answer.error = ec.message();
  answer.status = response.result_int();
  answer.body = response.body();
  return answer;
}

class FakeCloud : public fake_cloud::FakeCloudTest {};

class FakeCloudOtherCa : public fake_cloud::FakeCloudTest {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::OtherCa; }
};

}  // namespace

TEST_F(FakeCloud, ScriptedRoutesRecordDelayAndCloseMidReply) {
  fake_cloud::Reply slow;
  slow.status = 409;
  slow.body = R"({"error":"busy"})";
  slow.delay_ms = 200;
  fake_cloud::Reply cut;
  cut.body = std::string(1000, 'x');
  cut.close_after_bytes = 10;
  server().script("/api/login", {slow, cut});

  auto start = std::chrono::steady_clock::now();
  Answer first = post(server(), server().ca_file(), "/api/login?x=1", R"({"a":1})");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(first.status, 409u);
  EXPECT_EQ(first.body, R"({"error":"busy"})");

  Answer second = post(server(), server().ca_file(), "/api/login", "{}");
  EXPECT_FALSE(second.error.empty());  // the connection ended inside the body

  Answer missing = post(server(), server().ca_file(), "/api/other", "");
  EXPECT_EQ(missing.status, 404u);

  auto requests = server().requests("/api/login");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/login?x=1");
  EXPECT_EQ(requests[0].body, R"({"a":1})");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(server().tls_failures(), 0u);
}

TEST_F(FakeCloud, StopEndsADelayedReply) {
  fake_cloud::Reply stuck;
  stuck.delay_ms = 60'000;
  server().route("/api/heartbeat", stuck);
  std::thread client([&] { post(server(), server().ca_file(), "/api/heartbeat", "{}"); });
  ASSERT_TRUE(server().wait_for_requests("/api/heartbeat", 1, std::chrono::seconds(5)));
  auto start = std::chrono::steady_clock::now();
  server().stop();
  client.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(FakeCloudOtherCa, AClientOfTheTestCaRefusesTheHandshake) {
  Answer answer = post(server(), server().ca_file(), "/api/login", "{}");
  EXPECT_FALSE(answer.handshake_ok);
  // The refused handshake is counted, and no request arrived.
  for (int i = 0; i < 100 && server().tls_failures() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server().tls_failures(), 1u);
  EXPECT_TRUE(server().requests().empty());
}
