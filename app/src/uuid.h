#pragma once
#include <string>

namespace arwk {

// A random version-4 UUID, lower case with hyphens (8-4-4-4-12), 36 characters.
std::string new_uuid_v4();

}  // namespace arwk
