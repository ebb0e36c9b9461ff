/*
 * Ties a raw session handle to shared ownership; the deleter carries its own copy of the destroy
 * pointer.
 */
#include "core_session.h"

#include "core_api.h"

namespace arwk::core {

std::optional<CoreSession> CoreSession::adopt(ArwkSession* handle) {
  if (!handle) return std::nullopt;
  const CoreApi& a = api();
  return CoreSession(std::shared_ptr<ArwkSession>(handle, [destroy = a.destroy](ArwkSession* s) { destroy(s); }));
}

}  // namespace arwk::core
