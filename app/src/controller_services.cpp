/*
 * Takes the controller's report and update requests and, except for the local time stamps, only
 * notes them. Each report call reads the link's shared enabled flag first and does nothing while
 * it is off. With the flag on, the call passes a text to one helper that keeps a process-wide set
 * of what it has already logged; the two update starts go there without asking a flag. An install
 * request does not log and answers with an error text at once.
 */
#include "controller_services.h"

#include <ctime>
#include <mutex>
#include <set>

#include "app_clock.h"
#include "app_log.h"
#include "text_format.h"

namespace arwk::controller {

namespace {

// Each missing service is logged once per run, so that nothing looks as if it were done.
void not_handled(const std::string& what) {
  // The text itself is the key, and insert reports whether it was new. The set is shared by all
  // callers, so the lock covers both the lookup and the log line.
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> lock(mutex);
  if (logged.insert(what).second) app::log_line("not handled yet: " + what);
}

}  // namespace

namespace reports {

void queue_setup_manifest(const ReportLink& writer, nlohmann::json) {
  if (!writer.enabled->load()) return;
  not_handled("report file setup/manifest.json (no report writer)");
}

void record_setup_event(const ReportLink& writer, const std::string& kind, const nlohmann::json&,
                        const std::optional<std::vector<std::uint8_t>>&) {
  if (!writer.enabled->load()) return;
  // The kind is part of the text, so each kind gets its own log line once.
  not_handled("report setup event " + kind + " (no report writer)");
}

void record_diagnostics(const ReportLink& writer, const std::string&, const nlohmann::json&, double) {
  if (writer.enabled->load()) not_handled("report step log (no report writer)");
}

void record_event(const ReportLink& writer, const std::string&, const nlohmann::json&, double,
                  const std::optional<std::vector<std::uint8_t>>&) {
  if (writer.enabled->load()) not_handled("report round event (no report writer)");
}

void finish_round(const ReportLink& writer, const std::string&) {
  if (writer.enabled->load()) not_handled("report round end (no report writer)");
}

std::pair<std::string, std::string> local_timestamps() {
  // One clock reading feeds both texts, so they cannot fall on different sides of a second.
  const auto t = app_clock::system_now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  char a[32], b[32];
  // tm counts years from 1900 and months from 0: 7 March 2025, 09:05:02 is held as 125 and 2 and
  // gives "20250307-090502".
  std::snprintf(a, sizeof a, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return {a, b};
}

}  // namespace reports

namespace updater {

void start_check(const std::shared_ptr<UpdateState>&, const std::string&) { not_handled("update check (no updater)"); }

void start_download(const std::shared_ptr<UpdateState>&, const std::string&) {
  not_handled("update download (no updater)");
}

std::optional<std::string> install_update(const std::string&) { return std::string("kein Updater vorhanden"); }

}  // namespace updater

}  // namespace arwk::controller
