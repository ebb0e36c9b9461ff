#pragma once
// Self-update: the update check and the download of the offered package, each on a
// short-lived thread of its own, meeting in the shared UpdateState that the controller reads.
// The package is checked against the manifest's size and SHA-256 before it is kept.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "https_client.h"

namespace arwk::updater {

struct UpdateState {
  std::mutex mutex;
  std::string status_text;                           // the last result, for the user
  std::optional<std::filesystem::path> package_path;  // verified, waiting to be installed
  std::optional<nlohmann::json> manifest;            // the last reply that announced an update
  std::uint32_t progress = 0;                        // download progress in percent
  bool busy = false;                                 // a download runs
  unsigned threads = 0;                              // check and download threads not yet ended
  std::condition_variable threads_ended;
};

inline constexpr const char* kAppVersion = "0.1.12";
inline constexpr const char* kCheckPath = "/api/brisk-updates/check?version=";
inline constexpr const char* kDownloadPrefix = "/api/brisk-updates/download/";
inline constexpr long kCheckTimeoutMs = 15'000;
inline constexpr long kDownloadTimeoutMs = 600'000;
inline constexpr std::size_t kDownloadPieceBytes = 262'144;
inline constexpr std::uint64_t kPackageMaxBytes = 536'870'912;  // 512 MiB

// Where the update talks to and where it keeps its files; the defaults are the build's
// cloud host and the application's data folder.
struct UpdateEnvironment {
  cloud::CloudEndpoint endpoint;
  std::filesystem::path data_dir;
};
UpdateEnvironment default_environment();

// Waits at most `limit` for the check and download threads started on `state`; true when none
// runs any more. Their owner calls it when it goes, so that no thread is left inside the TLS
// library while the program ends.
bool wait_for_threads(UpdateState& state, std::chrono::milliseconds limit);

// Starts a thread running check_for_update; returns at once.
void start_check(const std::shared_ptr<UpdateState>& state, std::string token);
void start_check(const std::shared_ptr<UpdateState>& state, std::string token, UpdateEnvironment env);
void check_for_update(const std::string& token, UpdateState& state, const UpdateEnvironment& env);

// When no download runs and a manifest is stored: busy, progress 0, and a thread running
// download_update on a copy of the manifest. Otherwise nothing.
void start_download(const std::shared_ptr<UpdateState>& state, std::string token);
void start_download(const std::shared_ptr<UpdateState>& state, std::string token, UpdateEnvironment env);
void download_update(const std::string& token, const nlohmann::json& manifest, UpdateState& state,
                     const UpdateEnvironment& env);

// "Größe fehlt", "Prüfsumme fehlt", "Version fehlt", "Download-Adresse ungültig", or
// "Paket zu groß (…)", in this order; empty for a manifest that a download may use.
std::string manifest_problem(const nlohmann::json& manifest);

// "Arrowmark-Brisk-<version>.zip"
std::string package_file_name(const std::string& version);

}  // namespace arwk::updater
