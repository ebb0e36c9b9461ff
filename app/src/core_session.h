#pragma once
// Shared owner of one core session: the holder that lets go last, on whatever thread,
// calls arwks_destroy exactly once.
#include <memory>
#include <optional>

#include "brisk_core.h"

namespace arwk::core {

class CoreSession {
 public:
  // A holder of a handle that arwks_create returned; none for a null handle.
  static std::optional<CoreSession> adopt(ArwkSession* handle);

  ArwkSession* handle() const { return handle_.get(); }
  long use_count() const { return handle_.use_count(); }

 private:
  explicit CoreSession(std::shared_ptr<ArwkSession> h) : handle_(std::move(h)) {}
  std::shared_ptr<ArwkSession> handle_;
};

// Lets go of one holder (the last one ends the session).
inline void core_session_drop(std::optional<CoreSession>& session) { session.reset(); }

}  // namespace arwk::core
