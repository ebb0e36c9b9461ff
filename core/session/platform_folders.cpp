/*
 * Each folder comes from the first environment variable that gives a usable value; nothing is
 * created or checked on disk.
 */
#include "session/platform_folders.h"

#include <cstdlib>

namespace arwk {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable reads like an empty one, so both fall through to the next choice.
  return v ? std::string(v) : std::string();
}
}  // namespace

std::string data_folder() {
  if (std::string v = env("ARWK_DATA_DIR"); !v.empty()) return v;
  // A relative path here is skipped, not joined to the working directory.
  if (std::string v = env("XDG_DATA_HOME"); !v.empty() && v.front() == '/') return v + "/Arrowmark Brisk";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.local/share/Arrowmark Brisk";
  return {};
}

std::string documents_folder() {
  if (std::string v = env("ARWK_DOCUMENTS_DIR"); !v.empty()) return v;
  if (std::string v = env("XDG_DOCUMENTS_DIR"); !v.empty()) return v;
  if (std::string home = env("HOME"); !home.empty()) return home + "/Documents";
  return {};
}

}  // namespace arwk
