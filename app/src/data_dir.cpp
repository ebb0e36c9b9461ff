/*
 * Derives the app's folders from environment variables, taking the first usable one and treating
 * empty text as unset. Looking up the data folder also creates it, while the documents folder is
 * only named.
 */
#include "data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace arwk::settings {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::filesystem::path app_data_dir() {
  std::filesystem::path dir;
  if (std::string v = env("ARWK_DATA_DIR"); !v.empty()) {
    dir = v;
  } else if (std::string x = env("XDG_DATA_HOME"); !x.empty() && x.front() == '/') {
    // A relative XDG_DATA_HOME is passed over and HOME is tried next.
    dir = std::filesystem::path(x) / "Arrowmark Brisk";
  } else if (std::string home = env("HOME"); !home.empty()) {
    dir = std::filesystem::path(home) / ".local" / "share" / "Arrowmark Brisk";
  } else {
    dir = "Arrowmark Brisk";
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    // Missing parents get the default mode; the mkdir below gives 0700 to the last folder alone.
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
  }
  return dir;
}

std::filesystem::path documents_dir() {
  if (std::string d = env("ARWK_DOCUMENTS_DIR"); !d.empty()) return d;
  if (std::string x = env("XDG_DOCUMENTS_DIR"); !x.empty()) return x;
  if (std::string home = env("HOME"); !home.empty()) return std::filesystem::path(home) / "Documents";
  return {};
}

std::string documents_dir_display() {
  const std::string dir = documents_dir().string();
  const std::string home = env("HOME");
  // Matches whole path components: with home /home/a, /home/a/Documents becomes ~/Documents and
  // /home/ab stays.
  if (home.size() > 1 && dir.compare(0, home.size(), home) == 0 && (dir.size() == home.size() || dir[home.size()] == '/'))
    return "~" + dir.substr(home.size());
  return dir;
}

void make_data_dir_private(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
  // Removes group and other bits and adds none: 0755 becomes 0700, 0550 becomes 0500.
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), st.st_mode & 0700);
}

}  // namespace arwk::settings
