// The inner C interface: converts, locks and catches; the work is in engine.cpp.

#include <new>

#include "brisk_core.h"
#include "engine/engine.h"

struct ArwkEngine {
  arwk::Engine engine;
};

namespace {
constexpr const char* kInvalidSessionReply = "{\"error\":\"INVALID_SESSION\"}";
}

extern "C" {

ARWK_EXPORT const char* arwk_abi_info(void) { return arwk::abi_info_text(); }

// An exception must not cross the C boundary, so a failed construction becomes null.
ARWK_EXPORT ArwkEngine* arwk_create(void) {
  try {
    return new ArwkEngine();
  } catch (...) {
    return nullptr;
  }
}

// The reply text belongs to the engine and is overwritten by its next call, so the caller copies
// what it wants to keep.
ARWK_EXPORT const char* arwk_call(ArwkEngine* engine, const char* request) {
  if (engine == nullptr) return kInvalidSessionReply;
  return arwk::call_engine(engine->engine, request);
}

ARWK_EXPORT int arwk_copy(ArwkEngine* engine, int camera, int which, uint8_t* dst, uint64_t size) {
  return arwk::copy_engine_image(engine != nullptr ? &engine->engine : nullptr, camera, which, dst, size);
}

// Deleting null does nothing; no other call may still be using the engine.
ARWK_EXPORT void arwk_destroy(ArwkEngine* engine) { delete engine; }

}  // extern "C"
