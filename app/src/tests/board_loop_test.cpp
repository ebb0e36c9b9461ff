// The cloud thread's loop on the fake clock: the stored session checked first, the auth and
// silence limits, pings, one message in flight with its resends and the acknowledgement limit,
// delivery only after the game context, and the state pushed once a second.
#include <thread>

#include "board_link_fixture.h"
#include "protocol.h"
#include "session_file.h"

namespace {

using namespace arwk;
using nlohmann::json;
using cloud_test::BoardLinkTest;
using cloud_test::BoardServer;

class BoardLoop : public BoardLinkTest {
 protected:
  // Everything the client sent before the marker has reached the server.
  void settle() {
    ++markers_;
    cloud::ws_send_or_report(*worker, json{{"type", "marker"}, {"n", markers_}});
    ASSERT_TRUE(BoardServer::wait_for(
        [&] {
          auto got = board.of_type("marker");
          return !got.empty() && got.back()["n"] == markers_;
        },
        std::chrono::seconds(10)));
  }
  std::size_t sends_of(const std::string& transport_id, int connection = 0) {
    std::size_t n = 0;
    for (const auto& m : board.transport_messages(connection)) n += m["transportId"] == transport_id;
    return n;
  }
  int markers_ = 0;
};

TEST_F(BoardLoop, StoredSessionIsCheckedBeforeAnyCommand) {
  setenv("ARWK_DATA_DIR", temp_dir().c_str(), 1);
  ASSERT_TRUE(settings::write_session(std::string("tok")));
  worker->user_id.clear();
  worker->user_name.clear();
  std::string status_at_check;
  server().route("/api/heartbeat", [&](const fake_cloud::Request&) {
    status_at_check = status();
    return cloud_test::active_user_reply();
  });
  cloud::CommandChannel channel;
  channel.send(cloud::LogoutCommand{});
  std::thread loop([&] { cloud::worker_loop(*worker, channel); });
  bool signed_out = BoardServer::wait_for([&] { return status() == "Abgemeldet"; }, std::chrono::seconds(20));
  channel.close_sending();
  loop.join();
  ASSERT_TRUE(signed_out) << status();
  EXPECT_EQ(status_at_check, "Sitzung wird geprüft …");
  EXPECT_EQ(server().requests("/api/heartbeat").size(), 1u);
  // The check confirmed the user, yet the queued sign-out came before any board socket.
  EXPECT_EQ(server().ws_connections("/ws/board"), 0u);
  EXPECT_FALSE(std::filesystem::exists(temp_dir() / "session.txt"));
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_FALSE(state->signed_in);
  EXPECT_FALSE(state->session_token.has_value());
  EXPECT_TRUE(state->user_name.empty());
}

TEST_F(BoardLoop, NoSocketWithoutAConfirmedUser) {
  worker->user_id.clear();
  passes(5);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_EQ(server().ws_connections("/ws/board"), 0u);
}

TEST_F(BoardLoop, GrantAndSilenceLimitsAndPings) {
  board.grant = false;
  ASSERT_TRUE(pass_until([&] { return worker->socket != nullptr; }));
  clocks().advance_ms(10'000);
  passes(2);
  ASSERT_NE(worker->socket, nullptr) << "10.000 s is still allowed";
  clocks().advance_ms(1);
  passes(1);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_EQ(status(), "Cloud-Freigabe fehlt");

  // Granted, then silent: pings count as signs of life, 30 s without any end the link.
  board.grant = true;
  board.answer_context = false;
  clocks().advance_ms(1'250);
  ASSERT_TRUE(pass_until([&] { return worker->authenticated; }));
  clocks().advance_ms(29'000);
  board.push_raw(2, fake_cloud::ws_frame("", 9));
  double before = worker->last_received_s;
  ASSERT_TRUE(pass_until([&] { return worker->last_received_s > before; }));
  clocks().advance_ms(30'000);
  passes(2);
  ASSERT_NE(worker->socket, nullptr);
  clocks().advance_ms(1);
  passes(1);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_EQ(status(), "Cloud antwortet nicht");
  EXPECT_EQ(worker->failure_count, 2u);
}

TEST_F(BoardLoop, OneMessageInFlightResendsAndAckLimit) {
  board.acknowledge = false;
  link();
  enqueue_throw(1);
  enqueue_throw(2);
  const std::string first = protocol::transport_id("u1", "B1", "throw-1", 1, "arwk.throw");
  const std::string second = protocol::transport_id("u1", "B1", "throw-2", 1, "arwk.throw");
  ASSERT_TRUE(pass_until([&] { return worker->in_flight.has_value(); }));
  // Resent every 1.5 s (not sooner), never the second, until 15 s after it was taken.
  for (int step = 1; step < 10; ++step) {
    clocks().advance_ms(1'499);
    passes(3);
    settle();
    EXPECT_EQ(sends_of(first), static_cast<std::size_t>(step)) << step;
    clocks().advance_ms(1);
    passes(1);
    worker->last_received_s = app_clock::steady_seconds();  // the server is alive, only silent on acks
  }
  settle();
  EXPECT_EQ(sends_of(first), 10u);
  EXPECT_EQ(sends_of(second), 0u);
  clocks().advance_ms(1'499);
  passes(1);
  ASSERT_NE(worker->socket, nullptr) << "14.999 s";
  clocks().advance_ms(1);
  passes(1);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_EQ(status(), "Cloud bestätigt den Wurf nicht · Verbindung wird erneuert");
  EXPECT_EQ(box->pending_count("u1", "B1"), 2u);

  // The next connection sends nothing until the game context has arrived.
  board.acknowledge = true;
  board.answer_context = false;
  clocks().advance_ms(1'250);
  ASSERT_TRUE(pass_until([&] { return worker->authenticated; }));
  for (int i = 0; i < 3; ++i) {
    clocks().advance_ms(1'000);
    passes(2);
  }
  settle();
  EXPECT_EQ(board.transport_messages(2).size(), 0u);
  EXPECT_GE(board.of_type("board_transport_context", 2).size(), 3u);
  board.answer_context = true;
  clocks().advance_ms(1'000);
  ASSERT_TRUE(pass_until([&] { return box->pending_count("u1", "B1") == 0; }));
  auto delivered = board.transport_messages(2);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0]["transportId"], first);
  EXPECT_EQ(delivered[1]["transportId"], second);
  passes(1);
  std::lock_guard<std::mutex> lock(state->mutex);
  EXPECT_EQ(state->pending_count, 0u);
  EXPECT_EQ(state->last_delivery, "arwk.throw T20: applied");
  EXPECT_EQ(state->status, "Mit Web-Spiel verbunden");
}

TEST_F(BoardLoop, StatePushedOnChangeAndOnceASecond) {
  link();
  auto store = [&](json s, json c) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->state_json = std::move(s);
    state->cam_state_json = std::move(c);
  };
  store({{"phase", 1}}, {{"fps", 30}});
  passes(3);
  settle();
  EXPECT_EQ(board.of_type("state").back()["data"], json({{"phase", 1}}));
  EXPECT_EQ(board.of_type("cam_state").back()["data"], json({{"fps", 30}}));
  auto states = board.of_type("state").size();
  auto cams = board.of_type("cam_state").size();
  // Unchanged: nothing more within the second; a changed camera state waits for the next "state".
  store({{"phase", 1}}, {{"fps", 25}});
  clocks().advance_ms(999);
  passes(5);
  settle();
  EXPECT_EQ(board.of_type("state").size(), states);
  EXPECT_EQ(board.of_type("cam_state").size(), cams);
  clocks().advance_ms(1);
  passes(1);
  settle();
  EXPECT_EQ(board.of_type("state").size(), states + 1);
  EXPECT_EQ(board.of_type("cam_state").back()["data"], json({{"fps", 25}}));
  // A changed state goes out in the next pass.
  store({{"phase", 5}}, {{"fps", 25}});
  passes(1);
  settle();
  EXPECT_EQ(board.of_type("state").size(), states + 2);
  EXPECT_EQ(board.of_type("state").back()["data"], json({{"phase", 5}}));
  EXPECT_EQ(board.of_type("cam_state").size(), cams + 1);
}

TEST_F(BoardLoop, SignOutWhileInFlightKeepsTheRow) {
  board.acknowledge = false;
  link();
  enqueue_throw(1);
  ASSERT_TRUE(pass_until([&] { return worker->in_flight.has_value(); }));
  setenv("ARWK_DATA_DIR", temp_dir().c_str(), 1);
  cloud::CloudCommand logout = cloud::LogoutCommand{};
  cloud::handle_command(*worker, logout);
  EXPECT_EQ(worker->socket, nullptr);
  EXPECT_FALSE(worker->in_flight.has_value());
  EXPECT_EQ(box->pending_count("u1", "B1"), 1u);
  EXPECT_EQ(status(), "Abgemeldet");
  passes(3);
  EXPECT_EQ(board.connections(), 1);
}

}  // namespace
