/*
 * Runs the receiving end of the report channel on one thread: a turn takes at most one message,
 * then flushes indexes and scans the folder when their times have come. Step lines and event rows
 * gather in memory per round, while setup and event files are written as their message is handled.
 * Uploading works from files listed on disk, not from the messages, so writing and sending meet
 * only in the folder. The members of WriterThread are used without a lock; what the controller
 * also reads goes through `shared`.
 */
#include "report_thread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "app_clock.h"
#include "app_log.h"
#include "report_files.h"

namespace arwk::reports {
namespace fs = std::filesystem;

// board_folder and run_folder are built from the member report_folder, since the parameter has
// been moved from by then. Members initialise in the order of their declaration, so report_folder
// must stay declared before both.
WriterThread::WriterThread(app::Receiver<ReportCommand> receiver_in, fs::path report_folder_in,
                           std::string hardware_id, std::string run_id, std::shared_ptr<WriterShared> shared_in,
                           TokenProvider token_provider_in, cloud::CloudEndpoint endpoint)
    : receiver(std::move(receiver_in)),
      report_folder(std::move(report_folder_in)),
      board_folder(report_folder / hardware_id),
      run_folder(report_folder / hardware_id / run_id),
      run_title(std::string(kRunTitlePrefix) + run_id),
      // Both names are single folders below the report folder, nothing else.
      folders_valid(is_safe_relative_path(hardware_id) && hardware_id.find('/') == std::string::npos &&
                    is_safe_relative_path(run_id) && run_id.find('/') == std::string::npos),
      shared(std::move(shared_in)),
      token_provider(std::move(token_provider_in)),
      http(std::move(endpoint)) {
  // Starting all three times at now puts the first scan 2 s and the first index flush 15 s after
  // construction, with no retry wait pending.
  const double now = app_clock::steady_seconds();
  last_flush_s = now;
  last_scan_s = now;
  retry_at_s = now;
}

namespace {

// The view borrows the vector's memory, so the bytes must outlive its use.
std::string_view as_text(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void write_run_file(WriterThread& thread, const std::string& relative, std::string_view bytes) {
  // With unusable folder names the message is still consumed but nothing reaches the disk, so the
  // channel keeps draining.
  if (!thread.folders_valid) return;
  write_file_atomic(thread.run_folder, relative, bytes);
}

void write_round(WriterThread& thread, const std::string& round_id, const RoundLog& round) {
  if (!thread.folders_valid) return;
  write_round_index(thread.run_folder, thread.run_title, round_id, round);
}

// Ignores the changed flag, as this is the last write before the logs are dropped.
void write_open_rounds(WriterThread& thread) {
  for (auto& [id, round] : thread.rounds) write_round(thread, id, round);
}

// Reads a regular file without following a link; none when it cannot be read.
std::optional<std::string> read_regular_file(const fs::path& file) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The check uses the open descriptor, so it concerns the very file that is read below, even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came; the same read is tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      // The part read so far is dropped, so a caller gets the whole content or none, not a
      // truncated file.
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string report_relative(const WriterThread& thread, const fs::path& file) {
  std::string relative = file.lexically_relative(thread.report_folder).generic_string();
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return relative;
}

}  // namespace

void handle_command(WriterThread& thread, ReportCommand command) {
  if (auto* file = std::get_if<FileCommand>(&command)) {
    write_run_file(thread, file->path, as_text(file->bytes));
  } else if (auto* step = std::get_if<StepLineCommand>(&command)) {
    // The first step line or event creates the round's log; no opening message is needed. Messages
    // of a round must therefore come before its FinishRound, since a later one would begin an
    // empty log under the same id.
    RoundLog& round = thread.rounds[step->round_id];
    round.steps += step->line;
    round.steps += '\n';
    round.changed = true;
  } else if (auto* event = std::get_if<RoundEventCommand>(&command)) {
    const std::string folder = "round-" + event->round_id + "/";
    write_run_file(thread, folder + event->name + ".json", pretty_json(event->object));
    if (event->image) write_run_file(thread, folder + event->name + ".jpg", as_text(*event->image));
    RoundLog& round = thread.rounds[event->round_id];
    // The row's time is taken when this thread handles the event, whereas wall_ms inside the
    // object was set when the event was queued.
    round.rows.push_back(round_row(event->name, event->object, local_timestamps().second, event->image.has_value()));
    round.changed = true;
  } else if (auto* finish = std::get_if<FinishRoundCommand>(&command)) {
    auto it = thread.rounds.find(finish->round_id);
    // A round that got no step line or event has no log, so finishing it writes no index.
    if (it == thread.rounds.end()) return;
    RoundLog round = std::move(it->second);
    thread.rounds.erase(it);
    write_round(thread, finish->round_id, round);
  }
}

bool writer_pass(WriterThread& thread, double wait_s) {
  ReportCommand command;
  // This wait also paces the loop: with no messages, the flush and scan times are checked about
  // every half second.
  auto got = thread.receiver.recv_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::duration<double>(wait_s)),
                                      command);
  if (got == app::RecvStatus::Closed) {
    write_open_rounds(thread);
    if (!thread.rounds.empty())
      app::log_line("report writer closed: " + std::to_string(thread.rounds.size()) + " open rounds written");
    thread.rounds.clear();
    return false;
  }
  if (got == app::RecvStatus::Got) handle_command(thread, std::move(command));
  double now = app_clock::steady_seconds();
  // For example, after a flush at 100.0 a step line handled at 101.0 reaches the index on the
  // first turn at or after 115.0. Rounds without news are skipped.
  if (now - thread.last_flush_s >= kIndexFlushS) {
    thread.last_flush_s = now;
    for (auto& [id, round] : thread.rounds) {
      if (!round.changed) continue;
      round.changed = false;
      write_round(thread, id, round);
    }
  }
  if (now - thread.last_scan_s < kScanIntervalS) return true;
  // Set before the scan, so the interval runs from its start. Uploads happen on this thread and
  // messages wait in the channel meanwhile; after a scan longer than 2 s, the next turn handles at
  // most one message before scanning again.
  thread.last_scan_s = now;
  scan_and_upload(thread);
  return true;
}

