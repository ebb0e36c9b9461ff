// The real program as a child process, with a data folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "slow_build.h"
#include "test_support.h"

namespace fs = std::filesystem;
using arwk::testing::read_file;
using arwk::testing::TempDataDir;

namespace {

// status is the raw waitpid value and must be read through the WIF... macros. seconds_after_close
// stays at -1 if the closing line was never seen, so a lower bound on it fails instead of passing
// by accident.
struct Outcome {
  int status = 0;
  std::string err;
  std::string log;
  double seconds_after_close = -1;  // from the "window closed" line to the end
};

// Runs exe with args; env entries "NAME=value" replace, "NAME" alone removes.
Outcome run_program(const fs::path& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const fs::path& data) {
  // stderr goes to a file, which unlike an unread pipe cannot fill up and block the child.
  const fs::path err_path = data / "stderr.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    // Some tests end the child by a fatal signal; a zero limit keeps it from writing a core file.
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::setenv("ARWK_DATA_DIR", data.c_str(), 1);
    // Applied after ARWK_DATA_DIR is set, so an entry could override even that. The split is at
    // the first '=', so a value may contain more of them.
    for (const auto& e : env) {
      auto eq = e.find('=');
      if (eq == std::string::npos) ::unsetenv(e.c_str());
      else ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // The pointers borrow from exe and args, which outlive the execv call. The first entry is the
    // program's own path, by convention.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null. If it fails, _exit(127) ends the child without running the
    // exit handlers copied from the test process, and the exit code check in the test then fails.
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  Outcome o;
  std::optional<std::chrono::steady_clock::time_point> closed;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop can watch the log in between.
    pid_t r = ::waitpid(pid, &o.status, WNOHANG);
    if (r == pid) break;
    // The moment is taken when the line is first seen, up to one poll after it was written, so the
    // measured time can come out slightly short.
    if (!closed && read_file(data / "app.log").find("window closed") != std::string::npos)
      closed = std::chrono::steady_clock::now();
    // Keeps a hanging program from stopping the whole test run. The second waitpid blocks until
    // the killed child is reaped, and the status then shows a signal, not an exit.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &o.status, 0);
      ADD_FAILURE() << "program did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still empty if the child ended before a poll saw the line, because the loop leaves before
  // reading the log again.
  if (closed) o.seconds_after_close = std::chrono::duration<double>(std::chrono::steady_clock::now() - *closed).count();
  o.err = read_file(err_path);
  o.log = read_file(data / "app.log");
  return o;
}

const fs::path kProgram = fs::path(ARWK_BIN_DIR) / "arrowmark-brisk";

// The log lines' messages, in order.
std::vector<std::string> messages(const std::string& log) {
  // Drops the first 22 characters of each line, which stand before the message. A line no longer
  // than that is skipped, and a last line without a newline still counts.
  std::vector<std::string> out;
  size_t p = 0;
  while (p < log.size()) {
    size_t e = log.find('\n', p);
    if (e == std::string::npos) e = log.size();
    if (e - p > 22) out.push_back(log.substr(p + 22, e - p - 22));
    p = e + 1;
  }
  return out;
}

}  // namespace

TEST(Program, WithoutTheCoreStartFailsWithTheText) {
  TempDataDir data;
  const fs::path folder = data.path() / "prog";
  fs::create_directory(folder);
  fs::copy_file(kProgram, folder / "arrowmark-brisk");
  // Only the executable was copied, so the core library is not beside it. Removing LD_LIBRARY_PATH
  // keeps the loader from being pointed to a copy elsewhere.
  Outcome o = run_program(folder / "arrowmark-brisk", {}, {"DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH"}, data.path());
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 1);
  auto m = messages(o.log);
  // The log must hold the start line and the failure and nothing more. rfind with position 0 tests
  // for a prefix.
  ASSERT_EQ(m.size(), 2u) << o.log;
  EXPECT_EQ(m[0], "start 0.1.12 exe=" + (folder / "arrowmark-brisk").string());
  EXPECT_EQ(m[1].rfind("start failed: Dateien der App fehlen im Programmordner (libbrisk_core.so)", 0), 0u) << m[1];
  EXPECT_NE(o.err.find("Arrowmark Brisk konnte nicht starten\n\nDateien der App fehlen im Programmordner"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(") an Arrowmark schicken."), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(data.path().string() + "/app.log"), std::string::npos) << o.err;
}

TEST(Program, MilestonesInOrderAndExitZero) {
  TempDataDir data;
  Outcome o = run_program(kProgram, {"--test-offscreen", "--test-actions", "0.3:close"}, {"ARWK_DEV=1"}, data.path());
  ASSERT_TRUE(WIFEXITED(o.status)) << o.err;
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << o.err;
  auto m = messages(o.log);
  std::vector<std::string> ours;
  // Lines from the core and the cloud part are left out, so the count of five holds however many
  // of them there are.
  for (const auto& s : m)
    if (s.rfind("core:", 0) != 0 && s.rfind("cloud:", 0) != 0) ours.push_back(s);
  ASSERT_EQ(ours.size(), 5u) << o.log;
  EXPECT_EQ(ours[0].rfind("start 0.1.12 exe=", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(ours.begin() + 1, ours.end()),
            (std::vector<std::string>{"core loaded", "window created", "worker ready", "window closed (ok)"}));
  EXPECT_TRUE(fs::exists(data.path() / "settings.json"));
}

TEST(Program, HangingWorkerEndsWithinTheWait) {
  TempDataDir data;
  Outcome o = run_program(kProgram, {"--test-offscreen", "--test-actions", "0.2:close"},
                          {"ARWK_DEV=1", "ARWK_TEST_HOOK=worker_hang"}, data.path());
  ASSERT_TRUE(WIFEXITED(o.status)) << o.err;
  // A hanging worker must not turn a normal close into an error: the exit code stays 0.
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
  // Just under 3 s, leaving room for the late start of the measurement. An earlier end would mean
  // the program did not wait for the worker.
  EXPECT_GE(o.seconds_after_close, 2.9);
  // The program's wait is 3 s of real time; its own exit after it is slower on a sanitizer build.
  EXPECT_LE(o.seconds_after_close, 3.0 + 0.5 * arwk::slow_build::factor());
}

TEST(Program, PanicOnABackgroundThread) {
  TempDataDir data;
  Outcome o = run_program(kProgram, {"--test-offscreen"}, {"ARWK_DEV=1", "ARWK_TEST_HOOK=panic_thread"}, data.path());
  ASSERT_TRUE(WIFEXITED(o.status)) << o.err;
  // A panic is an orderly exit with code 2, not a death by signal, and its text goes to both the
  // log and stderr.
  EXPECT_EQ(WEXITSTATUS(o.status), 2);
  EXPECT_NE(o.log.find(" Absturz: "), std::string::npos) << o.log;
  EXPECT_NE(o.log.find("startup_controller.cpp:"), std::string::npos) << o.log;
  EXPECT_NE(o.log.find(": test hook: broken invariant on a background thread\n"), std::string::npos) << o.log;
  EXPECT_NE(o.err.find("Arrowmark Brisk\n\nAbsturz: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Das Protokoll liegt in "), std::string::npos) << o.err;
}

TEST(Program, FatalSignalIsLoggedThenKills) {
  TempDataDir data;
  Outcome o = run_program(kProgram, {"--test-offscreen"}, {"ARWK_DEV=1", "ARWK_TEST_HOOK=segv"}, data.path());
  ASSERT_TRUE(WIFSIGNALED(o.status)) << o.status;
  // The handler must log and then let the same signal end the process, so the parent sees SIGSEGV
  // and no exit code. The 0x0000000B in the log is 11, the number of that signal.
  EXPECT_EQ(WTERMSIG(o.status), SIGSEGV);
  EXPECT_NE(o.log.find(" native crash: exception 0x0000000B at 0x"), std::string::npos) << o.log;
}
