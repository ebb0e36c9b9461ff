/*
 * Parses a comma-separated list of switched-off names once per process and answers lookups against
 * it.
 */
#include "engines/path_switches.h"

#include <cstdlib>

namespace arwk {

std::set<std::string> parse_disabled_paths(const char* text) {
  std::set<std::string> names;
  if (text == nullptr) return names;
  std::string name;
  for (const char* c = text;; ++c) {
    // The terminating NUL closes a name too, so the last needs no comma: "A, B" gives A and B.
    if (*c == ',' || *c == '\0') {
      if (!name.empty()) names.insert(name);
      name.clear();
      if (*c == '\0') break;
    } else if (*c != ' ') {
      name.push_back(*c);
    }
  }
  return names;
}

std::set<std::string> read_disabled_paths() {
  return parse_disabled_paths(std::getenv("ARWK_DISABLE_PATHS"));
}

bool path_enabled(const std::string& name) {
  // Built once under the thread-safe initialisation of a function-local static.
  static const std::set<std::string> disabled = read_disabled_paths();
  // Matching is exact, case included.
  return disabled.count(name) == 0;
}

}  // namespace arwk
