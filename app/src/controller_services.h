#pragma once
// The controller's seams to the report writer and the updater. Until those land, the
// report link only keeps the controller's own flags and counters and files nothing; every
// request it cannot carry out is logged once as not handled.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace arwk::controller {

struct ReportLink {
  std::string run_id;
  std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> upload = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::uint64_t>> pending_files = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<std::uint64_t>> sent_files = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::mutex> error_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::string> last_error = std::make_shared<std::string>();
};

// Shared with the update threads.
struct UpdateState {
  std::mutex mutex;
  std::optional<nlohmann::json> manifest;
  std::optional<std::string> downloaded_path;
  bool busy = false;
  std::uint32_t progress = 0;
  std::string result_text;
};

namespace reports {
void queue_setup_manifest(const ReportLink& writer, nlohmann::json record);
void record_setup_event(const ReportLink& writer, const std::string& kind, const nlohmann::json& data,
                        const std::optional<std::vector<std::uint8_t>>& jpeg = std::nullopt);
void record_diagnostics(const ReportLink& writer, const std::string& round, const nlohmann::json& step, double latency_ms);
void record_event(const ReportLink& writer, const std::string& round, const nlohmann::json& step, double latency_ms,
                  const std::optional<std::vector<std::uint8_t>>& jpeg);
void finish_round(const ReportLink& writer, const std::string& round);
// YYYYMMDD-HHMMSS and HH:MM:SS.mmm of the local time.
std::pair<std::string, std::string> local_timestamps();
}  // namespace reports

namespace updater {
void start_check(const std::shared_ptr<UpdateState>& state, const std::string& token);
void start_download(const std::shared_ptr<UpdateState>& state, const std::string& token);
// An error text, or none on success.
std::optional<std::string> install_update(const std::string& path);
}  // namespace updater

}  // namespace arwk::controller
