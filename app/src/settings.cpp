/*
 * Loads and saves the settings record as JSON text, with the conversion left to settings_from_text
 * and settings_to_text. Loading yields a record even without a usable file: a missing one leads to
 * defaults that are saved at once, an unusable one to defaults after an attempt to set a copy
 * aside. Saving writes a temporary file, flushes it and renames it over the old one, so that
 * settings.json holds either the old or the new record whole.
 */
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app_log.h"
#include "settings_json.h"
#include "text_format.h"
#include "uuid.h"

namespace arwk::settings {

namespace {

bool read_file(const std::filesystem::path& p, std::string& out, std::string& why) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    why = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    why = "cannot be read";
    return false;
  }
  out = ss.str();
  return true;
}

// Goes on after a partial write and repeats an interrupted one; a result of 0 ends it as a
// failure.
bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Keeps an unreadable file for the user before the next save replaces it.
void keep_bad_copy(const std::filesystem::path& dir, const std::filesystem::path& path, const std::string& why) {
  std::error_code ec;
  std::filesystem::copy_file(path, dir / "settings.json.bad", std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    app::log_line(fmt("settings.json unreadable ({}); defaults in use; no copy kept: {}", why, ec.message()));
  } else {
    app::log_line(fmt("settings.json unreadable ({}); defaults in use; kept as settings.json.bad", why));
  }
}

}  // namespace

Settings default_settings() {
  Settings s;
  s.hardware_id = std::string(kHardwareIdPrefix) + new_uuid_v4();
  return s;
}

Settings load_settings() {
  const auto dir = app_data_dir();
  const auto path = dir / "settings.json";
  struct stat st {};
  // A path that is not a regular file is handled like a missing one. The result of the save is
  // dropped, since the defaults serve without it and save_settings logs its failures itself.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Settings s = default_settings();
    (void)save_settings(s);
    return s;
  }
  std::string text, why;
  if (read_file(path, text, why)) {
    if (auto s = settings_from_text(text, &why)) return *s;
  }
  // The defaults are not saved here: the unusable file stays until the next save_settings, and
  // until then each load makes a new hardware id.
  keep_bad_copy(dir, path, why);
  return default_settings();
}

Status save_settings(const Settings& settings) {
  const auto dir = app_data_dir();
  const auto part = dir / "settings.json.part";
  const auto path = dir / "settings.json";
  const std::string text = settings_to_text(settings);
  auto failed = [](std::string why) {
    app::log_line("settings save failed: " + why);
    return Status::failure(std::move(why));
  };
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed(fmt("settings.json.part konnte nicht angelegt werden: {}", std::strerror(errno)));
  if (!write_all(fd, text)) {
    // Saved first because close() may change errno.
    const int e = errno;
    ::close(fd);
    return failed(fmt("settings.json.part konnte nicht geschrieben werden: {}", std::strerror(e)));
  }
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return failed(fmt("settings.json.part konnte nicht gesichert werden: {}", std::strerror(e)));
  }
  if (::close(fd) != 0) return failed(fmt("settings.json.part konnte nicht geschrieben werden: {}", std::strerror(errno)));
  // Only a flushed and closed file takes the final name. On an earlier return the old
  // settings.json is untouched, and O_TRUNC clears a leftover part file next time.
  if (::rename(part.c_str(), path.c_str()) != 0)
    return failed(fmt("settings.json konnte nicht ersetzt werden: {}", std::strerror(errno)));
  return Status::success();
}

}  // namespace arwk::settings
