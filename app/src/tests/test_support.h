#pragma once
// Helpers of the application tests: a private data folder per test, and file reads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace arwk::testing {

// Points ARWK_DATA_DIR at a new empty folder for the test's lifetime.
class TempDataDir {
 public:
  TempDataDir() {
    // A death test's child runs the test again: it writes into its parent's folder, which
    // the parent removes (the child never gets to).
    const char* inherited = std::getenv("ARWK_DATA_DIR");
    if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited) {
      path_ = inherited;
      owned_ = false;
      return;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "arwk-app-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
    const char* old = std::getenv("ARWK_DATA_DIR");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("ARWK_DATA_DIR", path_.c_str(), 1);
  }
  ~TempDataDir() {
    if (!owned_) return;
    if (had_old_) ::setenv("ARWK_DATA_DIR", old_.c_str(), 1);
    else ::unsetenv("ARWK_DATA_DIR");
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_;
  bool had_old_ = false;
  bool owned_ = true;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace arwk::testing
