/*
 * Turns fatal signals and uncaught exceptions into a last message before the process ends. Signals
 * go to on_fatal_signal, which appends one line to the log with plain system calls and then lets
 * the default action run. Exceptions, whether they reach std::terminate or escape run_thread_body,
 * become a text for panic, and panic_box is registered as its reporter. install_crash_handlers
 * fills the global log path and UTC offset before it registers the signal handler that reads them.
 * Alternate signal stacks belong to one thread, so run_thread_body sets one up for each thread it
 * runs on.
 */
#include "crash_handling.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "app_log.h"
#include "data_dir.h"
#include "panic.h"

namespace arwk::app {

namespace {

// Written once at install and cut to 4095 characters if longer; the signal handler only reads it.
char g_log_path[4096];
// Seconds east of UTC as they stood at install. localtime_r is not async-signal-safe, so the
// handler adds this number instead.
long g_utc_offset_s = 0;
// Atomic because show_error_box may run on a different thread from the one that sets it.
std::atomic<bool> g_box_disabled{false};

// Digits come out lowest first into tmp and are then reversed. Zeros pad up to min_digits: 11 with
// 8 gives 0000000B, 0 with 1 gives 0. No terminator is written; the caller advances by the
// returned length.
size_t put_hex(char* out, unsigned long long v, int min_digits) {
  char tmp[32];
  int n = 0;
  do {
    tmp[n++] = "0123456789ABCDEF"[v & 0xF];
    v >>= 4;
  } while (v != 0 || n < min_digits);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return static_cast<size_t>(n);
}

// Writes exactly `digits` characters, zero-padded, and drops higher digits. Expects v not to be
// negative.
size_t put_dec(char* out, long v, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return static_cast<size_t>(digits);
}

// Civil date from days since 1970-01-01 (no library call, safe in a signal handler).
void civil_from_days(long z, long& y, long& m, long& d) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of a counted year. For z = 0
  // this gives era 4, yoe 369, doy 306 and mp 10, thus 1 January, and the last line lifts 1969 to
  // 1970.
  z += 719468;
  // Rounds down for days before the shifted origin too, where plain division would round towards
  // zero.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// Runs in signal context, so it stays with stack memory and async-signal-safe calls: no
// allocation, no stdio, no locks. If the log cannot be opened the line is dropped and the process
// still ends by the signal.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
  char line[256];
  size_t n = 0;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const long local = static_cast<long>(ts.tv_sec) + g_utc_offset_s;
  long days = local / 86400, secs = local % 86400;
  // Division truncates towards zero, so a time before 1970 leaves a negative rest: -1 becomes day
  // -1, second 86399.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  long y, m, d;
  civil_from_days(days, y, m, d);
  n += put_dec(line + n, y, 4);
  n += put_dec(line + n, m, 2);
  n += put_dec(line + n, d, 2);
  line[n++] = ' ';
  n += put_dec(line + n, secs / 3600, 2);
  line[n++] = ':';
  n += put_dec(line + n, secs / 60 % 60, 2);
  line[n++] = ':';
  n += put_dec(line + n, secs % 60, 2);
  line[n++] = '.';
  n += put_dec(line + n, ts.tv_nsec / 1'000'000, 3);
  line[n++] = ' ';
  // The extra byte held back from the size is for the newline that follows.
  n += native_crash_text(line + n, sizeof line - n - 1, static_cast<unsigned>(sig),
                         reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr));
  line[n++] = '\n';
  int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t w = ::write(fd, line, n);
    (void)w;
    ::close(fd);
  }
  // The default action follows: the process dies by this signal.
  struct sigaction dfl {};
  // The signal is blocked while its own handler runs, so the raised one is delivered with the
  // default action once the handler returns.
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// A thread's alternate signal stack, switched off before its memory is freed at thread exit.
struct AltStack {
  std::unique_ptr<char[]> memory;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
  }
};

void install_alt_stack() {
  static thread_local AltStack stack;
  // One stack per thread; a repeated call on the same thread changes nothing.
  if (stack.memory) return;
  const size_t size = 64 * 1024;
  stack.memory.reset(new char[size]);
  stack_t ss{};
  ss.ss_sp = stack.memory.get();
  ss.ss_size = size;
  ::sigaltstack(&ss, nullptr);
}

[[noreturn]] void on_terminate() {
  // This text stays when std::terminate ran with no exception in flight, for example on destroying
  // a joinable std::thread.
  std::string what = "terminate called without an active exception";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = std::string("uncaught exception: ") + ex.what();
    } catch (...) {
      what = "uncaught exception of unknown type";
    }
  }
  panic(what);
}

// A variable set to empty text counts as no display.
bool have_display() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* s = std::getenv(v);
    if (s && *s) return true;
  }
  return false;
}

void panic_box(const std::string& crash_text) {
  show_error_box("Arrowmark Brisk", crash_text + "\n\nDas Protokoll liegt in " + user_log_path() + ".");
}

}  // namespace

// tmp takes the longest possible text, 26 + 8 + 6 + 16 = 56 characters, and the copy into buf is
// cut to size. No terminator is written.
size_t native_crash_text(char* buf, size_t size, unsigned code, unsigned long long address) {
  char tmp[96];
  size_t n = 0;
  static constexpr char kHead[] = "native crash: exception 0x";
  std::memcpy(tmp, kHead, sizeof kHead - 1);
  n += sizeof kHead - 1;
  n += put_hex(tmp + n, code, 8);
  static constexpr char kAt[] = " at 0x";
  std::memcpy(tmp + n, kAt, sizeof kAt - 1);
  n += sizeof kAt - 1;
  n += put_hex(tmp + n, address, 1);
  if (n > size) n = size;
  std::memcpy(buf, tmp, n);
  return n;
}

void install_crash_handlers() {
  const std::string path = (settings::app_data_dir() / "app.log").string();
  std::snprintf(g_log_path, sizeof g_log_path, "%s", path.c_str());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_utc_offset_s = local.tm_gmtoff;

  install_alt_stack();
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  // SA_ONSTACK moves the handler to the alternate stack; after a stack overflow the normal one has
  // no room left for it.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(sig, &sa, nullptr);
  std::set_terminate(on_terminate);
  set_panic_reporter(panic_box);
}

void run_thread_body(const std::function<void()>& body) {
  install_alt_stack();
  try {
    body();
  } catch (const std::exception& e) {
    panic(std::string("uncaught exception: ") + e.what());
  } catch (...) {
    panic("uncaught exception of unknown type");
  }
}

std::thread spawn_thread(std::string name, std::function<void()> body) {
  // Linux allows 15 characters plus a terminator and rejects a longer name outright, hence the
  // cut.
  return std::thread([name = std::move(name), body = std::move(body)] {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    run_thread_body(body);
  });
}

void set_error_box_disabled(bool disabled) { g_box_disabled.store(disabled); }

void show_error_box(const std::string& title, const std::string& text) {
  // Goes to stderr before the box is considered, so the text is out even if no box can appear.
  std::fprintf(stderr, "%s\n\n%s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
  if (g_box_disabled.load() || !have_display()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

std::string user_log_path() {
  std::string p = (settings::app_data_dir() / "app.log").string();
  const char* home = std::getenv("HOME");
  if (home && *home) {
    std::string h = home;
    // The slash check keeps a sibling folder intact: with home /home/a, a path below /home/ab is
    // not shortened.
    if (p.size() > h.size() && p.compare(0, h.size(), h) == 0 && p[h.size()] == '/') p = "~" + p.substr(h.size());
  }
  return p;
}

}  // namespace arwk::app