void writer_loop(WriterThread& thread) {
  while (writer_pass(thread)) {
  }
}

void scan_and_upload(WriterThread& thread) {
  // Only this board's files are sent; the limit holds for the whole report folder.
  std::vector<fs::path> board_files = thread.folders_valid ? pending_upload_files(thread.board_folder)
                                                           : std::vector<fs::path>();
  thread.shared->pending_files.store(board_files.size());
  // Applied before the checks below, so the folder is kept within its limit also while reports are
  // off, nobody is signed in or the server is unreachable.
  enforce_size_limit(pending_upload_files(thread.report_folder));
  if (!thread.shared->enabled.load() || board_files.empty()) return;
  // Tested before the token is asked for, so the provider is not called during a retry wait.
  if (app_clock::steady_seconds() < thread.retry_at_s) return;
  // Calling an empty std::function would throw, hence the test first.
  std::optional<std::string> token = thread.token_provider ? thread.token_provider() : std::nullopt;
  if (!token) return;
  upload_pass(thread, board_files, *token);
  thread.shared->pending_files.store(pending_upload_files(thread.board_folder).size());
}

void upload_pass(WriterThread& thread, const std::vector<fs::path>& files, const std::string& token) {
  std::size_t sent = 0;
  for (const fs::path& file : files) {
    if (sent == kFilesPerPass) break;
    // Counts tries, not successes: an unreadable file also uses one of the 40 places.
    ++sent;
    std::optional<std::string> data = read_regular_file(file);
    if (!data) continue;
    const std::string relative = report_relative(thread, file);
    cloud::TransferRequest request;
    request.method = cloud::TransferRequest::Method::Post;
    request.path = kUploadPath;
    request.bearer_token = token;
    // Base64 keeps the header plain ASCII whatever characters the path holds.
    request.headers = {{"X-Report-Path", cloud::base64_encode(relative)},
                       {"Content-Type", "application/octet-stream"}};
    request.body = *data;
    request.timeout_ms = kUploadTimeoutMs;
    cloud::TransferResult result = thread.http.perform(request);
    // Taken after the request, so the wait runs from its end: a request that fails at 130.0 allows
    // the next try from 140.0.
    const double now = app_clock::steady_seconds();
    if (!result.replied) {
      thread.shared->set_error(cloud::no_reply_text(result));
      thread.retry_at_s = now + kRetryAfterFailureS;
      // Without a reply the pass ends here; the remaining files stay on disk for a later scan.
      return;
    }
    const long status = result.status;
    if (status >= 200 && status <= 299) {
      // A file changed while it was sent stays for a later pass.
      std::optional<std::string> again = read_regular_file(file);
      if (again && *again == *data) ::unlink(file.c_str());
      // Counts accepted requests, so a file that changed and is sent again counts twice.
      thread.shared->uploaded_files.fetch_add(1);
      thread.shared->set_error(std::string());
      continue;
    }
    // The refusal concerns the token, which all files of the pass share, so the pass stops and
    // waits 60 s instead of 10 s.
    if (status == 401 || status == 403) {
      thread.shared->set_error("Server: HTTP " + std::to_string(status));
      thread.retry_at_s = now + kRetryAfterRefusalS;
      return;
    }
    // The same file would be refused again each time, so it is deleted and the pass goes on to the
    // next one.
    if (status == 413) {
      ::unlink(file.c_str());
      thread.shared->set_error("Datei zu groß: " + relative);
      continue;
    }
    thread.shared->set_error("Server: HTTP " + std::to_string(status));
    thread.retry_at_s = now + kRetryAfterFailureS;
    return;
  }
}

}  // namespace arwk::reports
