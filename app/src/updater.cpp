/*
 * Asks the server for a newer version and downloads its package, each on a background thread that
 * reports through the shared UpdateState. A check stores the server's reply as state.manifest;
 * start_download copies that manifest, and the download validates it, streams the package to a
 * part file, compares size and SHA-256, and only then renames it and publishes package_path. The
 * state's mutex guards the shared fields and is not held during a transfer. wait_for_threads lets
 * the owner wait until the started threads have counted themselves out.
 */
#include "updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "crash_handling.h"
#include "data_dir.h"
#include "https_transfer.h"
#include "panic.h"

namespace arwk::updater {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kCheckBodyLimitBytes = 1'048'576;

// The thread counts in state.threads until its last step, after its transfer has gone.
void spawn(const std::shared_ptr<UpdateState>& state, std::string name, std::function<void()> body) {
  {
    // Counted before the thread starts; otherwise wait_for_threads could see zero while a thread
    // is just starting up.
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->threads;
  }
  try {
    app::spawn_thread(std::move(name), [state, body = std::move(body)] {
      body();
      // The TLS library's state of this thread goes now, not in the thread's exit after the flag.
      OPENSSL_thread_stop();
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->threads;
      state->threads_ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // The count is not taken back here, as the failure is handed to panic.
    app::panic("failed to spawn thread");
  }
}

// Changes ASCII letters only and does not depend on the locale; it lets a checksum in capitals
// match the lower-case output of hex.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The version becomes part of a file name, so separators and ".." are refused: "1.2.3" passes,
// "../x" does not. The explicit length 4 makes the zero byte part of the forbidden set.
bool usable_in_file_name(const std::string& version) {
  if (version.empty()) return false;
  if (version.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) return false;
  return version.find("..") == std::string::npos;
}

// Writes the high half of each byte first: 0xAF gives "af".
std::string hex(const unsigned char* digest, unsigned size) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0xF];
  }
  return out;
}

std::string errno_text(int error) { return std::strerror(error); }

// The package as it arrives: streamed to "<name>.part" with a running SHA-256.
class PartFile {
 public:
  explicit PartFile(fs::path path) : path_(std::move(path)), digest_(EVP_MD_CTX_new()) {
    if (digest_) EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr);
  }
  // Removes the part file unless finish has renamed it, so an early return in fetch_package leaves
  // no partial download behind.
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
    EVP_MD_CTX_free(digest_);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  std::string open() {
    // A digest context that could not be created in the constructor is reported here, so open has
    // to succeed before write or digest_hex is used.
    if (!digest_) return "SHA-256 nicht verfügbar";
    // O_TRUNC drops what an earlier attempt left under this name, and O_NOFOLLOW makes the open
    // fail if the name is a symbolic link.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ < 0 ? errno_text(errno) : std::string();
  }
  std::string write(const char* data, std::size_t size) {
    // The whole piece enters the digest once, before the loop, which may need several writes to
    // store it. After a write error the digest no longer matches the file, so the download has to
    // be given up.
    EVP_DigestUpdate(digest_, data, size);
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_text(errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return std::string();
  }
  // Finishes the digest context, so this is called once, after the last write.
  std::string digest_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(digest_, digest, &size);
    return hex(digest, size);
  }
  // Moves the file into place; it is kept only then.
  std::string finish(const fs::path& target) {
    int fd = fd_;
    // Given up before closing, so that the destructor does not close the same descriptor number
    // again.
    fd_ = -1;
    // The data is flushed to disk before the rename, so the final name does not appear ahead of
    // the content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) return errno_text(errno);
    // Both names lie in the same folder, so the rename replaces an older package in one step.
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno_text(errno);
    kept_ = true;
    return std::string();
  }

 private:
  fs::path path_;
  EVP_MD_CTX* digest_ = nullptr;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

UpdateEnvironment default_environment() { return UpdateEnvironment{cloud::cloud_endpoint(), settings::app_data_dir()}; }

std::string package_file_name(const std::string& version) { return "Arrowmark-Brisk-" + version + ".zip"; }

