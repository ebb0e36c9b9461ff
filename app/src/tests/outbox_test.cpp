/*
 * Drives an SQLite-backed message queue through its public calls and then reads the tables over a
 * second connection, so both the answers and the stored rows are checked. Each test has its own
 * temporary folder and shares no state with the others. A message goes in by insert or store,
 * comes out by next_pending in order of creation time, is stamped by mark_attempt and closed by
 * ack, which keeps the row. The same database records board commands, so that a repeated id gets a
 * stored reply.
 */
#include "outbox.h"

#include <sqlite3.h>

#include <cstdio>
#include <iostream>

#include <gtest/gtest.h>

#include "cloud_test_support.h"
#include "protocol.h"

using nlohmann::json;
using namespace arwk;
using cloud_test::TempDir;

namespace {

// The event id is also stored as data.engineId, which next_event reads back to name a row. Calling
// this again with the same arguments gives the same transportId, so tests recompute ids instead of
// keeping them.
json message(const std::string& owner, const std::string& event_id, std::uint32_t sequence = 1) {
  cloud::TransportContext context{owner, "B1", "g1", "t1", 0.0};
  return protocol::transport_message(context, event_id, sequence, "arwk.throw", json{{"engineId", event_id}});
}

// A failed open records a test failure and yields a null pointer; the error text is read only in
// that case.
std::shared_ptr<outbox::Outbox> open_in(const TempDir& dir) {
  auto opened = outbox::Outbox::open(dir.path() / "outbox.sqlite");
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.ok() ? opened.value() : nullptr;
}

// Runs one statement on a second connection, as the sqlite3 shell would.
std::vector<std::vector<std::string>> query(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  // Without SQLITE_OPEN_CREATE a wrong path fails here and gives no rows, rather than leaving a
  // new empty database behind.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    char* error = nullptr;
    // sqlite3_exec takes a plain C callback, so the lambda captures nothing and reaches rows
    // through the void pointer.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
          auto& table = *static_cast<std::vector<std::vector<std::string>>*>(out);
          table.emplace_back();
          // An SQL NULL arrives as a null pointer, from which a std::string must not be built.
          for (int i = 0; i < n; ++i) table.back().push_back(values[i] ? values[i] : "NULL");
          // Any value but zero would abort the statement after this row.
          return 0;
        },
        &rows, &error);
    if (error) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return rows;
}

// Looks at board B1 only. An empty queue gives "none" without a failure; an error gives the same
// word but is recorded as a failure as well.
std::string next_event(outbox::Outbox& box, const std::string& owner) {
  auto row = box.next_pending(owner, "B1");
  EXPECT_TRUE(row.ok()) << row.error();
  if (!row.ok() || !row.value()) return "none";
  return row.value()->message["data"]["engineId"].get<std::string>();
}

}  // namespace

