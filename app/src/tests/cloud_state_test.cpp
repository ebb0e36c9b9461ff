#include <sqlite3.h>

#include <thread>

#include <gtest/gtest.h>

#include "cloud.h"
#include "cloud_test_support.h"
#include "cloud_worker.h"
#include "protocol.h"

using nlohmann::json;
using namespace arwk;

namespace {

// A client and a cloud-thread state over one shared CloudState, without a thread.
struct Rig {
  cloud_test::TempDir dir;
  std::shared_ptr<outbox::Outbox> box;
  std::shared_ptr<cloud::CommandChannel> channel = std::make_shared<cloud::CommandChannel>();
  cloud::CloudClient client;
  std::unique_ptr<cloud::CloudWorker> worker;

  Rig() {
    auto opened = outbox::Outbox::open(dir.path() / "outbox.sqlite");
    box = opened.value();
    auto state = std::make_shared<cloud::CloudState>();
    client = cloud::CloudClient{std::make_shared<cloud::CommandSender>(channel), "B1", state, box};
    worker = std::make_unique<cloud::CloudWorker>("B1", "session-id", std::nullopt, state, box, std::nullopt,
                                                  cloud::HttpClient(cloud::CloudEndpoint{"127.0.0.1:9", ""}));
  }
  void set_context(json game, json turn) {
    std::lock_guard<std::mutex> lock(client.state->mutex);
    client.state->transport_context =
        cloud::TransportContext{"42", "B1", std::move(game), std::move(turn), app_clock::steady_seconds()};
  }
};

}  // namespace

TEST(CloudState, StatusTextsAndFlags) {
  Rig rig;
  auto& worker = *rig.worker;
  auto status = [&] { return cloud::status_snapshot(rig.client); };
  EXPECT_EQ(status(), (cloud::CloudStatus{"", "Nicht angemeldet", "", 0, false, false, false, false, false}));

  // A token without a user id is not signed in, and the token is not handed out.
  worker.session_token = "tok";
  cloud::publish_status(worker, "Sitzung wird geprüft …");
  EXPECT_EQ(status().status, "Sitzung wird geprüft …");
  EXPECT_FALSE(status().signed_in);
  EXPECT_EQ(cloud::session_token(rig.client), std::nullopt);
  EXPECT_EQ(rig.client.state->session_token, "tok");

  worker.user_id = "42";
  worker.user_name = "anna";
  cloud::publish_status(worker, std::nullopt);
  EXPECT_EQ(status().status, "Sitzung wird geprüft …");
  EXPECT_TRUE(status().signed_in);
  EXPECT_EQ(status().user_name, "anna");
  EXPECT_EQ(cloud::session_token(rig.client), "tok");
  EXPECT_EQ(cloud::session_token_provider(rig.client)(), "tok");

  // An empty name on the cloud thread keeps the one already shown.
  worker.user_name.clear();
  cloud::publish_status(worker, "x");
  EXPECT_EQ(status().user_name, "anna");

  cloud::publish_link_status(worker, true);
  EXPECT_EQ(status().status, "Mit Web-Spiel verbunden");
  EXPECT_TRUE(status().linked && status().web_game);
  cloud::publish_link_status(worker, false);
  EXPECT_EQ(status().status, "Angemeldet · warte auf Web-Spiel");
  EXPECT_TRUE(status().linked);
  EXPECT_FALSE(status().web_game);

  for (const char* ack : {"applied", "duplicate", "board_only"}) {
    cloud::publish_ack_status(worker, std::string("arwk.throw T20: ") + ack, ack);
    EXPECT_EQ(status().status, "Angemeldet · warte auf Web-Spiel");
    EXPECT_EQ(status().last_delivery, std::string("arwk.throw T20: ") + ack);
  }
  cloud::publish_ack_status(worker, "arwk.throw S5: rejected (late)", "rejected");
  EXPECT_EQ(status().status, "Wurf benötigt Prüfung in der Cloud");
  EXPECT_EQ(status().last_delivery, "arwk.throw S5: rejected (late)");

  // Signing out clears every flag, the name, the delivery and the token.
  cloud::CloudCommand logout = cloud::LogoutCommand{};
  cloud_test::TempDir data;
  setenv("ARWK_DATA_DIR", data.path().c_str(), 1);
  cloud::handle_command(worker, logout);
  EXPECT_EQ(status(), (cloud::CloudStatus{"", "Abgemeldet", "", 0, false, false, false, false, false}));
  EXPECT_EQ(rig.client.state->session_token, std::nullopt);
  EXPECT_EQ(cloud::session_token_provider(rig.client)(), std::nullopt);
}