// Returns the first problem's text, or an empty string when the manifest can be used.
// fetch_package relies on this check for its unguarded get calls and for the upper bound of the
// size.
std::string manifest_problem(const json& manifest) {
  auto member = [&](const char* key) -> const json* {
    if (!manifest.is_object()) return nullptr;
    auto it = manifest.find(key);
    return it == manifest.end() ? nullptr : &*it;
  };
  const json* size = member("file_size");
  // A parsed non-negative number is stored as unsigned, while one built from an int in code is
  // signed; both are accepted. Negative numbers and fractions such as 5.0 count as missing.
  if (!size || !(size->is_number_unsigned() || (size->is_number_integer() && size->get<std::int64_t>() >= 0))) {
    return "Größe fehlt";
  }
  const std::uint64_t bytes = size->get<std::uint64_t>();
  if (bytes > kPackageMaxBytes) {
    return "Paket zu groß (" + std::to_string(bytes) + " Bytes, höchstens " + std::to_string(kPackageMaxBytes) + ")";
  }
  const json* hash = member("file_hash");
  if (!hash || !hash->is_string()) return "Prüfsumme fehlt";
  const json* version = member("version");
  if (!version || !version->is_string() || !usable_in_file_name(version->get<std::string>())) return "Version fehlt";
  const json* url = member("download_url");
  // rfind with position 0 can match only at the start, so this tests whether the address begins
  // with the prefix.
  if (!url || !url->is_string() || url->get<std::string>().rfind(kDownloadPrefix, 0) != 0) {
    return "Download-Adresse ungültig";
  }
  return std::string();
}

