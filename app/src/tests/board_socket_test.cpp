// The board socket against the fake cloud's WebSocket endpoint: the hello, size limits,
// split frames, pings, the handshake limit, a foreign CA, and the back-off.
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "board_link_fixture.h"
#include "protocol.h"
#include "websocket.h"

namespace {

using namespace arwk;
using nlohmann::json;
using cloud_test::BoardLinkTest;
using fake_cloud::WsPeer;

// Drives the worker's passes, or cloud::ws_connect directly, against a real TLS WebSocket server
// and checks what arrives on both ends. The fixtures derived from BoardLinkTest differ only in
// what the server does: the normal board route, a scripted raw route, or a certificate from
// another CA. Waiting times between attempts are passed with the test clock, while socket limits
// are measured in real time.
class BoardSocket : public BoardLinkTest {};

TEST_F(BoardSocket, HelloIsExactAndHasNoGrant) {
  board.grant = false;
  ASSERT_TRUE(pass_until([&] { return !board.of_type("auth").empty(); }));
  auto received = board.received();
  ASSERT_FALSE(received.empty());
  // The canonical text has its keys in sorted order, so the whole hello can be compared as one
  // string and an additional field would show.
  EXPECT_EQ(protocol::canonical_text(received.front().message),
            R"({"appVersion":"0.1.12","clientKind":"webcam-desktop","token":"tok",)"
            R"("transportCapabilities":["board-service-v1","media-fanout-v1"],"transportOnly":true,)"
            R"("transportOwner":"board","transportSession":"tsid-1","type":"auth"})");
  EXPECT_FALSE(received.front().message.contains("transportGrant"));
  // The media hello is the same with the grant.
  json media_hello = cloud::ws_auth_hello(*worker, "tok", json("g"));
  EXPECT_EQ(media_hello["transportGrant"], "g");
  media_hello.erase("transportGrant");
  // Once the grant is taken out the two hellos must be equal, so the grant is their only
  // difference.
  EXPECT_EQ(media_hello, received.front().message);
  EXPECT_EQ(status(), "Cloud wird verbunden …");
}

// The server side of the limit tests: each test sets what the connection does.
class BoardSocketFrames : public BoardLinkTest {
 protected:
  // The base class has to set up the server before a route can be added. The handler looks at
  // script when a connection comes in, so a test assigns it before calling connect().
  void SetUp() override {
    BoardLinkTest::SetUp();
    server().ws_route("/ws/raw", [this](WsPeer& peer) {
      if (script) script(peer);
      // Reading on after the script keeps the server's side open until the client has gone;
      // returning at once would end the connection under the test.
      while (peer.read()) {
      }
    });
  }
  std::unique_ptr<cloud::WsConnection> connect() {
    auto connected = cloud::ws_connect(endpoint(), "/ws/raw");
    EXPECT_TRUE(connected) << connected.error();
    // A failed connect is recorded here and returned as null, so each caller checks the pointer
    // before using it.
    return connected ? std::move(connected.value()) : nullptr;
  }
  // Polls until something other than a time-out arrives; counts the time-outs on the way.
  cloud::WsRead read_next(cloud::WsConnection& connection, int* timeouts = nullptr, int max_polls = 500) {
    // With the default read limit of 20 ms, 500 polls wait about 10 s. After that a
    // default-constructed result is returned instead of blocking for ever.
    for (int i = 0; i < max_polls; ++i) {
      cloud::WsRead got = connection.read();
      if (got.event != cloud::WsEvent::Timeout) return got;
      if (timeouts) ++*timeouts;
    }
    return {};
  }
  std::function<void(WsPeer&)> script;
};

TEST_F(BoardSocketFrames, SizeLimitsSplitFramesAndPings) {
  // Exactly the default message_max_bytes, which must still be delivered; the script's last
  // message is one byte longer and must not be.
  const std::string exact(1'048'576, 'a');
  std::string split_payload;
  // The 300 pieces add up to 3'790 bytes. In writes of 97 bytes that is about 40 writes, and with
  // 7 ms between them over a quarter of a second, many times the 20 ms of one poll.
  for (int i = 0; i < 300; ++i) split_payload += "{\"piece\":" + std::to_string(i) + "}";
  std::atomic<std::size_t> pongs{0};
  script = [&](WsPeer& peer) {
    peer.send_text(exact);
    // One frame in many TCP writes that span several polls; then a message in two frames.
    peer.send_raw(fake_cloud::ws_frame(split_payload), 97, std::chrono::milliseconds(7));
    // A text frame (opcode 1) without the final flag, then a continuation frame (opcode 0) that
    // ends the message. The client must deliver them as one text.
    peer.send_raw(fake_cloud::ws_frame("first ", 1, false) + fake_cloud::ws_frame("second", 0, true));
    peer.ping();
    peer.read_for(std::chrono::milliseconds(500));  // the pong arrives while reading
    // Stored in an atomic because the script does not run on the test's thread, which polls this
    // value.
    pongs = peer.pongs();
    peer.send_text(std::string(1'048'577, 'b'));
  };
  auto connection = connect();
  ASSERT_TRUE(connection);
  auto got = read_next(*connection);
  ASSERT_EQ(got.event, cloud::WsEvent::Text) << got.error;
  EXPECT_EQ(got.data.size(), exact.size());

  int timeouts = 0;
  got = read_next(*connection, &timeouts);
  ASSERT_EQ(got.event, cloud::WsEvent::Text) << got.error;
  EXPECT_EQ(got.data, split_payload);
  // A time-out in the middle of a frame must not lose the bytes already read; the payload compared
  // above proves that they were kept.
  EXPECT_GT(timeouts, 2) << "the frame should have spanned several polls";

  got = read_next(*connection);
  ASSERT_EQ(got.event, cloud::WsEvent::Text);
  EXPECT_EQ(got.data, "first second");

  got = read_next(*connection);
  EXPECT_EQ(got.event, cloud::WsEvent::Control);
  // The server publishes its count only after its 500 ms of reading, hence the wait of up to 5 s
  // after the flush.
  ASSERT_TRUE(connection->flush());
  ASSERT_TRUE(cloud_test::BoardServer::wait_for([&] { return pongs.load() > 0; }, std::chrono::seconds(5)));

  got = read_next(*connection);
  // Beast closes the connection on its own; the error seen is that of the close or the size.
  EXPECT_EQ(got.event, cloud::WsEvent::Error);
  EXPECT_FALSE(got.error.empty());
  EXPECT_FALSE(connection->is_open());
  // Sending on a connection that has failed reports an error through the return value.
  EXPECT_FALSE(connection->send_text("{}"));
}

TEST_F(BoardSocketFrames, OversizedMessageRebuildsTheLink) {
  board.grant = true;
  ASSERT_TRUE(pass_until([&] { return worker->authenticated; }));
  board.push_raw(1, fake_cloud::ws_frame(std::string(1'048'577, 'x')));
  ASSERT_TRUE(pass_until([&] { return worker->socket == nullptr; }));
  EXPECT_TRUE(status().rfind("Cloud-Verbindung: ", 0) == 0 || status() == "Nachricht der Cloud zu groß") << status();
  // The failure count was 0 before this, so the next attempt is due after 750 to 1'250 ms; the
  // 1'251 ms below are past the longest possible wait.
  EXPECT_EQ(worker->failure_count, 1u);
  clocks().advance_ms(1'251);
  ASSERT_TRUE(pass_until([&] { return board.connections() == 2 && worker->authenticated; }));
}

// A listener that accepts TCP and never says a word.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation above, so the system picks a free one; getsockname
    // then reads back which it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(BoardSocket, HandshakeLimitAndForeignCertificate) {
  // Pins the default limits, since the tests above depend on them, for example on the 20 ms poll
  // and the size of 1'048'576 bytes.
  cloud::WsLimits defaults;
  EXPECT_EQ(defaults.connect.count(), 5'000);
  EXPECT_EQ(defaults.handshake_read.count(), 8'000);
  EXPECT_EQ(defaults.handshake_write.count(), 5'000);
  EXPECT_EQ(defaults.read.count(), 20);
  EXPECT_EQ(defaults.write.count(), 5'000);
  EXPECT_EQ(defaults.message_max_bytes, 1'048'576u);

  // The backlog completes the TCP connection; the TLS handshake waits for the limit.
  SilentListener silent;
  cloud::WsLimits limits;
  // Shortened from 8 s to keep the test quick; the other limits keep their defaults.
  limits.handshake_read = std::chrono::milliseconds(400);
  auto begin = std::chrono::steady_clock::now();
  auto failed = cloud::ws_connect({"127.0.0.1:" + std::to_string(silent.port()), ""}, "/ws/board", limits);
  auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "TLS-Handshake: Zeitüberschreitung");
  // The lower bound shows that the limit was waited for, the upper one that the shortened value
  // was used and not the default of 8'000 ms.
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, std::chrono::milliseconds(3'000));

  // A closed port: no address connects.
  std::uint16_t closed_port = silent.port();
  {
    // This listener is closed at the end of the block, which leaves a port number nobody listens
    // on. The first listener is still open, so the two ports cannot be the same.
    SilentListener other;
    closed_port = other.port();
  }
  auto refused = cloud::ws_connect({"127.0.0.1:" + std::to_string(closed_port), ""}, "/ws/board");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Cloud-Verbindung nicht verfügbar");
}

// Changes only the certificate the server presents; all else is the normal board link.
class BoardSocketOtherCa : public BoardLinkTest {
  fake_cloud::ServerCert server_cert() const override { return fake_cloud::ServerCert::OtherCa; }
};

TEST_F(BoardSocketOtherCa, ForeignCertificateIsRefusedBeforeTheHello) {
  passes(1);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_NE(status().find("TLS-Handshake fehlgeschlagen"), std::string::npos) << status();
  // The hello carries the session token, so nothing may be sent before the certificate has been
  // verified.
  EXPECT_TRUE(board.received().empty());
  EXPECT_EQ(server().ws_connections("/ws/board"), 0u);
  EXPECT_TRUE(server().requests().empty());
  // The server counts the failed handshake on its own thread.
  EXPECT_TRUE(cloud_test::BoardServer::wait_for([&] { return server().tls_failures() >= 1; }, std::chrono::seconds(5)));
}

TEST(BoardBackoff, RangesPerFailureCount) {
  struct Range {
    std::uint32_t failures, low, high;
  };
  // The middle value is 1'000 ms doubled per failure, spread by 25 % either way and cut at 30'000.
  // Four failures give 16'000, so 12'000 to 20'000; five give 32'000, so 24'000 to 40'000, cut to
  // 30'000. From there the range stays the same, and the huge count shows that the doubling does
  // not overflow.
  const Range ranges[] = {{0, 750, 1'250},        {1, 1'500, 2'500},      {2, 3'000, 5'000},
                          {3, 6'000, 10'000},     {4, 12'000, 20'000},    {5, 24'000, 30'000},
                          {6, 24'000, 30'000},    {4'000'000'000u, 24'000, 30'000}};
  // The fixed seed makes the draws the same on every run, so the checks on how well the range is
  // filled cannot fail by chance.
  std::mt19937 rng(2024);
  for (const auto& range : ranges) {
    std::uint32_t low = UINT32_MAX, high = 0;
    for (int i = 0; i < 5'000; ++i) {
      std::uint32_t delay = cloud::backoff_delay_ms(range.failures, rng());
      low = std::min(low, delay);
      high = std::max(high, delay);
    }
    EXPECT_GE(low, range.low) << range.failures;
    EXPECT_LE(high, range.high) << range.failures;
    // The draws fill the range (the last one is capped at 30 s).
    EXPECT_LT(low, range.low + (range.high - range.low) / 20) << range.failures;
    // Each end must be reached to within a twentieth of the range: for no failures that is 25 ms,
    // so the highest draw lies above 1'225.
    EXPECT_GT(high, range.high - (range.high - range.low) / 20) << range.failures;
  }
  EXPECT_EQ(cloud::backoff_delay_ms(0, 0), 750u);
  EXPECT_EQ(cloud::backoff_delay_ms(0, 500), 1'250u);
  // The random number is taken modulo 501, the count of values from 750 to 1'250, so 501 starts
  // again at 750.
  EXPECT_EQ(cloud::backoff_delay_ms(0, 501), 750u);
}

TEST_F(BoardSocket, FailuresScheduleTheNextAttemptWithBackoff) {
  board.grant = false;
  std::vector<double> waits;
  for (int failure = 0; failure < 7; ++failure) {
    ASSERT_TRUE(pass_until([&] { return worker->socket != nullptr; }));
    double before = app_clock::steady_seconds();
    cloud::report_connection_error(*worker, "Cloud-Verbindung unterbrochen");
    // Measured against the clock read just before the report, so this is the delay itself and not
    // a point in time.
    waits.push_back(worker->next_attempt_s - before);
    EXPECT_EQ(status(), "Cloud-Verbindung unterbrochen");
    // Not a moment earlier.
    clocks().advance_ms(std::lround(waits.back() * 1000) - 1);
    // The clock stands 1 ms before the planned attempt, and a pass at this moment must not
    // connect.
    passes(1);
    EXPECT_EQ(worker->socket, nullptr);
    // The missing millisecond makes the attempt due, which the wait for a socket at the top of the
    // next round relies on.
    clocks().advance_ms(1);
  }
  // The delay is drawn from the count before it goes up: the first failure uses the range for 0,
  // the seventh the range for 6.
  const double low[] = {0.75, 1.5, 3, 6, 12, 24, 24}, high[] = {1.25, 2.5, 5, 10, 20, 30, 30};
  for (int i = 0; i < 7; ++i) {
    // The small margin absorbs the rounding from subtracting two clock values in floating point.
    EXPECT_GE(waits[i], low[i] - 1e-9) << i;
    EXPECT_LE(waits[i], high[i] + 1e-9) << i;
  }
  EXPECT_EQ(worker->failure_count, 7u);
  std::lock_guard<std::mutex> lock(state->mutex);
  // Losing the connection ends the link but not the sign-in: the user and the name stay.
  EXPECT_TRUE(state->signed_in);
  EXPECT_FALSE(state->linked);
  EXPECT_EQ(state->user_name, "Max");
}

}  // namespace