TEST(Outbox, SchemaTablesIndexAndWal) {
  TempDir dir;
  auto box = open_in(dir);
  // The name filter hides SQLite's internal objects, such as the automatic indexes behind unique
  // columns.
  auto objects = query(dir.path() / "outbox.sqlite", "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
  EXPECT_EQ(objects, (std::vector<std::vector<std::string>>{
                         {"table", "board_commands"}, {"table", "outbox"}, {"index", "outbox_pending"}}));
  // WAL mode is stored in the database file, so this second connection sees what the first one
  // set.
  EXPECT_EQ(query(dir.path() / "outbox.sqlite", "PRAGMA journal_mode")[0][0], "wal");
  // Column order matters: with owner, board and acked fixed by equality, the index delivers the
  // rows already sorted by created.
  EXPECT_EQ(query(dir.path() / "outbox.sqlite", "SELECT group_concat(name) FROM pragma_index_info('outbox_pending')")[0][0],
            "owner,board,acked,created");
  // A second opening finds the schema and changes nothing.
  box.reset();
  EXPECT_TRUE(open_in(dir));
}

TEST(Outbox, InsertOnceAckOnceAndPendingOrder) {
  TempDir dir;
  cloud_test::FakeClocks clocks;
  auto box = open_in(dir);
  const auto file = dir.path() / "outbox.sqlite";
  // Same created time: insertion order; an older created time comes first.
  ASSERT_TRUE(box->insert("42", "B1", message("42", "a")));
  ASSERT_TRUE(box->insert("42", "B1", message("42", "b")));
  // Repeats the transportId of the first insert. It must report success yet add no row.
  ASSERT_TRUE(box->insert("42", "B1", message("42", "a")));
  // Moves the clock back behind the time at which "a" and "b" were stored, so "old" is inserted
  // last but must be sent first.
  clocks.set_wall_ms(1'600'000'000'000);
  ASSERT_TRUE(box->insert("42", "B1", message("42", "old")));
  ASSERT_TRUE(box->insert("7", "B1", message("7", "other-owner")));
  ASSERT_TRUE(box->insert("42", "B2", message("42", "other-board")));
  // Six inserts, one of them a repeat, leave five rows: a, b, old, other-owner and other-board.
  // Three of these belong to owner 42 on board B1.
  EXPECT_EQ(query(file, "SELECT count(*) FROM outbox")[0][0], "5");
  EXPECT_EQ(box->pending_count("42", "B1"), 3u);
  EXPECT_EQ(box->pending_count("7", "B1"), 1u);
  EXPECT_EQ(box->pending_count("8", "B1"), 0u);

  auto first = box->next_pending("42", "B1");
  ASSERT_TRUE(first.ok() && first.value());
  EXPECT_EQ(first.value()->kind, "arwk.throw");
  // The id can be computed afresh because the time is not part of it.
  EXPECT_EQ(first.value()->transport_id, message("42", "old")["transportId"]);
  json expected = message("42", "old");
  expected["ts"] = 1'600'000'000'000;
  EXPECT_EQ(first.value()->message, expected);

  // Attempts count up; the first send is stamped once.
  clocks.set_wall_ms(1'600'000'000'500);
  // The attempt at ...500 sets first_sent; the one at ...900 only raises attempts to 2.
  ASSERT_TRUE(box->mark_attempt(first.value()->transport_id));
  clocks.set_wall_ms(1'600'000'000'900);
  ASSERT_TRUE(box->mark_attempt(first.value()->transport_id));
  std::string id = first.value()->transport_id;
  EXPECT_EQ(query(file, "SELECT attempts, first_sent FROM outbox WHERE transport_id='" + id + "'")[0],
            (std::vector<std::string>{"2", "1600000000500"}));

  // The first acknowledgement stays; an insert of the acknowledged message changes nothing.
  clocks.set_wall_ms(1'600'000'001'000);
  ASSERT_TRUE(box->ack(id, "applied"));
  clocks.set_wall_ms(1'600'000'002'000);
  // A late second acknowledgement is no error, but neither the time nor the status "applied" may
  // change.
  ASSERT_TRUE(box->ack(id, "rejected"));
  ASSERT_TRUE(box->insert("42", "B1", message("42", "old")));
  EXPECT_EQ(query(file, "SELECT acked, ack_status, created FROM outbox WHERE transport_id='" + id + "'")[0],
            (std::vector<std::string>{"1600000001000", "applied", "1600000000000"}));
  // With "old" closed, "a" and "b" remain with equal creation times, so insertion order decides.
  // Each status word used here takes its row out of the queue, "duplicate" and "board_only"
  // included.
  EXPECT_EQ(next_event(*box, "42"), "a");
  ASSERT_TRUE(box->ack(message("42", "a")["transportId"].get<std::string>(), "duplicate"));
  EXPECT_EQ(next_event(*box, "42"), "b");
  ASSERT_TRUE(box->ack(message("42", "b")["transportId"].get<std::string>(), "board_only"));
  EXPECT_EQ(next_event(*box, "42"), "none");
  EXPECT_EQ(next_event(*box, "7"), "other-owner");
  EXPECT_EQ(box->pending_count("42", "B1"), 0u);
}

TEST(Outbox, BoardCommands) {
  TempDir dir;
  auto box = open_in(dir);
  // After a failed begin the caller gets a default BoardCommandStart, and the failure is already
  // recorded.
  auto begin = [&](const char* owner, const char* id, const char* action) {
    auto start = box->begin_board_command(owner, id, action);
    EXPECT_TRUE(start.ok()) << start.error();
    return start.ok() ? start.value() : outbox::BoardCommandStart{};
  };
  // The reply to a repeated begin while no result is stored: the command may have run halfway, so
  // it is reported as failed and not started again.
  const json interrupted{{"message", "Ausführung unterbrochen. Boardstatus prüfen und bei Bedarf neu auslösen."},
                         {"status", "failed"}};
  // The reply when a known id comes back with a different action. It must not replace the stored
  // result, which the following "start" checks.
  const json conflict{{"message", "COMMAND_ID_CONFLICT"}, {"status", "failed"}};
  EXPECT_TRUE(begin("42", "r1", "start").is_new);
  auto again = begin("42", "r1", "start");
  EXPECT_FALSE(again.is_new);
  EXPECT_EQ(again.reply, interrupted);
  const json result{{"message", "Board bereit"}, {"status", "completed"}};
  ASSERT_TRUE(box->finish_board_command("42", "r1", result));
  EXPECT_EQ(begin("42", "r1", "start").reply, result);
  EXPECT_EQ(begin("42", "r1", "stop").reply, conflict);
  EXPECT_EQ(begin("42", "r1", "start").reply, result);
  // Another owner's r1 is a command of its own.
  EXPECT_TRUE(begin("7", "r1", "stop").is_new);
  // A command that was never begun is not recorded by its finish.
  ASSERT_TRUE(box->finish_board_command("42", "r9", result));
  EXPECT_TRUE(begin("42", "r9", "reset").is_new);
  // A stored result that does not parse reads as an interrupted command.
  query(dir.path() / "outbox.sqlite", "UPDATE board_commands SET result='{broken' WHERE id='r9'");
  EXPECT_EQ(begin("42", "r9", "reset").reply, interrupted);
  // One row per owner and id: 42/r1, 7/r1 and 42/r9. Repeats and the conflict add none.
  EXPECT_EQ(query(dir.path() / "outbox.sqlite", "SELECT count(*) FROM board_commands")[0][0], "3");
}

TEST(Outbox, UnreadableRowIsMarkedAndSkipped) {
  TempDir dir;
  cloud_test::LogCapture log;
  auto box = open_in(dir);
  const auto file = dir.path() / "outbox.sqlite";
  // All three rows are older than the good one and so stand ahead of it: cut-off JSON, valid JSON
  // that is no object, and a row without an id. The last needs care, since in SQL a comparison
  // with = NULL matches no row.
  query(file, "INSERT INTO outbox (transport_id, owner, board, kind, payload, created) VALUES "
              "('broken', '42', 'B1', 'arwk.throw', '{\"data\":', 1),"
              "('scalar', '42', 'B1', 'arwk.throw', '17', 2),"
              "(NULL, '42', 'B1', 'arwk.throw', '{}', 3)");
  ASSERT_TRUE(box->insert("42", "B1", message("42", "good")));
  // A single call must pass over all three bad rows; otherwise one of them would block the queue
  // for good.
  EXPECT_EQ(next_event(*box, "42"), "good");
  EXPECT_EQ(query(file, "SELECT ifnull(transport_id, 'NULL'), ack_status FROM outbox WHERE acked IS NOT NULL ORDER BY created"),
            (std::vector<std::vector<std::string>>{{"broken", "corrupt"}, {"scalar", "corrupt"}, {"NULL", "corrupt"}}));
  EXPECT_TRUE(log.contains("outbox: unreadable message broken"));
  // Rows marked corrupt have acked set, so they no longer count as pending.
  EXPECT_EQ(box->pending_count("42", "B1"), 1u);
}

TEST(Outbox, ReadOnlyFolderFailsTheOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "locked");
  // Permission bits do not stop root, hence the unprivileged run. The body reports by number: 1
  // means the open succeeded, 2 that the error text was wrong.
  int code = cloud_test::run_unprivileged(dir.path(), [&] {
    // Mode 0555 lets the folder be entered and listed, but no file can be created in it.
    chmod((dir.path() / "locked").c_str(), 0555);
    auto opened = outbox::Outbox::open(dir.path() / "locked" / "outbox.sqlite");
    if (opened.ok()) return 1;
    std::cerr << opened.error() << "\n";
    return opened.error().find("lässt sich nicht öffnen: unable to open database file") == std::string::npos ? 2 : 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(Outbox, FailedInsertIsKeptAndStoredLater) {
  TempDir dir;
  const auto file = dir.path() / "outbox.sqlite";
  // Creates the schema while the file is still writable, so that the later open succeeds and only
  // the write fails.
  open_in(dir).reset();
  int code = cloud_test::run_unprivileged(dir.path(), [&] {
    cloud_test::LogCapture log;
    auto mode = [&](mode_t m) {
      // The side files may not exist at this point; the result of chmod is ignored.
      for (const char* suffix : {"", "-wal", "-shm"}) chmod((file.string() + suffix).c_str(), m);
    };
    mode(0444);
    auto opened = outbox::Outbox::open(file);
    if (!opened.ok()) return 1;
    auto box = opened.value();
    // store reports the failure but keeps the message, so it shows up in unsaved_count and also in
    // pending_count.
    auto stored = box->store("42", "B1", message("42", "first"));
    std::cerr << "store: " << stored.error() << "\n";
    if (stored.ok() || stored.error().find("readonly") == std::string::npos) return 2;
    if (box->store("42", "B1", message("42", "second")).ok()) return 3;
    if (box->unsaved_count() != 2 || box->pending_count("42", "B1") != 2) return 4;
    mode(0644);
    // Once writing works again, this call first stores the kept messages in their old order and
    // then reads: unsaved falls from 2 to 0 while pending stays at 2.
    auto row = box->next_pending("42", "B1");
    if (!row.ok() || !row.value() || row.value()->message["data"]["engineId"] != "first") return 5;
    if (box->unsaved_count() != 0 || box->pending_count("42", "B1") != 2) return 6;
    if (!box->ack(row.value()->transport_id, "applied")) return 7;
    row = box->next_pending("42", "B1");
    if (!row.ok() || !row.value() || row.value()->message["data"]["engineId"] != "second") return 8;
    return log.contains("2 kept message(s) stored") ? 0 : 9;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(query(file, "SELECT count(*) FROM outbox")[0][0], "2");
}
