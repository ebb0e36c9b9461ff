#pragma once
// The durable outbox "outbox.sqlite": every transport message stays pending here until the
// server acknowledges it, and every remote board command is recorded by its request id.
// All operations lock the outbox's own mutex for their whole run and take no other lock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "outcome.h"
#include "status.h"

struct sqlite3;
struct sqlite3_stmt;

namespace arwk::outbox {

struct OutboxRow {
  std::string transport_id;   // the row's transport_id column; acknowledgements match on it
  std::string kind;
  nlohmann::json message;     // the stored envelope, always a JSON object
};

// What begin_board_command answers: new (carry it out) or a reply to send instead.
struct BoardCommandStart {
  bool is_new = false;
  nlohmann::json reply;       // {"message":…,"status":"failed"} or the stored result
};

class Outbox {
 public:
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  static Outcome<std::shared_ptr<Outbox>> open(const std::filesystem::path& path);

  // An existing transport id is success; the existing row stays unchanged.
  Status insert(std::string_view owner, std::string_view board, const nlohmann::json& message);

  // What cloud::enqueue uses: like insert, but an envelope whose insert fails is kept in
  // memory and inserted again, in order, before the next store and before next_pending
  // takes a row. The error is still returned.
  Status store(std::string_view owner, std::string_view board, const nlohmann::json& message);
  std::size_t unsaved_count() const;

  // The oldest pending row (created, then insertion order). A row whose payload is no JSON
  // object is marked acknowledged with "corrupt", logged, and the next row is taken.
  Outcome<std::optional<OutboxRow>> next_pending(std::string_view owner, std::string_view board);

  // Pending rows plus kept envelopes of that owner and board; 0 on any error.
  std::uint64_t pending_count(std::string_view owner, std::string_view board);

  Status mark_attempt(std::string_view transport_id);

  // Only the first acknowledgement is stored.
  Status ack(std::string_view transport_id, std::string_view status);

  Outcome<BoardCommandStart> begin_board_command(std::string_view owner, std::string_view request_id,
                                                 std::string_view action);
  Status finish_board_command(std::string_view owner, std::string_view request_id, const nlohmann::json& result);

 private:
  struct Unsaved {
    std::string owner, board;
    nlohmann::json message;
    std::int64_t created = 0;
  };
  enum Statement {
    kInsert, kNextPending, kMarkCorrupt, kPendingCount, kMarkAttempt, kAck,
    kSelectCommand, kInsertCommand, kFinishCommand, kStatementCount
  };

  explicit Outbox(std::filesystem::path path);
  Status connect();
  void disconnect();
  Status insert_locked(std::string_view owner, std::string_view board, const nlohmann::json& message,
                       std::int64_t created);
  Status flush_unsaved_locked();
  Status ack_locked(std::string_view transport_id, std::string_view status);
  std::string error_text(int code) const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatementCount] = {};
  bool reopen_ = false;  // a write met a read-only connection; reopen before the next retry
  std::vector<Unsaved> unsaved_;
  std::string last_flush_error_;  // logged once, not on every pass of the cloud thread
};

// The failed reply of a command that was begun but never finished.
inline constexpr const char* kInterruptedCommandText =
    "Ausführung unterbrochen. Boardstatus prüfen und bei Bedarf neu auslösen.";

}  // namespace arwk::outbox
