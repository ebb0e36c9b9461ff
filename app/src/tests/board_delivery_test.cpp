// Delivery end to end: the cloud thread against the fake cloud, which drops connections by a
// seeded plan and is restarted; and a cloud program killed at random points. Every message
// reaches the server once, in the order of enqueueing, and the outbox ends empty.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <iostream>
#include <random>

#include "board_server.h"
#include "cloud.h"
#include "cloud_test_support.h"
#include "fixture.h"
#include "jump_clock.h"
#include "protocol.h"
#include "session_file.h"

// POSIX leaves this declaration to the program. Passing environ to posix_spawn hands the child the
// ARWK_DATA_DIR that SetUp has set.
extern char** environ;

namespace {

using namespace arwk;
using nlohmann::json;
using cloud_test::BoardServer;

// Given to each wait separately, so a whole test may take longer than this.
constexpr auto kDeliveryLimit = std::chrono::seconds(240);

// Writes to the database file directly, beside the Outbox that has it open, to plant rows. Without
// the create flag a missing file is an error instead of a new empty database.
void sql(const std::filesystem::path& file, const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(error, nullptr) << error;
  // error is still null after a success, which sqlite3_free accepts.
  sqlite3_free(error);
  sqlite3_close(db);
}

// The expected lists are built from these ids, so the arguments here must match the owner, board,
// event name, number and kind of the messages that are enqueued.
std::string throw_id(int i) { return protocol::transport_id("u1", "B1", "throw-" + std::to_string(i), 1, "arwk.throw"); }

class BoardDelivery : public fake_cloud::FakeCloudTest {
 protected:
  void SetUp() override {
    fake_cloud::FakeCloudTest::SetUp();
    // Must come before write_session, so that the session file lands in the test's own folder.
    setenv("ARWK_DATA_DIR", temp_dir().c_str(), 1);
    ASSERT_TRUE(settings::write_session(std::string("tok")));
    server().route("/api/heartbeat", [](const fake_cloud::Request&) {
      fake_cloud::Reply reply;
      reply.body = R"({"user":{"id":"u1","status":"active","username":"Max"}})";
      return reply;
    });
    board.install(server());
  }
  cloud::CloudEndpoint endpoint() { return {server().host(), server().ca_file().string()}; }
  // Restarts the server on its port with its CA.
  void restart() {
    // Keeping the port leaves the endpoint valid that the running client was given at its start.
    std::uint16_t port = server().port();
    server().stop();
    server().start(port);
  }
  void report(const std::string& name, std::size_t messages) {
    // Resends are the receipts beyond the stored ids: 1,040 receipts for 1,001 stored ids print as
    // 39.
    std::cout << "[figures] " << name << ": messages " << messages << ", receipts " << board.receipts()
              << ", resends " << board.receipts() - board.stored_ids().size() << ", connections "
              << board.connections() << ", drops " << board.drops() << std::endl;
    RecordProperty("receipts", static_cast<int>(board.receipts()));
    RecordProperty("connections", board.connections());
  }
  BoardServer board;
};

TEST_F(BoardDelivery, ThousandThrowsThroughDropsAndRestarts) {
  constexpr int kThrows = 1'000;
  cloud_test::JumpClock clock;
  auto rng = std::make_shared<std::mt19937>(20261216);
  auto plan_mutex = std::make_shared<std::mutex>();
  board.drop_plan = [rng, plan_mutex](std::size_t) {
    // A standard generator must not be used by two threads at once, so the lock covers each draw,
    // whichever server thread asks.
    std::lock_guard<std::mutex> lock(*plan_mutex);
    int r = std::uniform_int_distribution<int>(0, 99)(*rng);
    // Of the draws 0 to 99, three each lead to one of the kinds of drop and 91 to none. At one
    // draw per message, 1,000 throws give about 90 drops, against the more than 30 demanded at the
    // end.
    return r < 3 ? BoardServer::Drop::BeforeAck
                 : r < 6 ? BoardServer::Drop::AfterAck : r < 9 ? BoardServer::Drop::MidFrame : BoardServer::Drop::None;
  };
  auto opened = outbox::Outbox::open(temp_dir() / "outbox.sqlite");
  ASSERT_TRUE(opened) << opened.error();
  auto box = opened.value();
  // Stored before: an unreadable row, and a row whose column id differs from its payload's.
  sql(temp_dir() / "outbox.sqlite",
      "INSERT INTO outbox (transport_id, owner, board, kind, payload, created) VALUES "
      "('broken', 'u1', 'B1', 'arwk.throw', '{\"data\":', 1),"
      "('column-id', 'u1', 'B1', 'arwk.throw', "
      "'{\"data\":{\"engineId\":\"e1\",\"segment\":\"S1\"},\"kind\":\"arwk.throw\",\"transportId\":\"payload-id\"}', 2)");

  cloud::CloudOptions options;
  options.endpoint = endpoint();
  // Held by a shared pointer, so that copies of the options continue one sequence instead of each
  // repeating it from the seed.
  auto seed = std::make_shared<std::mt19937>(5);
  options.random = [seed] { return static_cast<std::uint32_t>((*seed)()); };
  auto client = cloud::start("B1", box, std::nullopt, options);

  cloud::TransportContext context{"u1", "B1", "g1", "t1", 0.0};
  for (int i = 0; i < kThrows; ++i) {
    json payload = {{"engineId", "e1"}, {"segment", "T20"}, {"dartNumber", i}};
    ASSERT_TRUE(cloud::enqueue(client, context, "throw-" + std::to_string(i), 1, "arwk.throw", payload));
    // Half way through, the loop waits until more than 100 ids are stored, so that delivery
    // overlaps with the enqueueing instead of starting after it.
    if (i == kThrows / 2) {
      ASSERT_TRUE(BoardServer::wait_for([&] { return board.stored_ids().size() > 100; }, kDeliveryLimit));
    }
  }
  // The marks are 333 and 666 stored ids. If delivery is already past a mark, the wait ends at
  // once and the restart simply falls later.
  for (std::size_t at : {kThrows / 3, 2 * kThrows / 3}) {
    ASSERT_TRUE(BoardServer::wait_for([&] { return board.stored_ids().size() >= at; }, kDeliveryLimit));
    restart();
  }
  // The 1,000 throws and the one readable planted row make 1,001. The pending count must also
  // reach zero, so the unreadable row may not stay behind and block the queue.
  bool delivered = BoardServer::wait_for(
      [&] { return board.stored_ids().size() == kThrows + 1 && box->pending_count("u1", "B1") == 0; },
      kDeliveryLimit);
  report("drops and restarts", kThrows);
  ASSERT_TRUE(delivered) << board.stored_ids().size() << " stored, " << box->pending_count("u1", "B1") << " pending";
  EXPECT_TRUE(cloud::stop(client, std::chrono::seconds(5)));

  // The second planted row arrives under the id in its payload, not its column, and ahead of the
  // throws because it was in the outbox before them.
  std::vector<std::string> expected = {"payload-id"};
  for (int i = 0; i < kThrows; ++i) expected.push_back(throw_id(i));
  // Comparing whole lists checks at once that no id is missing, none is extra and the order is
  // kept.
  EXPECT_EQ(board.stored_ids(), expected);
  EXPECT_GT(board.drops(), 30u);
  // Every drop ends a connection (a restart ends one only when one is open).
  EXPECT_GE(board.connections(), static_cast<int>(board.drops()) + 1);
}

TEST_F(BoardDelivery, KilledProgramLosesNothing) {
  constexpr int kThrows = 500;
  const std::string program = std::string(ARWK_BIN_DIR) + "/arwk-cloud-runner";
  ASSERT_TRUE(std::filesystem::exists(program)) << program;
  std::mt19937 rng(4711);
  auto run = [&]() {
    std::vector<std::string> args = {program,          "--host",  server().host(),
                                     "--ca",           server().ca_file().string(),
                                     "--count",        std::to_string(kThrows)};
    // argv only points into the strings of args, which must therefore stay unchanged until the
    // spawn returns; the list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  };
  // Adds up over the rounds: 3 for the first kill, then 20 to 80 more each time. The last kill
  // thus waits for at most 3 + 4 * 80 = 323 of the 500 throws.
  std::size_t target = 0;
  for (int kill_number = 0; kill_number < 5; ++kill_number) {
    pid_t pid = run();
    // Has to stop the test before the kill below, because kill with a pid of -1 signals every
    // process the caller may signal.
    ASSERT_GT(pid, 0);
    // The first kill falls while the throws are still being stored.
    target += kill_number == 0 ? 3 : std::uniform_int_distribution<std::size_t>(20, 80)(rng);
    bool reached = BoardServer::wait_for([&] { return board.stored_ids().size() >= target; }, kDeliveryLimit);
    // Up to 3 ms of random delay moves the kill to varying points of the client's work, so it can
    // fall between a send and the handling of its acknowledgement.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Asserted only after the kill and waitpid, so that a timeout leaves no child running.
    ASSERT_TRUE(reached) << "kill " << kill_number << ": " << board.stored_ids().size() << " stored";
    // The child must have died from the signal; one that had already ended by itself would not
    // have been interrupted at all.
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  // This run is not killed: waitpid blocks until the program ends by itself, which it must do with
  // exit code 0.
  pid_t pid = run();
  int status = 0;
  ::waitpid(pid, &status, 0);
  report("killed five times", kThrows);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::vector<std::string> expected;
  for (int i = 0; i < kThrows; ++i) expected.push_back(throw_id(i));
  EXPECT_EQ(board.stored_ids(), expected);
  // Opened after the last child has ended. That the server has every message is not enough; none
  // may still be pending in the file either.
  auto box = outbox::Outbox::open(temp_dir() / "outbox.sqlite").value();
  EXPECT_EQ(box->pending_count("u1", "B1"), 0u);
}

}  // namespace