void check_for_update(const std::string& token, UpdateState& state, const UpdateEnvironment& env) {
  cloud::HttpsTransfer http(env.endpoint);
  cloud::TransferRequest request;
  request.path = std::string(kCheckPath) + kAppVersion;
  request.bearer_token = token;
  request.headers = {{"Accept", "application/json"}};
  request.timeout_ms = kCheckTimeoutMs;
  std::string body;
  bool too_long = false;
  cloud::TransferResult result = http.perform(request, [&](long, const char* data, std::size_t size) {
    // A body of exactly the limit is still accepted; the piece that would exceed it is not
    // appended and ends the transfer.
    if (body.size() + size > kCheckBodyLimitBytes) {
      too_long = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  std::string failure;
  json reply;
  // Stopping the transfer for length may leave a cause in the result too, so too_long is exempted
  // here. Such a reply with a 2xx status then ends as not being JSON.
  if (!result.replied || (!result.cause.empty() && !too_long)) {
    failure = cloud::no_reply_text(result);
  } else if (result.status < 200 || result.status > 299) {
    failure = "HTTP " + std::to_string(result.status);
  } else {
    // With false as the last argument, parse returns a discarded value instead of throwing.
    reply = too_long ? json(json::value_t::discarded) : json::parse(body, nullptr, false);
    if (reply.is_discarded()) failure = "Antwort ist kein JSON";
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  // A failed check changes only the text; a manifest found by an earlier check stays available.
  if (!failure.empty()) {
    state.status_text = "Update-Prüfung nicht möglich: " + failure;
    return;
  }
  // value() throws on anything but an object, hence the test before it. Only a real JSON true
  // counts, not 1 or "true".
  const bool available = reply.is_object() && reply.value("update_available", json()) == json(true);
  if (available) {
    const json version = reply.value("version", json());
    state.status_text = "Update " + (version.is_string() ? version.get<std::string>() : std::string("?")) + " verfügbar";
    // The reply is stored as it came; its size, hash, version and address are checked only when a
    // download begins.
    state.manifest = reply;
  } else {
    // A reply without an update withdraws an older offer, after which start_download does nothing.
    state.manifest.reset();
    state.status_text = std::string("Aktuell: Version ") + kAppVersion;
  }
}

namespace {

// The download's steps; the first failure's text, or empty with the package in place.
std::string fetch_package(const std::string& token, const json& manifest, UpdateState& state,
                          const UpdateEnvironment& env, fs::path& package) {
  if (std::string problem = manifest_problem(manifest); !problem.empty()) return problem;
  const std::uint64_t file_size = manifest["file_size"].get<std::uint64_t>();
  const std::string expected_hash = lower(manifest["file_hash"].get<std::string>());
  const std::string version = manifest["version"].get<std::string>();
  const fs::path folder = env.data_dir / "updates";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  package = folder / package_file_name(version);
  fs::path part_path = package;
  part_path += ".part";
  // Declared before the transfer and alive until the function returns, so that each failure below
  // removes the file through its destructor.
  PartFile part(part_path);
  if (std::string error = part.open(); !error.empty()) return error;

  cloud::HttpsTransfer http(env.endpoint);
  cloud::TransferRequest request;
  request.path = manifest["download_url"].get<std::string>();
  request.bearer_token = token;
  request.timeout_ms = kDownloadTimeoutMs;
  std::uint64_t received = 0;
  // One byte more than announced is let through so that an overlong body shows up. With a size of
  // 1000 and 1200 bytes sent, received stops at 1001 and the size comparison fails. The manifest's
  // size limit keeps the addition from overflowing.
  const std::uint64_t read_limit = file_size + 1;
  std::string write_error;
  cloud::TransferResult result = http.perform(request, [&](long status, const char* data, std::size_t size) {
    if (status < 200 || status > 299) return false;  // an error body is not the package
    while (size > 0) {
      // The smaller of the remaining allowance and the piece size; at zero allowance the sink
      // stops the transfer.
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(read_limit - received, kDownloadPieceBytes));
      const std::size_t piece = std::min(size, room);
      if (piece == 0) return false;
      write_error = part.write(data, piece);
      if (!write_error.empty()) return false;
      received += piece;
      data += piece;
      size -= piece;
      {
        // The lock is taken for each piece and only for the progress, not while writing to disk.
        std::lock_guard<std::mutex> lock(state.mutex);
        // With 500 of 1000 bytes this gives 50. The divisor is at least 1 for an announced size of
        // 0, and the cap of 99 leaves 100 to download_update, once the package is checked and in
        // place.
        const std::uint64_t percent = received * 100 / std::max<std::uint64_t>(file_size, 1);
        state.progress = static_cast<std::uint32_t>(std::min<std::uint64_t>(percent, 99));
      }
    }
    return true;
  });
  // Looked at first, because a write error also stops the sink and would otherwise be reported as
  // an incomplete download.
  if (!write_error.empty()) return write_error;
  if (!result.replied) return cloud::no_reply_text(result);
  if (result.status < 200 || result.status > 299) return "HTTP " + std::to_string(result.status);
  // A stop by the sink itself is passed on to the size comparison, which gives the fitting
  // message.
  if (!result.cause.empty() && !result.sink_stopped) return "Download abgebrochen: " + result.cause;
  if (received != file_size) {
    return "Download unvollständig (" + std::to_string(received) + " von " + std::to_string(file_size) + " Bytes)";
  }
  // Compared before finish, so a package with a wrong checksum never gets its final name.
  if (part.digest_hex() != expected_hash) return "Prüfsumme stimmt nicht – Update verworfen";
  return part.finish(package);
}

}  // namespace

void download_update(const std::string& token, const json& manifest, UpdateState& state, const UpdateEnvironment& env) {
  fs::path package;
  std::string failure = fetch_package(token, manifest, state, env, package);
  std::lock_guard<std::mutex> lock(state.mutex);
  // busy is released on success and failure alike, under the same lock as the result, so a reader
  // does not see the download ended without its outcome.
  state.busy = false;
  if (!failure.empty()) {
    state.status_text = "Update fehlgeschlagen: " + failure;
    return;
  }
  state.progress = 100;
  state.status_text = "Update geladen und geprüft – wird installiert …";
  state.package_path = package;
}

bool wait_for_threads(UpdateState& state, std::chrono::milliseconds limit) {
  // wait_for releases the mutex while waiting, so that the threads can count themselves out. With
  // no thread running it returns true at once; it returns false if some are still running when the
  // limit is reached.
  std::unique_lock<std::mutex> lock(state.mutex);
  return state.threads_ended.wait_for(lock, limit, [&] { return state.threads == 0; });
}

void start_check(const std::shared_ptr<UpdateState>& state, std::string token) {
  start_check(state, std::move(token), default_environment());
}

void start_check(const std::shared_ptr<UpdateState>& state, std::string token, UpdateEnvironment env) {
  // The closure owns a share of the state and its own token and environment, so the references
  // given to check_for_update stay valid however long the transfer takes.
  spawn(state, "update-check", [state, token = std::move(token), env = std::move(env)] {
    check_for_update(token, *state, env);
  });
}

void start_download(const std::shared_ptr<UpdateState>& state, std::string token) {
  start_download(state, std::move(token), default_environment());
}

void start_download(const std::shared_ptr<UpdateState>& state, std::string token, UpdateEnvironment env) {
  json manifest;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Test and mark happen under one lock, so two calls in quick succession start only one
    // download. Without a manifest the call does nothing.
    if (state->busy || !state->manifest) return;
    state->busy = true;
    state->progress = 0;
    // A copy is taken because a check running meanwhile may replace or reset the shared manifest.
    manifest = *state->manifest;
  }
  // Called after the block has released the mutex: spawn locks the same one, and a std::mutex must
  // not be locked twice by one thread.
  spawn(state, "update-download", [state, token = std::move(token), manifest = std::move(manifest), env = std::move(env)] {
    download_update(token, manifest, *state, env);
  });
}

}  // namespace arwk::updater
