/*
 * Pins the text of a log line, the file it is appended to, and the order in which the environment
 * decides the data and documents folders. The two folder-dependent tests change variables of the
 * whole process, so each saves the old values first and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "session/core_log.h"
#include "session/platform_folders.h"

namespace arwk {
namespace {

namespace fs = std::filesystem;

TEST(CoreLog, PrefixFormat) {
  // The tm fields count months from 0 and years from 1900, so month 0 prints as 01; 42 ms is
  // padded to 042.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(core_log_prefix(t, 42), "20260105 07:03:09.042 core: ");
}

TEST(CoreLog, LinesAppendWithCrLfAndMissingFolderDropsThem) {
  const char* old = std::getenv("ARWK_DATA_DIR");
  // Copied before setenv, which may invalidate the pointer from getenv; old then serves just as
  // the was-set flag.
  const std::string saved = old ? old : "";
  const fs::path dir = fs::temp_directory_path() / ("arwk_log_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  setenv("ARWK_DATA_DIR", (dir / "absent").c_str(), 1);
  write_core_log("lost");
  EXPECT_FALSE(fs::exists(dir / "absent"));
  fs::create_directories(dir);
  setenv("ARWK_DATA_DIR", dir.c_str(), 1);
  EXPECT_EQ(data_folder(), dir.string());
  write_core_log("Kamera geöffnet");
  write_core_log("second");
  std::ifstream in(dir / "app.log", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::regex line(R"(\d{8} \d{2}:\d{2}:\d{2}\.\d{3} core: Kamera geöffnet\r\n)"
                        R"(\d{8} \d{2}:\d{2}:\d{2}\.\d{3} core: second\r\n)");
  // The whole file must match, so a stray "lost" line would fail here.
  EXPECT_TRUE(std::regex_match(ss.str(), line)) << ss.str();
  fs::remove_all(dir);
  if (old) setenv("ARWK_DATA_DIR", saved.c_str(), 1); else unsetenv("ARWK_DATA_DIR");
}

TEST(PlatformFolders, FallbacksFromXdgAndHome) {
  const char* names[] = {"ARWK_DATA_DIR", "XDG_DATA_HOME", "HOME", "ARWK_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR"};
  std::vector<std::pair<std::string, const char*>> saved;
  std::vector<std::string> values;
  for (const char* n : names) { const char* v = std::getenv(n); values.push_back(v ? v : ""); saved.emplace_back(n, v); }
  for (const char* n : names) unsetenv(n);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(data_folder(), "/home/u/.local/share/Arrowmark Brisk");
  EXPECT_EQ(documents_folder(), "/home/u/Documents");
  setenv("XDG_DATA_HOME", "/x", 1);
  setenv("XDG_DOCUMENTS_DIR", "/d", 1);
  EXPECT_EQ(data_folder(), "/x/Arrowmark Brisk");
  EXPECT_EQ(documents_folder(), "/d");
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  // With neither XDG_DATA_HOME nor HOME there is no base folder, and the result is empty.
  EXPECT_EQ(data_folder(), "");
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i].second) setenv(names[i], values[i].c_str(), 1); else unsetenv(names[i]);
}

}  // namespace
}  // namespace arwk