TEST(CloudState, TransportContextAgeAndIds) {
  cloud_test::FakeClocks clocks;
  Rig rig;
  EXPECT_FALSE(cloud::transport_context(rig.client));
  rig.set_context("g1", "t1");
  clocks.advance_ms(5000);
  auto context = cloud::transport_context(rig.client);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->owner, "42");
  EXPECT_EQ(context->turn_id, "t1");
  clocks.advance_ms(1);
  EXPECT_FALSE(cloud::transport_context(rig.client));

  rig.set_context(nullptr, "t1");
  EXPECT_FALSE(cloud::transport_context(rig.client));
  rig.set_context("g1", nullptr);
  EXPECT_FALSE(cloud::transport_context(rig.client));
  rig.set_context(7, json::object());
  EXPECT_TRUE(cloud::transport_context(rig.client));
  cloud::disconnect(*rig.worker);
  EXPECT_FALSE(cloud::transport_context(rig.client));
}

TEST(CloudState, EnqueueStoresOnceAndKeepsWhatFails) {
  Rig rig;
  cloud_test::LogCapture log;
  cloud::TransportContext context{"42", "B1", "g1", "t1", 0.0};
  auto payload = protocol::takeout_payload("t7", false);
  EXPECT_TRUE(cloud::enqueue(rig.client, context, "t7", 1, "arwk.takeout", payload));
  EXPECT_TRUE(cloud::enqueue(rig.client, context, "t7", 1, "arwk.takeout", payload));
  EXPECT_EQ(rig.box->pending_count("42", "B1"), 1u);
  EXPECT_TRUE(log.lines().empty());

  // A second connection holds the write lock: the insert fails, the caller hears of it,
  // the log has it, and the message waits in memory until the next store.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((rig.dir.path() / "outbox.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto failed = cloud::enqueue(rig.client, context, "t7", 2, "arwk.takeout", protocol::takeout_payload("t7", true));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Outbox-Fehler: database is locked");
  EXPECT_TRUE(log.contains("outbox: Outbox-Fehler: database is locked (message kept in memory: arwk.takeout t7)"));
  EXPECT_EQ(rig.box->unsaved_count(), 1u);
  EXPECT_EQ(rig.box->pending_count("42", "B1"), 2u);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(cloud::enqueue(rig.client, context, "t8", 1, "arwk.takeout", protocol::takeout_payload("t8", false)));
  EXPECT_EQ(rig.box->unsaved_count(), 0u);
  EXPECT_EQ(rig.box->pending_count("42", "B1"), 3u);
  // Stored in the order of the events.
  std::vector<std::string> order;
  while (auto row = rig.box->next_pending("42", "B1").value()) {
    order.push_back(row->message["data"]["engineId"]);
    rig.box->ack(row->transport_id, "applied");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"t7:started", "t7:finished", "t8:started"}));
}

TEST(CloudState, CommandChannelEnds) {
  auto channel = std::make_shared<cloud::CommandChannel>();
  auto sender = std::make_shared<cloud::CommandSender>(channel);
  cloud::CloudClient client{sender, "B1", std::make_shared<cloud::CloudState>(), nullptr};
  sender.reset();
  cloud::login(client, "anna", Secret("pw"), false);
  cloud::logout(client);
  cloud::CloudCommand command;
  ASSERT_EQ(channel->try_receive(command), cloud::CommandChannel::Received::Command);
  EXPECT_EQ(std::get<cloud::LoginCommand>(command).password.reveal(), "pw");
  ASSERT_EQ(channel->try_receive(command), cloud::CommandChannel::Received::Command);
  EXPECT_EQ(channel->try_receive(command), cloud::CommandChannel::Received::Empty);
  client.commands.reset();
  EXPECT_EQ(channel->try_receive(command), cloud::CommandChannel::Received::Closed);

  // After the cloud thread has gone, commands are dropped.
  auto other = std::make_shared<cloud::CommandChannel>();
  other->close_receiving();
  EXPECT_FALSE(other->send(cloud::LogoutCommand{}));
}

// Run under TSan: the controller reads while the cloud thread publishes.
TEST(CloudState, SnapshotsWhilePublishing) {
  Rig rig;
  std::atomic<bool> stop{false};
  std::atomic<int> published{0};
  std::thread publisher([&] {
    for (int i = 0; !stop; ++i, ++published) {
      rig.worker->session_token = "tok" + std::to_string(i);
      rig.worker->user_id = i % 2 ? "42" : "";
      rig.worker->user_name = "anna";
      cloud::publish_status(*rig.worker, "status " + std::to_string(i));
      cloud::publish_link_status(*rig.worker, i % 3 == 0);
      cloud::publish_ack_status(*rig.worker, "d", i % 5 ? "applied" : "rejected");
      rig.set_context("g", "t");
    }
  });
  for (int i = 0; i < 3000 || published < 100; ++i) {
    auto s = cloud::status_snapshot(rig.client);
    EXPECT_FALSE(s.status.empty());
    auto token = cloud::session_token(rig.client);
    if (token) {
      EXPECT_EQ(token->rfind("tok", 0), 0u);
    }
    cloud::transport_context(rig.client);
  }
  stop = true;
  publisher.join();
  EXPECT_EQ(cloud::status_snapshot(rig.client).user_name, "anna");
}
