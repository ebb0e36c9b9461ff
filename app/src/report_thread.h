#pragma once
// The report thread: takes the writer's messages, writes their files, rewrites the open
// rounds' indexes every 15 s, scans the report folder every 2 s, keeps it within its size
// limit and uploads the waiting files of this board, at most 40 a pass.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "channel.h"
#include "https_transfer.h"
#include "report_writer.h"
#include "round_report.h"

namespace arwk::reports {

inline constexpr double kCommandWaitS = 0.5;
inline constexpr double kIndexFlushS = 15.0;
inline constexpr double kScanIntervalS = 2.0;
inline constexpr double kRetryAfterFailureS = 10.0;
inline constexpr double kRetryAfterRefusalS = 60.0;
inline constexpr std::size_t kFilesPerPass = 40;
inline constexpr long kUploadTimeoutMs = 30'000;
inline constexpr const char* kUploadPath = "/api/board-reports/file";

struct WriterThread {
  WriterThread(app::Receiver<ReportCommand> receiver, std::filesystem::path report_folder,
               std::string hardware_id, std::string run_id, std::shared_ptr<WriterShared> shared,
               TokenProvider token_provider, cloud::CloudEndpoint endpoint);

  app::Receiver<ReportCommand> receiver;
  std::filesystem::path report_folder;
  std::filesystem::path board_folder;  // report_folder/hardware id: the only folder uploaded
  std::filesystem::path run_folder;
  std::string run_title;
  bool folders_valid = false;  // the hardware id and run id are plain folder names
  std::shared_ptr<WriterShared> shared;
  TokenProvider token_provider;
  cloud::HttpsTransfer http;
  OpenRounds rounds;
  double last_flush_s = 0;
  double last_scan_s = 0;
  double retry_at_s = 0;
};

// The thread's body; returns once the channel is closed and the open rounds are written.
void writer_loop(WriterThread& thread);

// One turn of the loop (waits at most `wait_s` for a message); false once the channel is
// closed and the open rounds are written.
bool writer_pass(WriterThread& thread, double wait_s = kCommandWaitS);

// Handles one message.
void handle_command(WriterThread& thread, ReportCommand command);

// Lists the waiting files, publishes their number, applies the size limit, and uploads
// when allowed. Called by writer_pass every 2 s.
void scan_and_upload(WriterThread& thread);

// One upload pass over files (at most 40).
void upload_pass(WriterThread& thread, const std::vector<std::filesystem::path>& files, const std::string& token);

}  // namespace arwk::reports
