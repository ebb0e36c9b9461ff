/*
 * Keeps outgoing messages in an SQLite file until they are acknowledged, and records board
 * commands so that a repeated request is not run twice. store writes a message, next_pending
 * returns the oldest open one for an owner and board, mark_attempt counts a sending, and ack
 * closes the row. Messages that could not be written wait in unsaved_ and are retried by the next
 * store or next_pending. A command is entered by begin_board_command before it runs and completed
 * by finish_board_command. One mutex guards the connection, its prepared statements and unsaved_.
 */
#include "outbox.h"

#include <sqlite3.h>

#include "cloud_log.h"
#include "protocol.h"

namespace arwk::outbox {
namespace {

using nlohmann::json;

// Runs on every connect and leaves existing tables as they are. A NULL acked marks a pending
// message and a NULL result a command that was begun but not finished. The index has the columns
// of the pending query in its order: owner, board and acked are matched, created sorts.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS outbox ("
    "transport_id TEXT PRIMARY KEY, owner TEXT NOT NULL, board TEXT NOT NULL, kind TEXT NOT NULL,"
    " payload TEXT NOT NULL, created INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
    " first_sent INTEGER, acked INTEGER, ack_status TEXT);"
    "CREATE INDEX IF NOT EXISTS outbox_pending ON outbox (owner, board, acked, created);"
    "CREATE TABLE IF NOT EXISTS board_commands ("
    "owner TEXT NOT NULL, id TEXT NOT NULL, action TEXT NOT NULL, result TEXT, PRIMARY KEY (owner, id));";

// Indexed by Outbox::Statement.
constexpr const char* kStatementSql[] = {
    // An existing transport id keeps its row, pending or acknowledged.
    "INSERT INTO outbox (transport_id, owner, board, kind, payload, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
    " ON CONFLICT(transport_id) DO NOTHING",
    "SELECT rowid, transport_id, kind, payload FROM outbox WHERE owner = ?1 AND board = ?2 AND acked IS NULL"
    " ORDER BY created ASC, rowid ASC LIMIT 1",
    "UPDATE outbox SET acked = ?2, ack_status = 'corrupt' WHERE rowid = ?1 AND acked IS NULL",
    "SELECT COUNT(*) FROM outbox WHERE owner = ?1 AND board = ?2 AND acked IS NULL",
    "UPDATE outbox SET attempts = attempts + 1, first_sent = COALESCE(first_sent, ?2) WHERE transport_id = ?1",
    "UPDATE outbox SET acked = ?2, ack_status = ?3 WHERE transport_id = ?1 AND acked IS NULL",
    "SELECT action, result FROM board_commands WHERE owner = ?1 AND id = ?2",
    "INSERT INTO board_commands (owner, id, action) VALUES (?1, ?2, ?3)",
    "UPDATE board_commands SET result = ?3 WHERE owner = ?1 AND id = ?2",
};
// Checks the count only. The order must follow the enumeration too, or values would be bound to
// the wrong statement.
static_assert(sizeof(kStatementSql) / sizeof(kStatementSql[0]) == 9);

std::string string_member(const json& message, const char* key) {
  if (!message.is_object()) return {};
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string column_text(sqlite3_stmt* statement, int column) {
  // The text is fetched before its byte count, so the count belongs to the UTF-8 form. SQL NULL
  // becomes an empty string, so callers that must tell the two apart ask for the column type.
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Binds, steps and resets one prepared statement.
class Bound {
 public:
  explicit Bound(sqlite3_stmt* statement) : statement_(statement) {}
  ~Bound() {
    // Without the reset a SELECT that stopped on a row would keep its read transaction open.
    // Clearing the bindings keeps values from reaching the next use of the shared statement.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Bound& text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries, such as the
    // canonical text, that are gone by the time step runs.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Bound& integer(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  int step() { return sqlite3_step(statement_); }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

std::int64_t now_ms() { return static_cast<std::int64_t>(protocol::unix_time_ms()); }

// The answer to a repeated command whose first run left no usable result.
json interrupted_reply() { return json{{"message", kInterruptedCommandText}, {"status", "failed"}}; }

}  // namespace

Outbox::Outbox(std::filesystem::path path) : path_(std::move(path)) {}

Outbox::~Outbox() { disconnect(); }

Outcome<std::shared_ptr<Outbox>> Outbox::open(const std::filesystem::path& path) {
  std::shared_ptr<Outbox> outbox(new Outbox(path));
  Status connected = outbox->connect();
  if (!connected) return Outcome<std::shared_ptr<Outbox>>::failure(connected.error());
  return outbox;
}

Status Outbox::connect() {
  // NOMUTEX switches off SQLite's own locking of the connection, so after opening each use of db_
  // needs mutex_. Each later step runs only while code is still SQLITE_OK, so the first error is
  // the one reported.
  int code = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  // A lock held for a moment (another connection switching to WAL, a slow file system) is waited out.
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(db_, 5'000);
  if (code == SQLITE_OK) code = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  // Comes after the schema, because a statement can only be prepared once its tables exist.
  for (int i = 0; code == SQLITE_OK && i < kStatementCount; ++i) {
    code = sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr);
  }
  if (code != SQLITE_OK) {
    // Built before disconnect, as the message belongs to the connection. SQLite can hand back a
    // handle even when opening fails, and disconnect releases it.
    std::string text = "Outbox „" + path_.string() + "“ lässt sich nicht öffnen: " +
                       (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    disconnect();
    return Status::failure(text);
  }
  return Status::success();
}

void Outbox::disconnect() {
  // Statements are finalized before their connection is closed. Setting the pointers to null lets
  // this run again, as it does in the destructor after a failed connect.
  for (auto*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::string Outbox::error_text(int code) const {
  // SQLite keeps the text of the latest failed call only, so this must be called before the
  // connection is used again.
  return std::string("Outbox-Fehler: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

// The caller holds mutex_. A transport id that is already stored counts as success and changes
// nothing, so sending the same message here twice leaves one row.
Status Outbox::insert_locked(std::string_view owner, std::string_view board, const json& message,
                             std::int64_t created) {
  if (!db_) return Status::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  Bound insert(statements_[kInsert]);
  insert.text(1, string_member(message, "transportId"))
      .text(2, owner)
      .text(3, board)
      .text(4, string_member(message, "kind"))
      .text(5, protocol::canonical_text(message))
      .integer(6, created);
  int code = insert.step();
  if (code == SQLITE_DONE) return Status::success();
  // The mask reduces an extended code to its primary one: 1032 & 0xff is 8, SQLITE_READONLY. The
  // reopening itself is left to the next flush.
  if ((code & 0xff) == SQLITE_READONLY) reopen_ = true;
  return Status::failure(error_text(code));
}

// Unlike store, this neither writes the kept messages first nor keeps this one when it fails.
Status Outbox::insert(std::string_view owner, std::string_view board, const json& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  return insert_locked(owner, board, message, now_ms());
}

Status Outbox::flush_unsaved_locked() {
  if (unsaved_.empty()) return Status::success();
  if (reopen_ || !db_) {
    // A connection that met a read-only file stays read-only; a new one sees the file as it is now.
    disconnect();
    // If connect fails, db_ is null, and that alone makes the next flush try again.
    reopen_ = false;
    Status connected = connect();
    if (!connected) return connected;
  }
  std::size_t stored = 0;
  Status status = Status::success();
  for (; stored < unsaved_.size(); ++stored) {
    const Unsaved& kept = unsaved_[stored];
    // Uses the time noted when the message first came, so a late write still sorts by the event.
    status = insert_locked(kept.owner, kept.board, kept.message, kept.created);
    // Stops at the first failure, because writing later messages would change the order. If the
    // second of three fails, one is stored and two stay.
    if (!status) break;
  }
  if (stored > 0) cloud::log_line("outbox: " + std::to_string(stored) + " kept message(s) stored");
  // The stored part is removed after a failure as well, so it is not written again.
  unsaved_.erase(unsaved_.begin(), unsaved_.begin() + static_cast<std::ptrdiff_t>(stored));
  return status;
}

Status Outbox::store(std::string_view owner, std::string_view board, const json& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken before the flush, which can wait on a locked file for seconds.
  std::int64_t created = now_ms();
  // Kept envelopes go first, so the stored order stays the order of the events.
  Status status = flush_unsaved_locked();
  if (status) status = insert_locked(owner, board, message, created);
  // Also reached when the flush failed, so the new message queues behind the older ones. A failure
  // status thus means held in memory, not yet on disk.
  if (!status) unsaved_.push_back(Unsaved{std::string(owner), std::string(board), message, created});
  return status;
}

std::size_t Outbox::unsaved_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsaved_.size();
}

Outcome<std::optional<OutboxRow>> Outbox::next_pending(std::string_view owner, std::string_view board) {
  using Result = Outcome<std::optional<OutboxRow>>;
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed retry leaves the kept envelopes for later; they are newer than every stored row.
  Status flushed = flush_unsaved_locked();
  // The same error is logged once, not on every call; a successful flush clears the memory, so a
  // later failure is logged again.
  if (!flushed && flushed.error() != last_flush_error_) {
    cloud::log_line("outbox: kept messages not stored yet: " + flushed.error());
  }
  last_flush_error_ = flushed ? std::string() : flushed.error();
  if (!db_) return Result::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  // Each further round follows a row that was marked and is no longer pending, so the loop moves
  // forward through the queue.
  for (;;) {
    std::int64_t rowid = 0;
    OutboxRow row;
    bool readable = false;
    {
      // This scope resets the SELECT before the UPDATE below runs on the same table.
      Bound select(statements_[kNextPending]);
      select.text(1, owner).text(2, board);
      int code = select.step();
      if (code == SQLITE_DONE) return std::optional<OutboxRow>();
      if (code != SQLITE_ROW) return Result::failure(error_text(code));
      // An unreadable row may lack a usable transport id, so it is marked by its rowid.
      rowid = sqlite3_column_int64(select.get(), 0);
      bool has_id = sqlite3_column_type(select.get(), 1) == SQLITE_TEXT;
      row.transport_id = column_text(select.get(), 1);
      row.kind = column_text(select.get(), 2);
      row.message = json::parse(column_text(select.get(), 3), nullptr, false);
      readable = has_id && row.message.is_object();
    }
    if (readable) return std::optional<OutboxRow>(std::move(row));
    // An unreadable row could never be acknowledged and would hold back every later one.
    Bound mark(statements_[kMarkCorrupt]);
    mark.integer(1, rowid).integer(2, now_ms());
    int code = mark.step();
    if (code != SQLITE_DONE) return Result::failure(error_text(code));
    cloud::log_line("outbox: unreadable message " + row.transport_id + " (row " + std::to_string(rowid) +
                    ") marked corrupt and skipped");
  }
}

std::uint64_t Outbox::pending_count(std::string_view owner, std::string_view board) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return 0;
  std::uint64_t count = 0;
  {
    Bound select(statements_[kPendingCount]);
    select.text(1, owner).text(2, board);
    if (select.step() != SQLITE_ROW) return 0;
    count = static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0));
  }
  for (const auto& kept : unsaved_) {
    // Kept messages are not in the table, so nothing is counted twice: 4 pending rows and 2 kept
    // for the same owner and board give 6.
    if (kept.owner == owner && kept.board == board) ++count;
  }
  return count;
}

Status Outbox::mark_attempt(std::string_view transport_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return Status::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  // first_sent keeps the time of the first attempt while attempts grows. An unknown id changes no
  // row and still counts as success.
  Bound update(statements_[kMarkAttempt]);
  update.text(1, transport_id).integer(2, now_ms());
  int code = update.step();
  return code == SQLITE_DONE ? Status::success() : Status::failure(error_text(code));
}

Status Outbox::ack_locked(std::string_view transport_id, std::string_view status) {
  if (!db_) return Status::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  // Only a pending row is changed, so a second acknowledgement succeeds but leaves the first time
  // and status in place.
  Bound update(statements_[kAck]);
  update.text(1, transport_id).integer(2, now_ms()).text(3, status);
  int code = update.step();
  return code == SQLITE_DONE ? Status::success() : Status::failure(error_text(code));
}

Status Outbox::ack(std::string_view transport_id, std::string_view status) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ack_locked(transport_id, status);
}

// True in the result means the command is new and the caller is to run it; false comes with the
// reply to send instead. Look-up and insert happen under one lock, so two calls with the same id
// on this object cannot both get true.
Outcome<BoardCommandStart> Outbox::begin_board_command(std::string_view owner, std::string_view request_id,
                                                       std::string_view action) {
  using Result = Outcome<BoardCommandStart>;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return Result::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  {
    Bound select(statements_[kSelectCommand]);
    select.text(1, owner).text(2, request_id);
    int code = select.step();
    if (code == SQLITE_ROW) {
      // An id stands for one action per owner; reusing it for another is refused, and the stored
      // row stays.
      if (column_text(select.get(), 0) != action) {
        return BoardCommandStart{false, json{{"message", "COMMAND_ID_CONFLICT"}, {"status", "failed"}}};
      }
      if (sqlite3_column_type(select.get(), 1) != SQLITE_NULL) {
        json stored = json::parse(column_text(select.get(), 1), nullptr, false);
        // The caller adds "type", "requestId" and "action", so only an object can be sent again.
        if (stored.is_object()) return BoardCommandStart{false, std::move(stored)};
      }
      // Reached for a NULL result or one that is no JSON object. The command may have had its
      // effect already, so it is not run again.
      return BoardCommandStart{false, interrupted_reply()};
    }
    if (code != SQLITE_DONE) return Result::failure(error_text(code));
  }
  // Written before the command runs: if the program ends in between, the row remains without a
  // result and a repeat gets the interrupted reply.
  Bound insert(statements_[kInsertCommand]);
  insert.text(1, owner).text(2, request_id).text(3, action);
  int code = insert.step();
  if (code != SQLITE_DONE) return Result::failure(error_text(code));
  return BoardCommandStart{true, nullptr};
}

// Expects the row made by begin_board_command; without one nothing is stored, though the status is
// success.
Status Outbox::finish_board_command(std::string_view owner, std::string_view request_id, const json& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return Status::failure("Outbox-Fehler: Datenbank nicht geöffnet");
  Bound update(statements_[kFinishCommand]);
  update.text(1, owner).text(2, request_id).text(3, protocol::canonical_text(result));
  int code = update.step();
  return code == SQLITE_DONE ? Status::success() : Status::failure(error_text(code));
}

}  // namespace arwk::outbox
