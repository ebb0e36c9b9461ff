#pragma once
// The signed-in session token in "session.txt", never stored in clear: AES-256-GCM under a
// random key in "session.key" (0600), bound to this machine and user.
#include <optional>
#include <string>

#include "status.h"

namespace arwk::settings {

// The stored token with white space trimmed; none when there is none, it cannot be read
// or unprotected, or it is empty. A token stored in clear is read and stored protected.
std::optional<std::string> read_session();

// Stores the token protected, or deletes "session.txt" for none. The result is for the
// log only; callers may ignore it.
Status write_session(const std::optional<std::string>& token);

inline constexpr char kSessionMagic[] = "ARWKSES1";  // 8 bytes at the start of a protected file

}  // namespace arwk::settings
