#pragma once

#include <set>
#include <string>

namespace arwk {

// Names in a comma-separated list: spaces are dropped wherever they stand, empty names
// are skipped; a null text gives the empty set.
std::set<std::string> parse_disabled_paths(const char* text);

// parse_disabled_paths of ARWK_DISABLE_PATHS as it is now.
std::set<std::string> read_disabled_paths();

// False when the decision path is named in ARWK_DISABLE_PATHS. The variable is read once,
// on the first call in the process; later changes of the environment have no effect.
bool path_enabled(const std::string& name);

}  // namespace arwk
