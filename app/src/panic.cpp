/*
 * Turns a broken invariant into one log line, one report and the end of the process. fatal builds
 * the located text and hands it to panic, which lets only the first caller pass its flag.
 */
#include "panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "app_log.h"

namespace arwk::app {

namespace {
std::atomic<PanicReporter> g_reporter{nullptr};
std::atomic<bool> g_panicking{false};
}  // namespace

void set_panic_reporter(PanicReporter reporter) { g_reporter.store(reporter); }

std::string panic_description(std::string_view message, const std::source_location& where) {
  std::string d = where.file_name();
  d += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + ": ";
  d.append(message);
  return d;
}

void panic(std::string_view description) {
  const std::string text = "Absturz: " + std::string(description);
  // A second panic (on another thread, or inside the reporter) only waits for the first.
  if (g_panicking.exchange(true)) {
    for (;;) ::pause();
  }
  // Logged before the reporter runs, so the text is in the log while the user still looks at the
  // message.
  log_line(text);
  if (PanicReporter r = g_reporter.load()) {
    r(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
  ::_exit(2);
}

void fatal(std::string_view message, std::source_location where) { panic(panic_description(message, where)); }

}  // namespace arwk::app
