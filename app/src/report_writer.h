#pragma once
// Diagnostic reports: the controller's handle of the report thread "arrowmark-reports", the
// messages it sends there, and the producers that queue setup events, step lines and round
// events while reports are on. The thread writes the files below
// report-outbox/<hardware id>/<run id>/ and uploads them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel.h"
#include "https_client.h"

namespace arwk::reports {

using Bytes = std::vector<std::uint8_t>;
// The session token while the user is signed in, else none; called on the report thread.
using TokenProvider = std::function<std::optional<std::string>()>;

// ReportCommand::File: a file of the run folder, path relative to it with "/".
struct FileCommand {
  std::string path;
  Bytes bytes;
};
// ReportCommand::StepLine: one compact JSON line of a round's step log (no line end).
struct StepLineCommand {
  std::string round_id;
  std::string line;
};
// ReportCommand::RoundEvent: an event file of a round (name "event-0001" …).
struct RoundEventCommand {
  std::string round_id;
  std::string name;
  nlohmann::json object;
  std::optional<Bytes> image;
};
// ReportCommand::FinishRound.
struct FinishRoundCommand {
  std::string round_id;
};
using ReportCommand = std::variant<FileCommand, StepLineCommand, RoundEventCommand, FinishRoundCommand>;

// What the controller and the report thread share.
struct WriterShared {
  std::atomic<bool> enabled{false};             // reports on: record and upload
  std::atomic<std::uint64_t> pending_files{0};  // files waiting at the last scan
  std::atomic<std::uint64_t> uploaded_files{0}; // 2xx answers in this run
  mutable std::mutex error_mutex;
  std::string last_upload_error;  // under error_mutex; emptied by a successful upload

  void set_error(std::string text);
  std::string error() const;
};

struct Counter {
  std::mutex mutex;
  std::uint32_t value = 0;
  std::uint32_t next();  // adds one (saturating) and returns the new value
};

inline constexpr double kWriterStopWaitS = 1.5;

// Set by the report thread as its last act; the handle waits on it.
struct WriterDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

// Owned by the controller. Dropping it closes the channel and waits at most 1.5 s for the
// thread to write the open rounds.
class ReportWriter {
 public:
  ReportWriter(std::optional<app::Sender<ReportCommand>> sender, std::string run_id,
               std::shared_ptr<WriterShared> shared, std::shared_ptr<WriterDone> done, std::thread thread);
  ReportWriter(ReportWriter&&) noexcept;
  ReportWriter& operator=(ReportWriter&&) noexcept;
  ~ReportWriter();

  const std::string& run_id() const { return run_id_; }
  // The upload flag of the controller: reports recorded and sent only while on.
  void set_enabled(bool on) { shared_->enabled.store(on); }
  bool enabled() const { return shared_->enabled.load(); }
  std::uint64_t pending_files() const { return shared_->pending_files.load(); }
  std::uint64_t uploaded_files() const { return shared_->uploaded_files.load(); }
  std::string last_upload_error() const { return shared_->error(); }

  // Queues a message; false when the thread has ended. Never waits.
  bool send(ReportCommand command) const;

  std::uint32_t next_setup_number() { return setup_counter_->next(); }
  std::uint32_t next_event_number() { return event_counter_->next(); }

  const std::shared_ptr<WriterShared>& shared() const { return shared_; }

 private:
  void close();
  std::optional<app::Sender<ReportCommand>> sender_;
  std::string run_id_;
  std::shared_ptr<WriterShared> shared_;
  std::shared_ptr<WriterDone> done_;
  std::thread thread_;  // joined when it ended in time, else detached
  std::unique_ptr<Counter> setup_counter_ = std::make_unique<Counter>();
  std::unique_ptr<Counter> event_counter_ = std::make_unique<Counter>();
};

// Starts the report thread for the run folder report_folder/hardware_id/<run id>. The run
// folder is made when its first file is written. Uploads go to the build's cloud host, or
// to the endpoint given.
ReportWriter start_writer(const std::filesystem::path& report_folder, const std::string& hardware_id,
                          TokenProvider token_provider);
ReportWriter start_writer(const std::filesystem::path& report_folder, const std::string& hardware_id,
                          TokenProvider token_provider, cloud::CloudEndpoint endpoint);

// Producers: each returns at once; nothing is recorded while reports are off.
void record_setup_event(ReportWriter& writer, const std::string& kind, const nlohmann::json& data,
                        std::optional<Bytes> image);
void record_diagnostics(ReportWriter& writer, const std::string& round_id, const nlohmann::json& data,
                        double latency_ms);
void record_event(ReportWriter& writer, const std::string& round_id, const nlohmann::json& data,
                  double latency_ms, std::optional<Bytes> image);
// Sent also while reports are off.
void finish_round(ReportWriter& writer, const std::string& round_id);
// The session description as "setup/manifest.json" (two-space JSON), while reports are on.
void queue_setup_manifest(ReportWriter& writer, const nlohmann::json& record);

// Local time: "YYYYMMDD-HHMMSS" and "HH:MM:SS.mmm" (of the app's wall clock).
std::pair<std::string, std::string> local_timestamps();

// Milliseconds since 1970 on the app's wall clock; 0 before 1970.
std::int64_t wall_ms();

// "brisk-YYYYMMDD-HHMMSS-xxxxxx" (six hex digits of a fresh v4 UUID).
std::string make_run_id();
inline constexpr const char* kRunTitlePrefix = "Arrowmark Brisk · ";

// Two-space JSON with sorted keys, invalid UTF-8 replaced (never throws).
std::string pretty_json(const nlohmann::json& value);
// Compact JSON with sorted keys, invalid UTF-8 replaced.
std::string compact_json(const nlohmann::json& value);

}  // namespace arwk::reports
