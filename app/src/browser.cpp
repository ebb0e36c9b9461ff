/*
 * Hands folders and web addresses to the desktop by starting xdg-open directly with an argument
 * list. Both entry points check their input first and then share one launcher, which returns as
 * soon as the child has started. A true result therefore says that the program was launched, not
 * that anything was shown.
 */
#include "browser.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "data_dir.h"

extern char** environ;

namespace arwk::app {

bool spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  // The pointers refer to the caller's strings, which outlive the spawn call, and the list must
  // end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reaped on a short-lived thread, so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so only that error repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  // Resolves links and "..", so a link inside a permitted folder is judged by its target.
  const auto real = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  std::vector<std::filesystem::path> roots = {settings::app_data_dir()};
  if (auto docs = settings::documents_dir(); !docs.empty()) roots.push_back(docs);
  for (const auto& root : roots) {
    const auto r = std::filesystem::canonical(root, ec);
    if (ec) continue;
    // For the root /a/data, /a/data/logs gives "logs" and passes, the root itself gives "." and
    // passes, and /a/other gives "../other" and is refused.
    auto rel = real.lexically_relative(r);
    if (!rel.empty() && *rel.begin() != "..") return spawn_detached("xdg-open", {real.string()});
  }
  return false;
}

}  // namespace arwk::app

namespace arwk::cloud {

bool open_in_browser(std::string_view url) {
  static constexpr std::string_view kHttps = "https://";
  if (url.substr(0, kHttps.size()) != kHttps || url.size() == kHttps.size()) return false;
  // Control characters have no place in an address that goes to another program.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return app::spawn_detached("xdg-open", {std::string(url)});
}

}  // namespace arwk::cloud
