/*
 * Checks the log file and the crash text: the layout of a line, the move of a full app.log to
 * old.log, threads that write across the limit, and the hexadecimal crash message. Each test that
 * writes a log has its own TempDataDir and reads the files back from there.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app_log.h"
#include "test_support.h"

using namespace arwk;
using arwk::testing::read_file;
using arwk::testing::TempDataDir;
using arwk::testing::write_file;

namespace {
size_t count_lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }
}  // namespace

TEST(AppLog, LineLayout) {
  EXPECT_EQ(app::log_line_text(2026, 1, 2, 3, 4, 5, 6, "start 0.1.12 exe=/x"), "20260102 03:04:05.006 start 0.1.12 exe=/x\n");
  TempDataDir data;
  app::log_line("core loaded");
  const std::string log = read_file(data.path() / "app.log");
  // A stamp such as "20260102 03:04:05.006" has 21 characters and a blank follows it; the text
  // adds 11 and the line end 1.
  ASSERT_EQ(log.size(), 22u + 11u + 1u);
  EXPECT_EQ(log.substr(22), "core loaded\n");
  EXPECT_EQ(log[8], ' ');
  EXPECT_EQ(log[11], ':');
  EXPECT_EQ(log[17], '.');
}

TEST(AppLog, RotatesAboveOneMillionBytes) {
  TempDataDir data;
  write_file(data.path() / "old.log", "older\n");
  write_file(data.path() / "app.log", std::string(1'000'000, 'a'));
  app::log_line("x");
  // Exactly one million bytes is not yet above the limit, so the line is appended: 22 for the
  // stamp and blank, "x" and the line end make 24.
  EXPECT_EQ(read_file(data.path() / "app.log").size(), 1'000'000u + 24u);
  EXPECT_EQ(read_file(data.path() / "old.log"), "older\n");
  write_file(data.path() / "app.log", std::string(1'000'001, 'b'));
  app::log_line("y");
  // One byte more moves the whole file over the previous old.log before "y" is written to a new
  // app.log.
  EXPECT_EQ(read_file(data.path() / "old.log").size(), 1'000'001u);
  EXPECT_EQ(read_file(data.path() / "app.log").substr(22), "y\n");
}

TEST(AppLog, EightThreadsAcrossTheLimitLoseNoLine) {
  TempDataDir data;
  // 2,400 lines of 22 + 300 + 1 = 323 bytes make 775,200 bytes, too few for a second rotation,
  // which would replace old.log and lose lines.
  constexpr int kThreads = 8, kLines = 300;
  const std::string pad(300, 'p');
  // Just below the limit: the first lines rotate it once, the rest stay below the next.
  write_file(data.path() / "app.log", std::string(999'900, '\n'));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kLines; ++i) app::log_line(pad);
    });
  for (auto& th : threads) th.join();
  auto ours = [&](const std::string& s) {
    size_t n = 0;
    for (size_t p = 0; (p = s.find(pad, p)) != std::string::npos; p += pad.size()) ++n;
    return n;
  };
  const std::string app = read_file(data.path() / "app.log");
  const std::string old = read_file(data.path() / "old.log");
  EXPECT_GT(old.size(), 999'900u);
  EXPECT_EQ(ours(app) + ours(old), static_cast<size_t>(kThreads * kLines));
  // The filler of line ends must have moved to old.log, so each line end left in app.log belongs
  // to one padded line.
  EXPECT_EQ(count_lines(app), ours(app));
}

#include "crash_handling.h"

TEST(CrashText, CodeAsEightHexDigits) {
  char buf[128];
  size_t n = app::native_crash_text(buf, sizeof buf, 0xC0000005u, 0x7FF6A2B3C4D0ull);
  EXPECT_EQ(std::string(buf, n), "native crash: exception 0xC0000005 at 0x7FF6A2B3C4D0");
  n = app::native_crash_text(buf, sizeof buf, 5, 0);
  EXPECT_EQ(std::string(buf, n), "native crash: exception 0x00000005 at 0x0");
}
