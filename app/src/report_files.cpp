/*
 * Writes report files, finds those waiting on disk and trims them to a size limit.
 * write_file_atomic works under a ".part" name that collect_files skips, so a scan does not pick
 * up a half-written file. pending_upload_files sorts the scan by age, and enforce_size_limit
 * depends on that order to delete the oldest first.
 */
#include "report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace arwk::reports {
namespace fs = std::filesystem;

bool is_safe_relative_path(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return false;
  if (relative.find('\\') != std::string_view::npos || relative.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The "<=" matters for a trailing slash: after "a/" start equals the size, and one more pass
  // sees an empty part and refuses the path.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

bool write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again. A short write moves data forward and the loop writes the rest.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_file_atomic(const fs::path& base, std::string_view relative, std::string_view bytes) {
  if (!is_safe_relative_path(relative)) return false;
  fs::path target = base / fs::path(std::string(relative));
  std::error_code ec;
  // The error code is not examined: if the parent folder is missing afterwards, the open below
  // fails and the function returns false.
  fs::create_directories(target.parent_path(), ec);
  fs::path part = target;
  part += ".part";
  // O_NOFOLLOW: a link planted under the ".part" name is not written through.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  // close stands first in the expression so that the descriptor is released even after a failed
  // write; an error from close also prevents the rename.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(part.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(part.c_str());
  return ok;
}

void collect_files(const fs::path& folder, std::vector<fs::path>& files) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    std::error_code status_ec;
    // Describes the link itself, not its target, so a link is neither a directory nor a regular
    // file here and the recursion cannot run in a circle.
    fs::file_status status = entry.symlink_status(status_ec);
    if (status_ec) continue;
    if (fs::is_directory(status)) {
      collect_files(entry.path(), files);
    } else if (fs::is_regular_file(status)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".part") == 0) continue;
      files.push_back(entry.path());
    }
  }
}

std::vector<fs::path> pending_upload_files(const fs::path& folder) {
  std::vector<fs::path> files;
  collect_files(folder, files);
  std::vector<std::pair<fs::file_time_type, fs::path>> dated;
  dated.reserve(files.size());
  for (auto& file : files) {
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    // A file whose time cannot be read sorts as the oldest.
    if (ec) time = fs::file_time_type::min();
    dated.emplace_back(time, std::move(file));
  }
  std::sort(dated.begin(), dated.end());
  files.clear();
  for (auto& [time, file] : dated) files.push_back(std::move(file));
  return files;
}

namespace {

std::uint64_t size_of(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// With a limit of 100 and, oldest first, b.txt 50, a.jpg 60 and c.jpg 30, the total is 140. The
// image pass deletes a.jpg, reaches 80 and stops, so the older b.txt stays.
std::uint64_t enforce_size_limit(const std::vector<fs::path>& files, std::uint64_t limit_bytes) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(files.size());
  std::uint64_t total = 0;
  for (const auto& file : files) {
    sizes.push_back(size_of(file));
    total += sizes.back();
  }
  if (total <= limit_bytes) return total;
  std::vector<bool> gone(files.size(), false);
  auto walk = [&](bool images_only) {
    for (std::size_t i = 0; i < files.size() && total > limit_bytes; ++i) {
      if (gone[i]) continue;
      if (images_only && files[i].extension() != ".jpg") continue;
      // A file that cannot be deleted stays in the total, so the result can remain above the
      // limit.
      if (::unlink(files[i].c_str()) != 0) continue;
      gone[i] = true;
      total -= sizes[i];
    }
  };
  walk(true);
  walk(false);
  return total;
}

}  // namespace arwk::reports
