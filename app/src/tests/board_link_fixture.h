#pragma once
// A cloud worker of a signed-in user, driven pass by pass on the test thread against the
// fake cloud's scripted "/ws/board", on the fake clocks.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board_server.h"
#include "cloud_test_support.h"
#include "cloud_worker.h"
#include "fixture.h"
#include "protocol.h"

namespace cloud_test {

// Records what the board socket asks of the media channel.
class FakeMediaLink : public arwk::cloud::MediaLink {
 public:
  struct Channel : arwk::cloud::MediaChannel {
    explicit Channel(FakeMediaLink& link) : link(link) {}
    ~Channel() override { ++link.stopped; }
    void set_token(const std::string& token) override { link.token = token; }
    FakeMediaLink& link;
  };
  bool is_media_command(std::string_view type) const override { return arwk::cloud::is_media_command_name(type); }
  std::optional<nlohmann::json> handle_media_command(const nlohmann::json& message) override {
    handled.push_back(message);
    return nlohmann::json{{"command", message.value("type", "")}, {"type", "ack"}};
  }
  std::unique_ptr<arwk::cloud::MediaChannel> start(const nlohmann::json& hello) override {
    hellos.push_back(hello);
    return std::make_unique<Channel>(*this);
  }
  std::vector<nlohmann::json> handled;
  std::vector<nlohmann::json> hellos;
  std::string token;
  int stopped = 0;
};

inline fake_cloud::Reply active_user_reply() {
  fake_cloud::Reply reply;
  reply.body = R"({"user":{"id":"u1","status":"active","username":"Max"}})";
  return reply;
}

class BoardLinkTest : public fake_cloud::FakeCloudTest {
 protected:
  void SetUp() override {
    fake_cloud::FakeCloudTest::SetUp();
    clocks_ = std::make_unique<FakeClocks>();
    board.install(server());
    server().route("/api/heartbeat", active_user_reply());
    auto opened = arwk::outbox::Outbox::open(temp_dir() / "outbox.sqlite");
    ASSERT_TRUE(opened) << opened.error();
    box = opened.value();
    state = std::make_shared<arwk::cloud::CloudState>();
    worker = std::make_unique<arwk::cloud::CloudWorker>("B1", "tsid-1", std::string("tok"), state, box, std::nullopt,
                                                        arwk::cloud::HttpClient(endpoint()));
    worker->user_id = "u1";
    worker->user_name = "Max";
    // Heartbeats run on threads of their own that could outlive the test; not part of these tests.
    worker->last_heartbeat_s = std::numeric_limits<double>::infinity();
    auto rng = std::make_shared<std::mt19937>(7);
    worker->random = [rng] { return static_cast<std::uint32_t>((*rng)()); };
    media = std::make_shared<FakeMediaLink>();
    worker->media = media;
  }

  void TearDown() override {
    if (worker) arwk::cloud::disconnect(*worker);
    worker.reset();
    fake_cloud::FakeCloudTest::TearDown();
    clocks_.reset();
  }

  arwk::cloud::CloudEndpoint endpoint() { return {server().host(), server().ca_file().string()}; }
  FakeClocks& clocks() { return *clocks_; }

  // Runs passes of the loop until the predicate holds (each pass waits at most 20 ms).
  bool pass_until(const std::function<bool()>& predicate, int max_passes = 400) {
    for (int i = 0; i < max_passes; ++i) {
      if (predicate()) return true;
      arwk::cloud::link_pass(*worker);
    }
    return predicate();
  }
  void passes(int count) {
    for (int i = 0; i < count; ++i) arwk::cloud::link_pass(*worker);
  }

  // Connected, granted, and the game context received.
  void link() {
    ASSERT_TRUE(pass_until([&] { return worker->authenticated && worker->context_received; }))
        << "status: " << status();
  }

  std::string status() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->status;
  }

  // Stores a throw as the controller would.
  void enqueue_throw(int number) {
    arwk::cloud::TransportContext context{"u1", "B1", "g1", "t1", 0.0};
    nlohmann::json payload = {{"engineId", "e1"}, {"segment", "T20"}, {"dartNumber", number}};
    auto stored = box->store(context.owner, context.board,
                             arwk::protocol::transport_message(context, "throw-" + std::to_string(number), 1,
                                                               "arwk.throw", payload));
    ASSERT_TRUE(stored) << stored.error();
  }

  BoardServer board;
  std::shared_ptr<arwk::outbox::Outbox> box;
  std::shared_ptr<arwk::cloud::CloudState> state;
  std::shared_ptr<FakeMediaLink> media;
  std::unique_ptr<arwk::cloud::CloudWorker> worker;

 private:
  std::unique_ptr<FakeClocks> clocks_;
};

}  // namespace cloud_test
